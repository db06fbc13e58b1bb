/*
 * Polls one printer and turns the answers into a status code, a picture, a percentage and a text
 * id. StatusTick looks for a code in the printer's error text, then in the job, then in the event
 * error, and passes it to the callbacks in TickActions. ShowStatusCode sends a code through
 * CodeToShow before the error dialog gets it. What must last between calls lives in the
 * PrinterContext: the poll counter, the code last shown, the device state and the flag that stops
 * ticks from nesting.
 */
#include "watcher/lib/status_poll.h"

#include "comsvc/cs_system.h"
#include "monitor/monitor.h"
#include "watcher/lib/info_dialog.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/vp_link.h"

namespace {
constexpr uint32_t kQueryProgress = 1;
constexpr uint32_t kQueryErrorText = 19;
}  // namespace

bool PollDue(PrinterContext& context) {
  const uint16_t period = context.portType == kPortParallel ? 4 : 24;
  // Taking the remainder by the current period also brings a counter from a longer period back
  // into range: 20 on a parallel port becomes 21 % 4 = 1.
  context.pollCounter = static_cast<uint16_t>((context.pollCounter + 1) % period);
  return context.pollCounter == 0;
}

uint32_t LeadingHex(const char* text, size_t size) {
  uint32_t code = 0;
  size_t digits = 0;
  // Each digit shifts in four bits, so eight digits just fill the result. "1A2G" gives 0x1A2,
  // while "G" gives 0, the same as an empty text.
  for (; digits < 8 && digits < size && text[digits]; ++digits) {
    const char c = text[digits];
    const uint32_t v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                     : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
    if (v == 16) break;
    code = code << 4 | v;
  }
  return code;
}

bool CodeToShow(PrinterContext& context, uint32_t code, uint32_t* shown) {
  constexpr uint32_t kOnce = VirtualPrinterLink::kShownOnce;
  if (code == kOnce) {
    // The first report outside a sequence or control task marks the context and keeps its code.
    // Any other report keeps it only while this very code is on display with its dialog open, and
    // otherwise turns into 0.
    if (!context.sequence && !context.controlTask && !context.shown221B) {
      context.shown221B = 1;
    } else if (!(context.shownCode == kOnce && context.errorDialog)) {
      code = 0;
    }
  }
  // 0x10340060 becomes 0x20340060, while a code with both bits set passes unchanged. Zero is left
  // out because it means closing the display.
  if (code != 0 && (code & kDoneBits) != kDoneBits) code = (code & ~0x10000000u) | 0x20000000u;
  // The comparison uses the rewritten code, which is also what shownCode stores, so 0x10340060 and
  // 0x20340060 count as the same error.
  if (code == context.shownCode) return false;
  *shown = code;
  return true;
}

void ShowStatusCode(PrinterContext& context, uint32_t code, uint16_t line, uint16_t last) {
  if (context.portType != kPortParallel && context.portType != kPortNetwork) return;
  uint32_t shown = 0;
  if (!CodeToShow(context, code, &shown)) return;
  if (!NetworkAllowsShowing(context)) return;
  // An error shown before the monitor found the job is written into the
  // job's status text once it finds it: the same code is not shown again.
  context.jobTextPending = (shown & kDoneBits) && !WriteShownJobText(context, kJobTextError, shown) ? shown : 0;
  // Leaving before shownCode is set keeps the next report of this code from being taken for one
  // already on display.
  if (context.refusedCode) return;
  context.shownCode = shown;
  Monitor::MonDoError(context.errorClient, shown, line, context.modelIndex, context.statusDialog,
                      u"../stsdproc.cpp", last);
  if (shown == 0) context.errorDialog = nullptr;
  else if (context.onErrorShown) context.onErrorShown(context);
}

void StatusTick(PrinterContext& context, const TickActions& actions) {
  VirtualPrinterLink* link = context.link.get();
  if (context.inTick || !link || !link->Valid()) return;
  // Stops a callback that leads back here from starting a second tick. It is cleared only at the
  // very end, so a return added in between would stop all later polling.
  context.inTick = 1;
  if (PollDue(context)) {
    if (actions.networkJobText) actions.networkJobText();
    UpdateJobDisplay(context);
    _devstate& s = context.devState;
    bool failed = false;
    if (context.statusReading && link->FindState(&s, 0, kQueryProgress) != 0) {
      if (actions.retry) actions.retry(context);
      failed = true;
    }
    uint32_t code = 0;
    if (!failed && s.eventType == VirtualPrinterLink::kStateErrorText && context.statusReading) {
      if (link->FindState(&s, 0, kQueryErrorText) != 0) {
        if (actions.retry) actions.retry(context);
      } else if (s.blockMessage[0]) {
        // Cleared so that a text without leading hex digits does not fall back to the event error
        // further down.
        s.eventError = 0;
        code = LeadingHex(s.blockMessage, sizeof s.blockMessage);
        if (code) context.eventSource = 1;
      }
    }
    // The job is asked only when the printer's text gave no code; a negative id means there is no
    // job.
    if (!failed && !code && context.jobId >= 0 && context.spooler) {
      code = ReadJobStatusCode(context.spooler, static_cast<uint32_t>(context.jobId));
      if (code) context.eventSource = 2;
    }
    if (!failed && !actions.partnerShows) {
      if (!code) code = s.eventError;
      if (code) {
        if (actions.tellPartner) actions.tellPartner(code);
        // A refresh holds back the local handling only; the partner has already been told.
        if (!context.inRefresh && actions.handleCode) actions.handleCode(code);
      } else {
        if (actions.tellPartner) actions.tellPartner(110);
        if (s.eventType == VirtualPrinterLink::kStateErrorText) s.eventType = 0;
        s.eventError = 0;
        // An error text state was reset to 0 just above, so it passes here. Another non-zero state
        // holds the callback back unless the last code came from the job (source 2).
        if (!context.inRefresh && (s.eventType == 0 || context.eventSource == 2) && actions.noCode) actions.noCode();
      }
    }
    if (!failed) {
      if (s.jobOpen) {
        if (s.documentName) CopyBounded(context.documentName, s.documentName);
        context.totalPages = s.pageCount;
        const uint32_t engine = s.bandPosition;
        // Local progress only moves forward: 300 after 500 stays 500. For a remote job the value
        // is taken as it comes.
        context.progressCurrent = s.remote || engine > context.progressCurrent ? engine : context.progressCurrent;
      }
    }
  }
  context.inTick = 0;
}

uint16_t NextStatusPicture(PrinterContext& context, const PictureRanges& ranges) {
  const bool network = context.portType == kPortNetwork && !context.usbPort;
  const size_t group = network ? 3 : 0;
  const uint32_t code = context.devState.eventError;
  size_t range = 0;
  bool cycle = false;
  if (code & 0x80000000u) range = 1;
  else if (code && (code & kDoneBits) != kDoneBits) range = 2;
  else cycle = context.devState.jobOpen != 0;
  // Ranges are stored in pairs, three for local ports and then three for network ones. A network
  // warning is 3 + 2 = 5 and reads entries 10 and 11.
  const size_t r = group + range;
  const uint16_t first = ranges[2 * r], last = ranges[2 * r + 1];
  // A range whose last picture is below its first counts as one picture.
  const uint16_t count = last >= first ? static_cast<uint16_t>(last - first + 1) : 1;
  uint16_t id = first;
  if (cycle) {
    // The counter moves before it is used: for pictures 10 to 12 a counter of 0 gives 11, then 12,
    // then 10. Each range keeps its own counter.
    context.pictureCounters[r] = static_cast<uint16_t>((context.pictureCounters[r] + 1) % count);
    id = static_cast<uint16_t>(first + context.pictureCounters[r]);
  }
  context.currentPicture = id;
  return id;
}

int ProgressPercent(uint32_t start, uint32_t end, uint32_t current) {
  if (start == end) return -1;
  // A range may run downwards: from 200 to 100, a current value of 150 gives 50 percent. The
  // 64-bit type keeps the differences and the product by 100 from overflowing.
  const int64_t done = start < end ? int64_t{current} - start : int64_t{start} - current;
  const int64_t span = start < end ? int64_t{end} - start : int64_t{start} - end;
  const int64_t p = done * 100 / span;
  return static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
}

StatusString StatusTextString(const PrinterContext& c, uint32_t code) {
  // An id of 0 tells the caller to use the error caption. Codes with nothing set in the low 28
  // bits, such as 0x30000000, go on to the activity texts.
  if (code == 0x80000000u || (code & 0x0FFFFFFF)) return {};
  const bool network = c.devState.remote != 0;
  if (c.usbPort) return {2062};
  if (c.activity == 0 && network) return {2055};
  if (c.activity == 1) {
    if (network) return {2060};
    if (CSGetOSVersion() != 3 && c.pagesSent) return {2049, StatusString::kPages};
    return {2061};
  }
  if (c.activity == 10) return {2058, StatusString::kPort};
  // Activities without a case above map straight to an id: 4 gives 2052, and a local 0 gives 2048.
  return {2048u + c.activity};
}
