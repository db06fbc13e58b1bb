// Arbitrary kernel text packets through the NT text path's reader. The
// packet's size word is set to the bytes received, as the replay checks the
// block against it before the packet reaches the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/nt_text_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> packet(data, data + size);
  const uint32_t n = static_cast<uint32_t>(size);
  std::memcpy(packet.data() + 4, &n, 4);
  NTTextPacket t;
  if (ReadNTTextPacket(packet.data(), &t) && t.characters.size() != t.positions.size()) __builtin_trap();
  return 0;
}
