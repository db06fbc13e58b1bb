#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/jobmate/lib/assistant_pages.h"

// The print assistant's command line: an optional "/I" (either case) at the
// very start, then blanks, then the model name.
struct AssistantCommand {
  bool minimised = false;
  std::u16string model;
};
AssistantCommand ParseAssistantCommand(std::u16string_view line);

// Whether a printer's "DeviceID" says the pens need aligning: after
// "VSTATUS", past five more commas, the text "A0". The scan ends with the
// text.
bool PensNeedAligning(std::u16string_view device_id);

// What the troubleshooting page's indicators are lit from.
struct IndicatorFacts {
  bool directPort = false;
  uint16_t bidi = 1;        // [Common] "Bidi"
  uint16_t cableTest = 0;   // the printer's "CableTest"; 2: the cable test passed
  std::u16string deviceId;  // the printer's "DeviceID", empty when missing
};
std::array<bool, kTopicsPerPage> Indicators(const PrinterDataPage& page, const IndicatorFacts& facts);

// The printer a topic's link runs for, or the message shown instead.
struct TopicRun {
  bool showFileMessage = false;  // message 1151 for the printer text, nothing run
  std::u16string printer;
};
TopicRun PrinterForTopic(uint16_t link, const std::u16string& printer_text, const std::u16string& selected_printer,
                         std::u16string_view port);

// "Printer, Port" entries of the troubleshooting page's list, and back.
std::u16string ListEntry(std::u16string_view printer, std::u16string_view port);
bool SplitListEntry(std::u16string_view entry, std::u16string* printer, std::u16string* port);

inline constexpr uint16_t kLinkCableTest = 153;
inline constexpr uint16_t kLinkPenAlignment = 151;

// The entry of the troubleshooting page's list chosen at start: the one
// saved under "Jobmate" when listed, else the default printer's when
// listed, else the first; -1 for an empty list.
int ChooseEntry(const std::vector<std::u16string>& entries, const std::u16string& saved,
                const std::u16string& default_entry);

// The default printer's entry from WIN.INI's "device" text ("name,driver,
// port"): the name and the port up to its ':'; empty when either is missing.
std::u16string DefaultPrinterEntry(std::u16string_view device);
