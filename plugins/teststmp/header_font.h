#pragma once
#include <cstdint>

namespace teststmp {

// 128 glyphs of 12 rows, glyph g's row r at 12 g + r; each row 8 pixels,
// the most significant bit leftmost. Generated from font8x12.txt.
extern const uint8_t kHeaderFont[128 * 12];

// A glyph row doubled across for 600 dpi: entry n is the 4 bits of n, each
// twice.
inline constexpr uint8_t kDoubleBits[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                            0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};

}  // namespace teststmp
