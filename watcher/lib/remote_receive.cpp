/*
 * Turns the bytes of a datagram into a verdict for the caller to act on. The record is parsed,
 * matched to a context by printer and port, and then judged by its kind. The receipt starts as
 * kDropped, so each early return is a drop. Apart from the stamps it stores in the context,
 * nothing is changed or shown here.
 */
#include "watcher/lib/remote_receive.h"

#include <cstring>

#include "monitor/vp_cap.h"
#include "platform/win/text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_poll.h"

namespace {

constexpr uint32_t kModeBits = 0x30000000;

bool SameNoCase(const std::string& a, const char* b) { return win::EqualsNoCase(std::string_view(a), std::string_view(b)); }

// The job id text from its ninth character begins with the tag.
bool OwnJob(const std::string& job_id, const std::string& own_tag) {
  // With the tag "PC1", "0000A1B2PC1" matches from index 8. An empty tag is refused first, since
  // comparing no characters would match any longer id.
  return !own_tag.empty() && job_id.size() > 8 && job_id.compare(8, own_tag.size(), own_tag) == 0;
}

}  // namespace

bool RemoteCodeAllowed(uint32_t code, const std::set<uint32_t>& model_codes) {
  if (code == kNoErrorCode || (code & 0x40000000u)) return true;
  // Both sides lose the mode bits, so a received 0x20000123 matches a known 0x10000123.
  const uint32_t plain = code & ~kModeBits;
  for (uint32_t known : model_codes)
    if ((known & ~kModeBits) == plain) return true;
  return false;
}

std::set<uint32_t> ModelErrorCodes(const char16_t* printer, const char16_t* port) {
  std::set<uint32_t> codes;
  VPCapabilities* caps = nullptr;
  if (VPCapabilities::VPCapGetPointer(caps, printer, port) != 0 || !caps) return codes;
  for (uint32_t event = 1; event < 64; ++event) {
    EventInfo info{};
    if (caps->GetEventInfo(static_cast<EVENT_TYPE>(event), &info) == 0 && info.error_code) codes.insert(info.error_code);
  }
  return codes;
}

RemoteReceipt ReceiveRemoteStatus(const uint8_t* bytes, size_t size, std::span<PrinterContext* const> contexts,
                                  uint8_t connection, const std::string& own_tag, bool nw_jobs,
                                  const std::set<uint32_t>& model_codes) {
  RemoteReceipt r;
  RemoteStatusRecord status;
  if (!ParseRemoteStatusRecord(bytes, size, &status)) return r;
  for (PrinterContext* c : contexts) {
    // The sender names the printer and port as this computer knows them.
    if (!c || !SameNoCase(status.printer, EightBit(c->printerName).c_str()) ||
        !SameNoCase(status.port, EightBit(c->portName).c_str()))
      continue;
    // This kind must also arrive on the context's own connection; the search goes on otherwise.
    if (status.kind == kRemoteNoOp && c->connection != connection) continue;
    r.context = c;
    break;
  }
  if (!r.context) return r;
  switch (status.kind) {
    case kRemoteRegistered:
      r.what = RemoteReceipt::kCleared;
      return r;
    case kRemoteStatus: {
      r.notice = DecodeNotice(status.data);
      // Stored before the job and code tests, so even a notice that is then dropped updates the
      // stamp. A job-done notice stores it after its test.
      r.context->netStamp = r.notice.stamp;
      if (nw_jobs && !OwnJob(r.notice.jobId, own_tag)) return r;
      const uint32_t code = r.notice.code;
      if (!RemoteCodeAllowed(code, model_codes)) return r;
      r.code = code == kNoErrorCode || (code & 0x40000000u) ? code : LimitButtonSet(code);
      r.what = code == kNoErrorCode ? RemoteReceipt::kNoError
             : (code & 0x40000000u) ? RemoteReceipt::kInformation
                                     : RemoteReceipt::kError;
      return r;
    }
    case kRemoteJobDone:
      r.notice = DecodeNotice(status.data);
      // The tag is required here whatever nw_jobs says.
      if (!OwnJob(r.notice.jobId, own_tag)) return r;
      r.context->netStamp = r.notice.stamp;
      r.context->jobStamp = LeadingHex(r.notice.jobId.c_str(), r.notice.jobId.size());
      r.what = RemoteReceipt::kJobDone;
      return r;
    default:
      r.what = RemoteReceipt::kIgnored;
      return r;
  }
}
