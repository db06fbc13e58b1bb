#pragma once
// Eight bytes of a row as one word, tested byte by byte without branches:
// each test answers 0x80 in the bytes where it holds, and the answers of
// eight pixels pack into one byte of a 1-bit row.
#include <cstdint>

namespace bytewords {

inline constexpr uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
inline constexpr uint64_t kOnes = 0x0101010101010101ull;

// p[0] in the low byte, whatever the machine's byte order.
inline uint64_t Load(const uint8_t* p) {
  uint64_t w = 0;
  for (int k = 7; k >= 0; --k) w = w << 8 | p[k];
  return w;
}

// Where a byte is zero (exact: no carry crosses a byte).
inline uint64_t Zero(uint64_t x) { return ~(((x & kLow) + kLow) | x | kLow); }

// Where a >= b, unsigned: the low seven bits compared without a borrow
// across bytes, the top bits deciding where they differ.
inline uint64_t AtLeast(uint64_t a, uint64_t b) {
  const uint64_t low = (a | kHigh) - (b & kLow);
  return ((a & ~b) | (~(a ^ b) & low)) & kHigh;
}

// 0xFF in the bytes an answer marks.
inline uint64_t Spread(uint64_t answer) { return (answer >> 7) * 0xFF; }

// An answer as a byte of a 1-bit row: byte 0's at the top (0x80).
inline uint8_t Pack(uint64_t answer) { return static_cast<uint8_t>(((answer >> 7) * 0x8040201008040201ull) >> 56); }

}  // namespace bytewords
