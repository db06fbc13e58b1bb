/*
 * Holds the assistant's decisions as functions free of windows and stores: reading the command
 * line, lighting indicators, choosing the printer for a topic and handling list entries. ListEntry
 * and SplitListEntry share the ", " separator and must change together. ChooseEntry compares whole
 * entries, so its candidates must be built by ListEntry too.
 */
#include "tools/jobmate/lib/assistant_rules.h"

#include "platform/win/text.h"

// "/I C11" gives minimised and the model "C11"; an empty line gives an empty model.
AssistantCommand ParseAssistantCommand(std::u16string_view line) {
  AssistantCommand command;
  if (line.size() >= 2 && line[0] == u'/' && (line[1] == u'I' || line[1] == u'i')) {
    command.minimised = true;
    line.remove_prefix(2);
  }
  while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
  command.model = line;
  return command;
}

bool PensNeedAligning(std::u16string_view device_id) {
  size_t at = device_id.find(u"VSTATUS");
  if (at == std::u16string_view::npos) return false;
  // Steps past five commas after the keyword, so "VSTATUS:a,b,c,d,e,A0" needs aligning. Fewer
  // commas count as no.
  for (int comma = 0; comma < 5; ++comma) {
    at = device_id.find(u',', at);
    if (at == std::u16string_view::npos) return false;
    ++at;
  }
  return device_id.substr(at, 2) == u"A0";
}

std::array<bool, kTopicsPerPage> Indicators(const PrinterDataPage& page, const IndicatorFacts& facts) {
  std::array<bool, kTopicsPerPage> lit{};
  // Without a direct port all indicators stay dark, whatever the other facts say.
  if (!facts.directPort) return lit;
  for (size_t i = 0; i < kTopicsPerPage; ++i) {
    const AssistantTopic& t = page.topics[i];
    if (!t.status) continue;
    if (t.link == kLinkCableTest) lit[i] = facts.bidi != 0 && facts.cableTest != 2;
    if (t.link == kLinkPenAlignment) lit[i] = PensNeedAligning(facts.deviceId);
  }
  return lit;
}

TopicRun PrinterForTopic(uint16_t link, const std::u16string& printer_text, const std::u16string& selected_printer,
                         std::u16string_view port) {
  auto in = [link](uint16_t lo, uint16_t hi) { return link >= lo && link <= hi; };
  // Links in these ranges get the model's text; the rest get the selected printer, except that
  // status links on a FILE port ask for a message instead.
  if (in(10, 149) || in(170, 179) || in(200, 210)) return {false, printer_text};
  const bool status_link = in(150, 153) || link == 159;
  if (status_link && port.size() >= 4 && win::EqualsNoCase(port.substr(0, 4), u"FILE")) return {true, printer_text};
  return {false, selected_printer};
}

std::u16string ListEntry(std::u16string_view printer, std::u16string_view port) {
  std::u16string entry(printer);
  entry += u", ";
  entry += port;
  return entry;
}

bool SplitListEntry(std::u16string_view entry, std::u16string* printer, std::u16string* port) {
  const size_t at = entry.find(u", ");
  // The outputs are untouched when there is no separator.
  if (at == std::u16string_view::npos) return false;
  printer->assign(entry.substr(0, at));
  port->assign(entry.substr(at + 2));
  return true;
}

int ChooseEntry(const std::vector<std::u16string>& entries, const std::u16string& saved,
                const std::u16string& default_entry) {
  if (entries.empty()) return -1;
  for (const std::u16string* wanted : {&saved, &default_entry})
    for (size_t i = 0; i < entries.size(); ++i)
      if (!wanted->empty() && entries[i] == *wanted) return static_cast<int>(i);
  return 0;
}

std::u16string DefaultPrinterEntry(std::u16string_view device) {
  const size_t first = device.find(u',');
  if (first == std::u16string_view::npos || first == 0) return {};
  const size_t second = device.find(u',', first + 1);
  if (second == std::u16string_view::npos) return {};
  std::u16string_view port = device.substr(second + 1);
  // The port loses its colon, so "C11,winspool,LPT1:" becomes "C11, LPT1", the form the list uses.
  port = port.substr(0, port.find(u':'));
  if (port.empty()) return {};
  return ListEntry(device.substr(0, first), port);
}
