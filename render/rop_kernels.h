#pragma once
// The ternary raster operations as code: one byte kernel and one row
// kernel per ROP3 code, picked by indexing with the code. They work on the
// bits of their bytes, whatever the pixels those bytes hold.
#include <array>
#include <cstdint>

// The code's function of one destination, source and pattern byte.
using RopByteKernel = uint8_t (*)(uint8_t d, uint8_t s, uint8_t p);
// Combines count destination bytes with count source bytes (the source may
// be null for codes that do not depend on it) and a pattern row: pattern
// points at the pattern byte of the first destination byte, left bytes are
// left before the row (of row_length bytes) starts again.
using RopRowKernel = void (*)(uint8_t* d, const uint8_t* s, const uint8_t* pattern, uint16_t count, uint16_t left,
                              uint16_t row_length);

extern const std::array<RopByteKernel, 256> RopByteKernels;
extern const std::array<RopRowKernel, 256> RopRowKernels;

// Whether the code's result depends on the source, the pattern, the
// destination.
constexpr bool RopNeedsSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
constexpr bool RopNeedsPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }
constexpr bool RopNeedsDestination(uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }
