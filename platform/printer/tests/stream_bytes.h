#pragma once

// Bytes of a printer command stream built by hand in the simulated printer's
// tests: big-endian fields, "$" frames and command packets with their
// 16-byte header.

#include <cstdint>
#include <vector>

namespace stream_bytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}

inline Bytes Frame(uint8_t type, const Bytes& payload) {
  Bytes f = {'$', type};
  Put16(f, static_cast<uint32_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// A packet with its total length set from its size.
inline Bytes Packet(uint16_t code, uint8_t class_byte, uint16_t channel, uint32_t following, const Bytes& params) {
  Bytes p;
  Put16(p, code);
  Put16(p, static_cast<uint32_t>(16 + params.size()));
  p.push_back(class_byte);
  p.push_back(0);
  Put16(p, channel);
  Put32(p, following);
  Put32(p, 0x01040000);
  p.insert(p.end(), params.begin(), params.end());
  return p;
}

// A packet in a frame of type 1.
inline Bytes Command(uint16_t code, uint8_t class_byte, uint16_t channel, uint32_t following, const Bytes& params) {
  return Frame(1, Packet(code, class_byte, channel, following, params));
}

}  // namespace stream_bytes
