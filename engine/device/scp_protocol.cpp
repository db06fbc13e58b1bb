/*
 * Builds SCP command packets, sends them through the link, and turns raw printer status into two
 * words for a callback. A sender lays out its packet in the shared command_ buffer and passes it
 * with the build result to SendPacket, so one packet must be sent before the next is begun. Raw
 * status runs through HandleStatus and ConvertStatus to Report, which compares it with the words
 * kept from last time. Queries get fixed or zero answers here, which variants for other links
 * override.
 */
#include "engine/device/scp_protocol.h"

namespace {

constexpr uint32_t kPageBits = kSCPPageStarted | kSCPPageDone;

// The first failure of a sequence, which goes on sending regardless.
void Keep(int32_t* result, int32_t status) {
  // Only negative statuses count as failures, and a later one does not replace the first.
  if (*result == 0 && status < 0) *result = status;
}

}  // namespace

// The link is borrowed: the destructor leaves it alone, so it has to outlive this object.
SCPProtocol::SCPProtocol(IOManBase* link) : link_(link) {}

SCPProtocol::~SCPProtocol() = default;

// Callers build the packet inside this call's argument list. Taking it by reference means position
// is read after the build has moved it, whichever argument is evaluated first.
int32_t SCPProtocol::SendPacket(const SCPPacket& packet, int32_t built) {
  if (built != 0) return kIOBadCount;
  return link_->SendCommand(command_, packet.position);
}

int32_t SCPProtocol::WriteMarkerData(uint32_t value) {
  // Highest byte first, so 0xDEADBEEF goes out as DE AD BE EF.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return link_->WriteData(bytes, sizeof bytes);
}

int32_t SCPProtocol::Attach() {
  attached_ = 1;
  return 0;
}

int32_t SCPProtocol::Detach() {
  attached_ = 0;
  return 0;
}

int32_t SCPProtocol::BaseStartJob() {
  job_started_ = 1;
  pages_sent_ = 0;
  pages_done_ = 0;
  return 0;
}

int32_t SCPProtocol::StartJob() { return BaseStartJob(); }

int32_t SCPProtocol::NoticePageStarted() {
  ++pages_sent_;
  progress_ = 0;
  // Both words are the kept ones plus the notice bit, so this bit alone decides whether the
  // callback runs.
  Report(word1_, word2_ | kSCPPageStarted);
  return 0;
}

int32_t SCPProtocol::EndJob() {
  job_started_ = 0;
  return 0;
}

void SCPProtocol::OnAutoStatus(const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2) {
  // Without a packet the two words are already in converted form and must not pass through
  // ConvertStatus again.
  if (packet == nullptr) {
    Report(word1, word2);
    return;
  }
  // Only a status block is status; other replies are ignored.
  uint32_t values[3];
  if (SCPReadItem(packet, length, kSCPKindStatus, values) == kSCPReplyOk) HandleStatus(values[0], values[1], values[2]);
}

int32_t SCPProtocol::GetSweepShift(int8_t* shift) {
  *shift = 0;
  return 0;
}

int32_t SCPProtocol::GetProtocolVersion(uint32_t* version) {
  *version = 0;
  return kSCPNotAvailable;
}

uint32_t SCPProtocol::GetBufferSizeK() { return 96; }

int32_t SCPProtocol::GetDeviceInfo(uint32_t info[10]) {
  for (int i = 0; i < 10; ++i) info[i] = 0;
  return kSCPNotAvailable;
}

// What the base cannot ask it leaves as zeros.
int32_t SCPProtocol::GetInfoBlock(uint32_t block[4]) {
  for (int i = 0; i < 4; ++i) block[i] = 0;
  return 0;
}

int32_t SCPProtocol::GetAlignment(uint8_t alignment[2]) {
  alignment[0] = alignment[1] = 0;
  return 0;
}

int32_t SCPProtocol::GetExtendedInfo(SCPExtendedInfo* info) {
  *info = SCPExtendedInfo{};
  return 0;
}

int32_t SCPProtocol::QueryStatus(uint32_t status[3]) {
  status[0] = status[1] = status[2] = 0;
  return 0;
}

int32_t SCPProtocol::GetPageAlignment(uint8_t alignment[2]) {
  alignment[0] = alignment[1] = 0;
  return 0;
}

uint32_t SCPProtocol::GetProgress() { return progress_; }

void SCPProtocol::SetProgress(uint32_t value) { progress_ = value; }

int32_t SCPProtocol::StartPage() { return 0; }

int32_t SCPProtocol::EndPage() {
  progress_ = 0;
  return 0;
}

int32_t SCPProtocol::Echo(uint32_t, const uint8_t*, uint32_t) { return kSCPNotAvailable; }

int32_t SCPProtocol::SendByteSetting(uint32_t, uint8_t) { return 0; }

int32_t SCPProtocol::SendFourByteSetting(const uint8_t*) { return 0; }

int32_t SCPProtocol::GetFlagInfo(uint8_t flags[7]) {
  for (int i = 0; i < 7; ++i) flags[i] = 0;
  return 0;
}

void SCPProtocol::ConvertStatus(uint32_t raw1, uint32_t raw2, uint32_t* word1, uint32_t* word2) const {
  // Bits 0-11, 15 and 17-31 pass; bit 12 is inverted; 13, 14 and 16 are
  // dropped here.
  uint32_t w1 = raw1 & 0xFFFE8FFFu;
  if ((raw1 & 0x1000u) == 0) w1 |= 0x1000u;
  uint32_t w2 = 0;
  // Raw bit 16 lands in a different word by job state: raw1 0x00011000 gives word 1 0x00010000
  // during a job, but word 1 zero and bit 26 of word 2 outside one.
  if ((raw1 & 0x10000u) != 0) {
    if (job_started_ != 0) w1 |= 0x10000u;
    else w2 |= 1u << 26;
  }
  // The top byte picks one of bits 27 to 29, and values above 2 set none: raw2 0x010000A0 gives
  // 0x100000A0. Bits 8 to 23 are left out; SCPReplyProtocol reads a page number from them.
  switch (raw2 >> 24) {
    case 0: w2 |= 1u << 29; break;
    case 1: w2 |= 1u << 28; break;
    case 2: w2 |= 1u << 27; break;
    default: break;
  }
  w2 |= raw2 & 0xE0u;
  *word1 = w1;
  *word2 = w2;
}

void SCPProtocol::Report(uint32_t word1, uint32_t word2) {
  const bool changed = ((word1 ^ word1_) & mask1_) != 0 || ((word2 ^ word2_) & mask2_) != 0;
  if (changed && callback_ != nullptr) callback_(callback_context_, word1, word2);
  // Stored after the callback, so a callback that calls status_word1() still sees the previous
  // word. The words are kept even when no callback is set.
  word1_ = word1;
  // A page notice is an event. If its bit stayed in the kept word, the next page's notice would
  // show no change and go unreported.
  word2_ = word2 & ~kPageBits;
}

void SCPProtocol::HandleStatus(uint32_t raw1, uint32_t raw2, uint32_t) {
  uint32_t word1 = 0, word2 = 0;
  ConvertStatus(raw1, raw2, &word1, &word2);
  Report(word1, word2);
}

int32_t SCPProtocol::SendTimer() {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildTimer(&p, 500, 1));
}

int32_t SCPProtocol::SendStatusReporting(uint32_t a, uint32_t interval, uint32_t c) {
  uint32_t mode = a;
  // The pairs (a, c) map as (0,0) to 1, (0,1) to 4, (1,0) to 2 and (1,1) to 6; for other pairs the
  // low byte of a is sent unchanged.
  if (a == 0 && c == 0) mode = 1;
  else if (a == 0 && c == 1) mode = 4;
  else if (a == 1 && c == 0) mode = 2;
  else if (a == 1 && c == 1) mode = 6;
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildStatusReporting(&p, interval, static_cast<uint8_t>(mode)));
}

int32_t SCPProtocol::SendMarker(uint32_t value, uint8_t kind) {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildMarker(&p, value, kind));
}

int32_t SCPProtocol::SendCancelSequence() {
  SCPPacket p = NewPacket();
  int32_t result = 0;
  // This has to leave before SendMarker, which builds its own packet in the same buffer.
  Keep(&result, SendPacket(p, SCPBuildCancelRequest(&p)));
  Keep(&result, WriteMarkerData(kSCPMarkerCancel));
  Keep(&result, SendMarker(kSCPMarkerCancel, 2));
  return result;
}

int32_t SCPProtocol::SendEject() {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildPaperMove(&p, 2, 1, 2400));
}

int32_t SCPProtocol::SendPageAbortCode(uint8_t value) {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildPageAbortCode(&p, value));
}

int32_t SCPProtocol::SendPurge() {
  static const uint8_t kZeros[128] = {};
  SCPPacket p = NewPacket();
  int32_t result = 0;
  Keep(&result, SendPacket(p, SCPBuildPurge(&p)));
  // Sends 128 times 128, that is 16384, zero bytes between the purge packet and its marker. A
  // failed write does not end the loop.
  for (int i = 0; i < 128; ++i) Keep(&result, link_->WriteData(kZeros, sizeof kZeros));
  Keep(&result, WriteMarkerData(kSCPMarkerPurge));
  Keep(&result, SendMarker(kSCPMarkerPurge, 2));
  return result;
}

int32_t SCPProtocol::SendFiller() {
  static const uint8_t kZeros[128] = {};
  SCPPacket p = NewPacket();
  // The header and 128 bytes take 144 of the buffer's 180. The packet is built once and the same
  // bytes are sent eight times.
  const int32_t built = SCPBuildFiller(&p, kZeros);
  int32_t result = 0;
  for (int i = 0; i < 8; ++i) Keep(&result, SendPacket(p, built));
  return result;
}

int32_t SCPProtocol::SetMaintenanceLevel(uint32_t level) {
  // Levels 0 to 3 become 2 to 5, and higher ones go out as given.
  if (level <= 3) level += 2;
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildMaintenanceLevel(&p, static_cast<uint8_t>(level)));
}

int32_t SCPProtocol::SendModeParameters(const uint8_t bytes[12]) {
  SCPPacket p = NewPacket();
  const int32_t status = SendPacket(p, SCPBuildModeParameters(&p, bytes));
  // Kept whatever the send returned, so these are the last bytes requested, not necessarily the
  // last delivered.
  for (int i = 0; i < 12; ++i) mode_parameters_[i] = bytes[i];
  mode_parameters_stored_ = 1;
  return status;
}

int32_t SCPProtocol::SendJobMode(uint16_t mode) {
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildJobMode(&p, mode));
}

int32_t SCPProtocol::SetOption(uint32_t index, uint8_t value) {
  if (index > 6) return -4;
  SCPOptionPair pairs[7];
  // Options not being changed go out with set 0 and their kept value, while the job number is
  // marked as set in each packet.
  for (int i = 0; i < 6; ++i) pairs[i] = {0, option_values_[i]};
  pairs[6] = {1, job_number_};
  // Written last so that index 6 replaces the job number. The value is not copied to
  // option_values_; that is left to the callers that track it.
  pairs[index] = {1, value};
  SCPPacket p = NewPacket();
  return SendPacket(p, SCPBuildOptions(&p, pairs));
}

void SCPProtocol::WatchStatusBits(uint32_t mask1, uint32_t mask2) {
  mask1_ |= mask1;
  mask2_ |= mask2;
}

void SCPProtocol::UnwatchStatusBits(uint32_t mask1, uint32_t mask2) {
  // Watches are not counted: a bit watched twice is dropped by a single call.
  mask1_ &= ~mask1;
  mask2_ &= ~mask2;
}

void SCPProtocol::SetStatusCallback(SCPStatusCallback callback, void* context) {
  callback_ = callback;
  callback_context_ = context;
}

// The context must be a protocol object that is still alive, so the link's callback has to be
// cleared before the object goes away. The virtual call picks the variant's own handling.
void SCPAutoStatCB(void* context, const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2) {
  static_cast<SCPProtocol*>(context)->OnAutoStatus(packet, length, word1, word2);
}
