#include "engine/device/scp_protocol.h"

// Settings-backed operations; the settings stores come with the utility
// library.
int32_t SCPProtocol::SendPowerOffTimer() { return 0; }

int32_t SCPProtocol::SetPenAlignment(int8_t horizontal, int8_t vertical) {
  SCPPacket p = NewPacket();
  SendPacket(p, SCPBuildPenAlignment(&p, static_cast<uint8_t>(horizontal), static_cast<uint8_t>(vertical)));
  alignment_[0] = static_cast<uint8_t>(horizontal);
  alignment_[1] = static_cast<uint8_t>(vertical);
  alignment_cached_ = 1;
  return 1;
}

void SCPProtocol::ReadStoredAlignment(uint8_t alignment[2]) { alignment[0] = alignment[1] = 0; }
