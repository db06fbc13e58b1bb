// Ordered dither. The thresholds a row meets repeat with the matrix width,
// so they are laid out once per row from the span's first pixel; eight
// pixels then meet eight consecutive thresholds, compared a byte lane each
// in one 64-bit word.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "halftone/ht_kernels.h"
#include "platform/win/le_bytes.h"

namespace dotscrn {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Room for one period of a 256-wide matrix at two pixels per column.
constexpr unsigned kMaxLine = 512;

using le::Load64;

// The first n (< 8) bytes, the rest zero: the tail of a row is never read
// past its end.
uint64_t LoadTail(const uint8_t* p, unsigned n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

// Byte lane i of the answer has its high bit set where p_i >= t_i
// (unsigned).
uint64_t AtLeast(uint64_t p, uint64_t t) {
  const uint64_t low7 = (p | kHighBits) - (t & ~kHighBits);  // no borrow leaves a lane
  return ((p & ~t) | (~(p ^ t) & low7)) & kHighBits;
}

// The lanes' high bits as one output byte, lane 0 (the leftmost pixel) in
// bit 7. Every lane lands on its own bit, so the product carries nothing.
uint8_t PackBits(uint64_t lanes) { return static_cast<uint8_t>(((lanes >> 7) * 0x8040201008040201ull) >> 56); }

// The smallest power of two above every index the mask lets through: the
// period of (base + i) & mask.
unsigned Period(unsigned mask) { return mask == 0 ? 1 : 2u << (31 - std::countl_zero(mask)); }

// Thresholds of pixels 0, 1, ... of the span, `length` (a power of two, at
// least 8) of them; pixel x meets line[x & (length - 1)]. With two pixels
// per column the pair shares a threshold, lowered by one so that
// "pixel + 1 >= threshold" becomes "pixel >= threshold".
unsigned LayOutThresholds(const THTDitherContext* c, const uint8_t* row, uint8_t* line) {
  const unsigned mask = c->columnMask;
  const bool square = c->square != 0;
  const unsigned length = std::max(8u, square ? Period(mask) : 2 * Period(mask));
  if (square) {
    const unsigned base = c->start + c->phase;
    for (unsigned i = 0; i < length; ++i) line[i] = row[(base + i) & mask];
  } else {
    const unsigned base = c->start / 2u + c->phase;
    for (unsigned i = 0; i < length; ++i) {
      const uint8_t t = row[(base + i / 2) & mask];
      line[i] = t ? static_cast<uint8_t>(t - 1) : 0;
    }
  }
  return length;
}

const uint8_t* MatrixRowOf(const THTDitherContext* c) {
  return c->secondPass && c->matrixRow2 ? c->matrixRow2 : c->matrixRow;
}

// The output planes of a multi-level dye for this pass.
uint8_t* const* LevelPlanes(const THTDitherContext* c) { return c->secondPass ? c->secondRowOut : &c->out0; }

}  // namespace

void MatrixDither1(THTDitherContext* c, void*) {
  uint8_t* out = c->secondPass ? c->out1 : c->out0;
  const uint8_t* row = MatrixRowOf(c);
  if (!out || !row || !c->input || c->columnMask >= kMaxLine / 2) return;
  uint8_t line[kMaxLine];
  const unsigned wrap = LayOutThresholds(c, row, line) - 1;
  const uint8_t* in = c->input;
  const unsigned width = c->width, whole = width / 8;
  for (unsigned g = 0; g < whole; ++g) {
    const uint64_t pixels = Load64(in + 8 * g);
    if (pixels == 0) continue;  // nothing to print: the common case in margins
    const uint8_t bits = PackBits(AtLeast(pixels, Load64(line + ((8 * g) & wrap))));
    if (bits) out[g] |= bits;
  }
  if (const unsigned rest = width % 8) {
    const uint64_t pixels = LoadTail(in + 8 * whole, rest);
    if (pixels != 0) {
      const uint8_t keep = static_cast<uint8_t>(0xFF00u >> rest);
      out[whole] |= PackBits(AtLeast(pixels, Load64(line + ((8 * whole) & wrap)))) & keep;
    }
  }
}

void MatrixDither2(THTDitherContext* c, void*) {
  const uint16_t levels = c->levels;
  if (!c->square || (levels != 3 && levels != 4)) return;
  const uint8_t* t1 = c->levelTable[0];
  const uint8_t* t2 = c->levelTable[1];
  const uint8_t* t3 = c->levelTable[2];
  uint8_t* const* planes = LevelPlanes(c);
  uint8_t* out0 = planes[0];
  uint8_t* out1 = planes[1];
  const uint8_t* row = MatrixRowOf(c);
  if (!t1 || !t2 || (levels == 4 && !t3) || !out0 || !out1 || !row || !c->input || c->columnMask >= kMaxLine / 2)
    return;
  uint8_t line[kMaxLine];
  const unsigned wrap = LayOutThresholds(c, row, line) - 1;
  const uint8_t* in = c->input;
  const unsigned width = c->width;
  for (unsigned x0 = 0; x0 < width; x0 += 8) {
    const unsigned n = std::min(8u, width - x0);
    if ((n == 8 ? Load64(in + x0) : LoadTail(in + x0, n)) == 0) continue;
    unsigned bits0 = 0, bits1 = 0;
    for (unsigned j = 0; j < n; ++j) {
      const unsigned v = in[x0 + j], m = line[(x0 + j) & wrap];
      unsigned level;
      if (levels == 4)
        level = m <= t1[v] ? 3 : m <= t2[v] ? 2 : m <= t3[v] ? 1 : 0;
      else
        level = m <= t1[v] + 1u ? 2 : m <= t2[v] + 1u ? 1 : 0;
      bits0 |= (level & 1) << (7 - j);
      bits1 |= (level >> 1) << (7 - j);
    }
    out0[x0 / 8] |= static_cast<uint8_t>(bits0);
    out1[x0 / 8] |= static_cast<uint8_t>(bits1);
  }
}

}  // namespace dotscrn
