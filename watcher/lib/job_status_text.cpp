/*
 * Writes the monitor's state into a spooler job as text and reads the code back out of such a
 * text. WriteShownJobText picks the message for a kind and code, FormatJobStatusText adds the tail
 * that can be parsed, and WriteJobStatusText stores the result; ReadJobStatusCode goes the other
 * way through CodeOfJobParameters. WritePendingJobText repeats a write that failed, led by the
 * pending marks in the PrinterContext.
 */
#include "watcher/lib/job_status_text.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "monitor/monitor.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "watcher/lib/printer_context.h"

std::u16string FormatJobStatusText(const char16_t* message, int kind, uint32_t code) {
  char tail[32];
  std::snprintf(tail, sizeof tail, " [%02d]%08x", kind, static_cast<unsigned>(code));
  const std::u16string suffix(tail, tail + std::char_traits<char>::length(tail));
  std::u16string text = message ? std::u16string(message) : std::u16string();
  // Kind 30 with code 0x11000042 gives the 13-character tail " [30]11000042", which leaves 242
  // characters for the message. The message gives way because the tail is what CodeOfJobParameters
  // reads.
  if (text.size() + suffix.size() > kJobTextMax) text.resize(kJobTextMax - suffix.size());
  return text + suffix;
}

uint32_t CodeOfJobParameters(const char16_t* parameters) {
  if (!parameters) return 0;
  const std::u16string_view text(parameters);
  // The last bracket is the one sought, because the message in front may contain brackets of its
  // own.
  const size_t bracket = text.rfind(u']');
  if (bracket == std::u16string_view::npos) return 0;
  char narrow[11] = {};
  size_t n = 0;
  for (size_t i = bracket + 1; i < text.size() && n < 10; ++i) {
    if (text[i] > 0x7F) break;  // not 8-bit text: the number ends here
    narrow[n++] = static_cast<char>(text[i]);
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(narrow, &end, 16);
  if (end == narrow) return 0;
  // Ten hexadecimal digits can hold 40 bits; only the low 32 are kept.
  return static_cast<uint32_t>(value);
}

uint16_t JobTextStringId(int kind, uint32_t code) {
  switch (kind) {
    case kJobTextCleared:
      return 1798;
    case kJobTextCancelled:
      return 1814;
    case kJobTextInformation:
      break;
    default:
      return 0;
  }
  // The code 0x20210080 gives 0x02 here and so string 374.
  switch ((code >> 20) & 0xFF) {
    case 0x1:
      return 392;
    case 0x2:
    case 0x3:
      return 374;
    case 0x4:
      return 398;
    case 0x5:
      return 397;
    case 0x6:
      return 399;
    case 0x7:
    case 0x8:
    case 0x9:
      return 395;
    default:
      return 0;
  }
}

bool WriteJobStatusText(spl::HANDLE printer, uint32_t job_id, const std::u16string& text) {
  std::u16string status = text, parameters = text;
  spl::JOB_INFO_2W info{};
  info.JobId = job_id;
  info.pStatus = status.data();
  info.pParameters = parameters.data();
  return spl::SetJobW(printer, job_id, 2, reinterpret_cast<const uint8_t*>(&info), 0) != 0;
}

uint32_t ReadJobStatusCode(spl::HANDLE printer, uint32_t job_id) {
  uint32_t needed = 0;
  spl::GetJobW(printer, job_id, 2, nullptr, 0, &needed);
  if (needed < sizeof(spl::JOB_INFO_2W)) return 0;
  // Aligned for the record that heads the buffer.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  if (!spl::GetJobW(printer, job_id, 2, bytes, needed, &needed)) return 0;
  const auto* info = reinterpret_cast<const spl::JOB_INFO_2W*>(bytes);
  return CodeOfJobParameters(info->pParameters);
}

bool WriteShownJobText(PrinterContext& context, int kind, uint32_t code) {
  if (context.jobId < 0 || !context.spooler) return false;
  if ((kind == kJobTextInformation || kind == kJobTextError) &&
      !(context.portType == kPortParallel || (context.portType == kPortNetwork && !context.printerRemote)))
    return false;
  // Stays empty when the kind and code have no string; the tail is then written alone.
  char16_t message[256] = {};
  if (kind == kJobTextError)
    Monitor::MonLoadErrorCaption(code, message, 256);
  else if (const uint16_t id = JobTextStringId(kind, code))
    Monitor::MonLoadString(id, message, 256);
  return WriteJobStatusText(context.spooler, static_cast<uint32_t>(context.jobId),
                            FormatJobStatusText(message, kind, code));
}

bool PrinterSaysClear(const PrinterContext& c) {
  if (c.portType == kPortParallel) return c.devState.printerHeard != 0;
  return c.portType == kPortNetwork && !c.printerRemote && c.serverSaysClear;
}

void WritePendingJobText(PrinterContext& c) {
  if (c.jobId < 0) return;
  // A pending error is written only while it is still the one shown, and a failed write leaves it
  // pending for the next call.
  if (c.jobTextPending && c.jobTextPending == c.shownCode) {
    if (WriteShownJobText(c, kJobTextError, c.jobTextPending)) c.jobTextPending = 0;
    return;
  }
  if (!c.okTextPending) return;
  // The write stands last, so an outdated OK is dropped without touching the job; only a write
  // that was tried and failed keeps the mark.
  if (c.shownCode != 0 || c.devState.eventType != 0 || !PrinterSaysClear(c) || WriteShownJobText(c, kJobTextCleared, 0))
    c.okTextPending = 0;
}
