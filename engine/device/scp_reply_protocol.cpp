/*
 * Runs the SCP protocol over a link that answers: queries go out through Ask, which fills the
 * shared reply buffer, and are decoded by Query or QueryVersion. Device info and alignment are
 * cached in the object. Attach switches on unsolicited status, which reaches HandleStatus, and
 * Detach switches it off again. Page tracking ties StartJob, EndPage and HandleStatus together:
 * the page number is sent as options 0 and 1, and the number that comes back in the status shows
 * which pages are finished.
 */
#include <cstring>

#include "engine/device/scp_protocol.h"

namespace {

// Versions may differ only in the lowest byte. Zero, which a failed version query leaves, falls
// outside the range.
constexpr uint32_t kVersionLow = 0x01040000;
constexpr uint32_t kVersionHigh = 0x010400FF;
// Status words that stand for a printer speaking another protocol version.
constexpr uint32_t kWrongVersionWord1 = 0x01000000;

void Keep(int32_t* result, int32_t status) {
  if (*result == 0 && status < 0) *result = status;
}

// Top byte and the byte below it.
void TopTwo(uint32_t value, uint8_t out[2]) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
}

}  // namespace

int32_t SCPReplyProtocol::Attach() {
  attached_ = 1;
  int32_t result = SendTimer();
  // Installed before reporting is switched on below, so that the first status already finds its
  // handler.
  Keep(&result, link_->SetStatusCallback(SCPAutoStatCB, this));
  // Index 6 is part of the loop, so its last packet carries 0 in place of the job number.
  for (uint32_t i = 0; i < 7; ++i) Keep(&result, SetOption(i, 0));
  Keep(&result, SendStatusReporting(0, 0, 1));
  return result;
}

int32_t SCPReplyProtocol::Detach() {
  // Reporting stops first, while the callback is still installed to take a status already on its
  // way.
  int32_t result = SendStatusReporting(0, 0, 0);
  Keep(&result, link_->ClearStatusCallback());
  Keep(&result, SendPowerOffTimer());
  attached_ = 0;
  return result;
}

int32_t SCPReplyProtocol::StartJob() {
  // Pages the printer never reported for the last job count as done now.
  if (job_number_ != 0 && pages_sent_ > pages_done_ && (mask2_ & kSCPPageDone) != 0) {
    // Report may run the callback, and a status handled from there must not move pages_done_ while
    // this loop is counting it up.
    replaying_ = 1;
    while (pages_done_ < pages_sent_) {
      ++pages_done_;
      Report(word1_, word2_ | kSCPPageDone);
    }
    replaying_ = 0;
  }
  ++job_number_;
  // Job numbers run from 1 to 99 and then start at 1 again; 0 means that no job has been started
  // yet.
  if (job_number_ < 1 || job_number_ > 99) job_number_ = 1;

  // Clears the page counters, so it must come after the replay above, which still needs the last
  // job's counts.
  BaseStartJob();
  int32_t result = WriteMarkerData(kSCPMarkerJobStart);
  Keep(&result, SendMarker(kSCPMarkerJobStart, 2));
  Keep(&result, SendJobMode(1));

  uint32_t status[3];
  // Query clears the values before asking, so a failed query passes zeros on to HandleStatus, and
  // a finished page of 0 is not counted.
  QueryStatus(status);
  HandleStatus(status[0], status[1], status[2]);

  uint32_t version = 0;
  GetProtocolVersion(&version);
  if (version < kVersionLow || version > kVersionHigh) Report(kWrongVersionWord1, 0);

  Keep(&result, SetOption(0, 0));
  Keep(&result, SetOption(1, 0));
  // The kept copy must be cleared along with the printer's. If the last job ended on page 1 and
  // this still held 1, the first page of the new job would look already reported.
  option_values_[0] = option_values_[1] = 0;
  return result;
}

int32_t SCPReplyProtocol::Ask(uint32_t item, bool version) {
  // Only a window procedure run inside a query's wait can ask while one is
  // under way, and the outer query cannot finish before it returns.
  if (query_busy_ != 0) return kSCPQueryBusy;
  query_busy_ = 1;
  SCPPacket p = NewPacket();
  const int32_t built = version ? SCPBuildVersionQuery(&p) : SCPBuildQueryItem(&p, item);
  // Clears what an earlier reply left, so that a short answer cannot be read together with old
  // bytes.
  std::memset(reply_, 0, sizeof reply_);
  reply_length_ = 0;
  int32_t status = built != 0 ? kIOBadCount
                              : link_->SendCommandWithReply(command_, p.position, reply_, sizeof reply_, &reply_length_);
  query_busy_ = 0;
  // A link that claims more than the buffer holds is not believed.
  if (status >= 0 && reply_length_ > sizeof reply_) status = kIOBadCount;
  return status;
}

int32_t SCPReplyProtocol::Query(uint32_t item, int32_t kind, uint32_t* values) {
  const uint32_t count = SCPItemValueCount(kind);
  for (uint32_t i = 0; i < count; ++i) values[i] = 0;
  const int32_t status = Ask(item, false);
  if (status < 0) return status;
  // These results are positive (3, 4 or 5) on a mismatch, while link failures are negative.
  // Callers have to test for nonzero, and Keep would not record a mismatch.
  return SCPReadItem(reply_, reply_length_, kind, values);
}

int32_t SCPReplyProtocol::QueryVersion(uint32_t* version) {
  *version = 0;
  const int32_t status = Ask(0, true);
  if (status < 0) return status;
  return SCPParseVersionReply(reply_, reply_length_, version);
}

int32_t SCPReplyProtocol::GetProtocolVersion(uint32_t* version) {
  // The first device-info value is the protocol version, so a cached block saves the query.
  if (device_info_cached_ != 0) {
    *version = device_info_[0];
    return 0;
  }
  return QueryVersion(version);
}

int32_t SCPReplyProtocol::GetDeviceInfo(uint32_t info[10]) {
  if (device_info_cached_ == 0) {
    uint32_t values[6];
    const int32_t status = Query(kSCPItemDeviceInfo, kSCPKindDeviceInfo, values);
    for (int i = 0; i < 10; ++i) info[i] = i < 6 ? values[i] : 0;
    // A failure is not cached, so the next call asks the printer again.
    if (status != 0) return status;
    std::memcpy(device_info_, info, sizeof device_info_);
    device_info_cached_ = 1;
    return 0;
  }
  std::memcpy(info, device_info_, sizeof device_info_);
  return 0;
}

// A buffer of no size would split every sweep for ever: without the
// printer's answer the base size stands.
uint32_t SCPReplyProtocol::GetBufferSizeK() {
  uint32_t info[10];
  return GetDeviceInfo(info) == 0 ? info[5] : SCPProtocol::GetBufferSizeK();
}

int32_t SCPReplyProtocol::GetInfoBlock(uint32_t block[4]) { return Query(kSCPItemInfoBlock, kSCPKindInfoBlock, block); }

int32_t SCPReplyProtocol::GetSweepShift(int8_t* shift) {
  static constexpr int8_t kShifts[4] = {0, -1, 1, -2};
  uint32_t block[4];
  const int32_t status = GetInfoBlock(block);
  *shift = kShifts[(block[0] >> 9) & 3];
  return status;
}

int32_t SCPReplyProtocol::GetAlignment(uint8_t alignment[2]) {
  int32_t status = 0;
  // Steps set through SetPenAlignment fill the same cache, so the printer is not asked for them
  // afterwards.
  if (alignment_cached_ == 0) {
    uint32_t value = 0;
    status = Query(kSCPItemAlignment, kSCPKindAlignment, &value);
    TopTwo(value, alignment_);
    alignment_cached_ = 1;
  }
  alignment[0] = alignment_[0];
  alignment[1] = alignment_[1];
  return status;
}

int32_t SCPReplyProtocol::GetExtendedInfo(SCPExtendedInfo* info) {
  uint32_t v[3];
  const int32_t status = Query(kSCPItemExtended, kSCPKindExtended, v);
  info->first_high = static_cast<uint16_t>(v[0] >> 16);
  info->first_low = static_cast<uint16_t>(v[0]);
  info->second_high = static_cast<uint16_t>(v[1] >> 16);
  info->second_low = static_cast<uint16_t>(v[1]);
  info->third_top = static_cast<uint8_t>(v[2] >> 24);
  return status;
}

int32_t SCPReplyProtocol::QueryStatus(uint32_t status[3]) { return Query(kSCPItemStatus, kSCPKindStatus, status); }

int32_t SCPReplyProtocol::GetPageAlignment(uint8_t alignment[2]) {
  uint32_t value = 0;
  const int32_t status = Query(kSCPItemPageAlignment, kSCPKindPageAlignment, &value);
  TopTwo(value, alignment);
  return status;
}

int32_t SCPReplyProtocol::GetFlagInfo(uint8_t flags[7]) {
  uint32_t value = 0;
  const int32_t status = Query(kSCPItemFlags, kSCPKindFlags, &value);
  flags[0] = static_cast<uint8_t>(value >> 24);
  flags[1] = static_cast<uint8_t>(value >> 16);
  flags[2] = static_cast<uint8_t>(value >> 8);
  // Bits 3 down to 0 become flags 3 to 6: 0x0102030A gives 1, 2, 3, then 1, 0, 1, 0. Bits 4 to 7
  // are ignored.
  for (int bit = 3; bit >= 0; --bit) flags[6 - bit] = static_cast<uint8_t>((value >> bit) & 1);
  return status;
}

int32_t SCPReplyProtocol::StartPage() { return NoticePageStarted(); }

int32_t SCPReplyProtocol::EndPage() {
  progress_ = 0;
  // Page 300 goes out as 44 in option 0 and 1 in option 1. The kept option_values_ stay as they
  // are, because they hold the last page reported finished, not the last one sent.
  int32_t result = SetOption(0, static_cast<uint8_t>(pages_sent_));
  Keep(&result, SetOption(1, static_cast<uint8_t>(pages_sent_ >> 8)));
  return result;
}

int32_t SCPReplyProtocol::Echo(uint32_t count, const uint8_t*, uint32_t) {
  SCPPacket p = NewPacket();
  if (SCPBuildEcho(&p, count) != 0) return kIOBadCount;
  reply_length_ = 0;
  return link_->SendCommandWithReply(command_, p.position, reply_, sizeof reply_, &reply_length_);
}

int32_t SCPReplyProtocol::SendByteSetting(uint32_t value, uint8_t byte) {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildByteSetting(&p, static_cast<uint8_t>(value), byte));
}

int32_t SCPReplyProtocol::SendFourByteSetting(const uint8_t bytes[4]) {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildFourByteSetting(&p, bytes));
}

void SCPReplyProtocol::HandleStatus(uint32_t raw1, uint32_t raw2, uint32_t value3) {
  uint32_t word1 = 0, word2 = 0;
  ConvertStatus(raw1, raw2, &word1, &word2);
  // The printer's last finished page of this job, kept in options 0 and 1.
  const uint16_t finished = static_cast<uint16_t>(((raw2 >> 8) & 0xFF) << 8 | ((raw2 >> 16) & 0xFF));
  const uint16_t last = static_cast<uint16_t>(option_values_[1] << 8 | option_values_[0]);
  // Counts only a new, nonzero page number that belongs to the current job, so a late status from
  // the previous job cannot advance this one.
  if (finished != last && (value3 & 0xFF) == job_number_ && replaying_ == 0 && finished != 0) {
    // One status can cover several pages. With 2 done and 5 finished, pages 3 and 4 are reported
    // here and page 5 by the final Report.
    for (uint32_t page = pages_done_ + 1u; page < finished; ++page) Report(word1, word2 | kSCPPageDone);
    // Updated before the final Report, so its callback already sees the new count in pages_done().
    pages_done_ = finished;
    option_values_[0] = static_cast<uint8_t>(finished);
    option_values_[1] = static_cast<uint8_t>(finished >> 8);
    if ((mask2_ & kSCPPageDone) != 0) word2 |= kSCPPageDone;
  }
  Report(word1, word2);
}
