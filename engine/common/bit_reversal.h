#pragma once

// The bits of every byte in reverse order, for mirroring 1-bit rows.

#include <array>
#include <cstdint>

inline constexpr std::array<uint8_t, 256> kBitReversal = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (v & (1u << b)) r |= 0x80u >> b;
    t[v] = static_cast<uint8_t>(r);
  }
  return t;
}();
static_assert(kBitReversal[0x01] == 0x80 && kBitReversal[0x80] == 0x01 && kBitReversal[0x0F] == 0xF0);
