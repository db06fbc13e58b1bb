#pragma once
// What the pixel generators share: the colour-map interpolation in its
// per-pixel form, the writing of one ink's bytes and the dirty marking.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/common/cv_plane.h"
#include "halftone/ht_tables.h"
#include "halftone/ht_world.h"
#include "platform/win/le_bytes.h"

namespace dotscrn::pixels {

using le::Load32;

// The tables are little-endian and read in place.
static_assert(std::endian::native == std::endian::little, "the halftoning tables are little-endian");

using le::Load16;

// The inks of colour c << 16 | b << 8 | a: the eight map entries the offset
// table lists for the colour's cell, averaged ink by ink and rounded down.
// The four inks of an entry are summed two lanes of 16 bits to a word, so
// eight sums of up to 255 never reach the next lane.
inline uint32_t InterpolateInks(const uint8_t* map, const uint8_t* offsets, uint32_t colour) {
  const uint32_t a = colour & 0xFF, b = (colour >> 8) & 0xFF, c = (colour >> 16) & 0xFF;
  const uint8_t* origin = map + MapOffset(int(a >> 4), int(b >> 4), int(c >> 4));
  const uint8_t* cell = offsets + ((((a >> 1) & 7) << 6 | ((b >> 1) & 7) << 3 | ((c >> 1) & 7)) << 4);
  uint32_t even = 0, odd = 0;
  for (int n = 0; n < 8; ++n) {
    const uint32_t v = Load32(origin + Load16(cell + 2 * n));
    even += v & 0x00FF00FF;
    odd += (v >> 8) & 0x00FF00FF;
  }
  return ((even >> 3) & 0x00FF00FF) | ((odd >> 3) & 0x00FF00FF) << 8;
}

// Input rows. Colour(x) is pixel x as c << 16 | b << 8 | a for the
// colour formats, the index for indexes; `limit` the pixels the rows hold.
// Same() compares n pixels from x with the previous row's input, for
// packed rows only.

struct ChunkySource {
  const uint8_t* row[3];
  uint32_t step[3];
  uint32_t limit;  // pixels all three rows hold

  static bool Make(const THTChunky* in, ChunkySource* s) {
    if (!in) return false;
    s->limit = UINT32_MAX;
    for (int q = 0; q < 3; ++q) {
      if (!in->plane[q].row) return false;
      s->row[q] = in->plane[q].row;
      s->step[q] = in->plane[q].step;
      s->limit = std::min<uint32_t>(s->limit, in->plane[q].width);
    }
    return true;
  }
  uint32_t Colour(uint32_t x) const {
    return uint32_t(row[0][x * step[0]]) | uint32_t(row[1][x * step[1]]) << 8 | uint32_t(row[2][x * step[2]]) << 16;
  }
  bool Packed() const { return step[0] == 1 && step[1] == 1 && step[2] == 1; }
  static uint64_t BytesTo(uint32_t x) { return x; }
  bool Same(uint32_t x, uint32_t n, const uint8_t* const prev[3]) const {
    // A whole group of four is one word a plane, compared in place.
    if (n == 4)
      return Load32(row[0] + x) == Load32(prev[0] + x) && Load32(row[1] + x) == Load32(prev[1] + x) &&
             Load32(row[2] + x) == Load32(prev[2] + x);
    return std::memcmp(row[0] + x, prev[0] + x, n) == 0 && std::memcmp(row[1] + x, prev[1] + x, n) == 0 &&
           std::memcmp(row[2] + x, prev[2] + x, n) == 0;
  }
  void Remember(const uint8_t* prev[3]) const { std::copy(row, row + 3, prev); }
  // The previous row's buffer handed out again: its bytes are this row's.
  bool Overwritten(const uint8_t* const prev[3]) const {
    return row[0] == prev[0] || row[1] == prev[1] || row[2] == prev[2];
  }
};

// One plane of 32-bit pixels (RGB32) or of 8-bit indexes.
template <uint32_t kBytes>
struct PackedSource {
  const uint8_t* row;
  uint32_t step;
  uint32_t limit;

  static bool Make(const THTPlane* in, PackedSource* s) {
    if (!in || !in->row) return false;
    *s = PackedSource{in->row, in->step, in->width};
    return true;
  }
  uint32_t Colour(uint32_t x) const {
    if constexpr (kBytes == 4)
      return Load32(row + size_t(x) * step) >> 8;
    else
      return row[size_t(x) * step];
  }
  bool Packed() const { return step == kBytes; }
  static uint64_t BytesTo(uint32_t x) { return uint64_t(x) * kBytes; }
  bool Same(uint32_t x, uint32_t n, const uint8_t* const prev[3]) const {
    return std::memcmp(row + size_t(x) * kBytes, prev[0] + size_t(x) * kBytes, size_t(n) * kBytes) == 0;
  }
  void Remember(const uint8_t* prev[3]) const { prev[0] = row, prev[1] = prev[2] = nullptr; }
  bool Overwritten(const uint8_t* const prev[3]) const { return row == prev[0]; }
};

using Rgb32Source = PackedSource<4>;
using IndexSource = PackedSource<1>;

// One ink's contone plane for the current row: `scale` bytes per input
// pixel, through two level tables by output column parity when the plane is
// wider than it is tall and both tables are there.
struct Ink {
  THTPlane* plane;
  uint8_t* row;
  uint32_t scale;
  const uint8_t* even;
  const uint8_t* odd;
  unsigned shift;  // where the ink sits in a packed value

  static Ink Of(THTPlane& pl, unsigned shift, uint32_t scale, int32_t aniso, const uint8_t* t1, const uint8_t* t2) {
    const bool tables = aniso && t1 && t2;
    return Ink{&pl, pl.row, scale, tables ? t1 : nullptr, tables ? t2 : nullptr, shift};
  }
  // The span from x0 cut to what the row holds.
  uint32_t Fit(uint32_t x0, uint32_t width) const {
    if (!row || scale == 0) return 0;
    const uint64_t first = uint64_t(x0) * scale;
    if (first >= plane->width) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(width, (plane->width - first) / scale));
  }
  void SetDirty(uint32_t x0, uint32_t width) const {
    plane->dirtyStart = static_cast<uint16_t>(width ? x0 * scale : 0);
    plane->dirtyCount = static_cast<uint16_t>(width * scale);
  }
  // Pixels [from, to) to no ink.
  void Clear(uint32_t from, uint32_t to) const {
    if (from < to) std::memset(row + size_t(from) * scale, 0, size_t(to - from) * scale);
  }
  void Put(uint32_t x, uint8_t v) const {
    uint8_t* d = row + size_t(x) * scale;
    if (!even) {
      if (scale == 1)
        d[0] = v;
      else if (scale == 2)
        d[0] = d[1] = v;
      else
        std::memset(d, v, scale);
      return;
    }
    const uint32_t column = x * scale;
    for (uint32_t s = 0; s < scale; ++s) d[s] = ((column + s) & 1 ? odd : even)[v];
  }
};

// The first (dye count) planes' dirty spans made ready for the kernels:
// ordered dither first trims zero bytes at both ends; every span is then
// rounded up to whole output bytes, but never past its row.
inline void MarkDirty(THTWorld* w) {
  const int32_t a = w->configuration.algorithm;
  const bool diffusing = a == kHTErrorDiffusion || (a >= kHTSprings && a <= kHTPlaneDependentFED);
  const int n = std::min<int>(w->configuration.dyeCount, 6);
  for (int i = 0; i < n; ++i) {
    THTPlane& pl = w->planes[i];
    if (!diffusing) CVPlaneSetDirty(&pl);
    const uint32_t rounded = (pl.dirtyCount + 7u) & ~7u;
    const uint32_t room = pl.dirtyStart < pl.width ? pl.width - pl.dirtyStart : 0u;
    pl.dirtyCount = static_cast<uint16_t>(std::min(rounded, room));
  }
}

}  // namespace dotscrn::pixels
