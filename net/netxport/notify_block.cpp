/*
 * Turns the notification record into its 60-byte little-endian form and back, field by field, so
 * that both directions must keep the same offsets.
 */
#include "net/netxport/notify_block.h"

#include <cstring>
#include <vector>

#include "platform/win/le_bytes.h"

void EncodeNotifyBlock(const NetNotifyBlock& b, uint8_t* out) {
  // 17 + 17 + 1 + 1 bytes and six fields of 4 make the 60 that are copied; out must have room for
  // them.
  std::vector<uint8_t> v(b.name1, b.name1 + 17);
  v.insert(v.end(), b.name2, b.name2 + 17);
  v.push_back(b.session);
  v.push_back(b.connex);
  for (uint32_t field : {b.data, b.value, b.receiver_buffer, b.buffer_locked, b.operation, b.kind})
    le::Append32(v, field);
  std::memcpy(out, v.data(), kNotifyBlockBytes);
}

NetNotifyBlock DecodeNotifyBlock(const uint8_t* in) {
  NetNotifyBlock b;
  std::memcpy(b.name1, in, 17);
  std::memcpy(b.name2, in + 17, 17);
  b.session = in[34];
  b.connex = in[35];
  b.data = le::Load32(in + 36);
  b.value = le::Load32(in + 40);
  b.receiver_buffer = le::Load32(in + 44);
  b.buffer_locked = le::Load32(in + 48);
  b.operation = le::Load32(in + 52);
  b.kind = le::Load32(in + 56);
  return b;
}
