/*
 * Moves 16- and 32-bit values through memcpy, so any address will do; nothing is bounds-checked,
 * and callers must check sizes first.
 */
#pragma once
// Little-endian, unaligned fields of render-list records.
#include <cstdint>
#include <cstring>

namespace rl {

inline uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace rl
