/*
 * Keeps the SCP settings that outlast a protocol object: the power-off delay, read and sent as a
 * timer packet, and the pen alignment steps, which are written and read back in one shared biased
 * form.
 */
#include "engine/common/settings_store.h"
#include "engine/device/scp_protocol.h"

namespace {

// Steps are kept as 256 + the signed step, so that the store holds no
// negative numbers.
constexpr uint16_t kAlignmentBias = 256;

}  // namespace

int32_t SCPProtocol::SendPowerOffTimer() {
  int32_t status = 0;
  DeviceSettings settings(&status, u"SCPPOWERCONTROL");
  uint16_t on = 1;
  if (settings.RetrieveOrStoreWord(u"AutoPowerOff", on) != 1) return 0;
  uint16_t seconds = 600;
  seconds = settings.RetrieveOrStoreWord(u"PowerOffTimeout", seconds);
  SCPPacket p = NewPacket();
  // The unsigned factor keeps the product in 32 bits: 600 seconds become 600000 ms, and even 65535
  // seconds fit.
  return SendPacket(p, SCPBuildTimer(&p, seconds * 1000u, 2));
}

int32_t SCPProtocol::SetPenAlignment(int8_t horizontal, int8_t vertical) {
  SCPPacket p = NewPacket();
  SendPacket(p, SCPBuildPenAlignment(&p, static_cast<uint8_t>(horizontal), static_cast<uint8_t>(vertical)));
  alignment_[0] = static_cast<uint8_t>(horizontal);
  alignment_[1] = static_cast<uint8_t>(vertical);
  alignment_cached_ = 1;
  int32_t status = 0;
  DeviceSettings settings(&status, u"SCPALIGNMENT");
  // A step of -3 is stored as 253 and a step of 2 as 258.
  settings.StoreWord(u"XAxis", static_cast<uint16_t>(horizontal + kAlignmentBias));
  settings.StoreWord(u"YAxis", static_cast<uint16_t>(vertical + kAlignmentBias));
  return 1;
}

void SCPProtocol::ReadStoredAlignment(uint8_t alignment[2]) {
  int32_t status = 0;
  DeviceSettings settings(&status, u"SCPALIGNMENT");
  uint16_t x = kAlignmentBias;
  uint16_t y = kAlignmentBias;
  // Narrowing to a byte removes the bias: 258 gives 2, and 253 gives 0xFD, which is -3 as a signed
  // byte.
  alignment[0] = static_cast<uint8_t>(settings.RetrieveOrStoreWord(u"XAxis", x));
  alignment[1] = static_cast<uint8_t>(settings.RetrieveOrStoreWord(u"YAxis", y));
}
