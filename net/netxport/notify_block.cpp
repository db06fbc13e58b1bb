#include "net/netxport/notify_block.h"

#include <cstring>

namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

void EncodeNotifyBlock(const NetNotifyBlock& b, uint8_t* out) {
  std::memcpy(out, b.name1, 17);
  std::memcpy(out + 17, b.name2, 17);
  out[34] = b.session;
  out[35] = b.connex;
  Put32(out + 36, b.data);
  Put32(out + 40, b.value);
  Put32(out + 44, b.receiver_buffer);
  Put32(out + 48, b.buffer_locked);
  Put32(out + 52, b.operation);
  Put32(out + 56, b.kind);
}

NetNotifyBlock DecodeNotifyBlock(const uint8_t* in) {
  NetNotifyBlock b;
  std::memcpy(b.name1, in, 17);
  std::memcpy(b.name2, in + 17, 17);
  b.session = in[34];
  b.connex = in[35];
  b.data = Get32(in + 36);
  b.value = Get32(in + 40);
  b.receiver_buffer = Get32(in + 44);
  b.buffer_locked = Get32(in + 48);
  b.operation = Get32(in + 52);
  b.kind = Get32(in + 56);
  return b;
}
