#pragma once
// The serpentine walk of the noise-threshold kernels: pixels in groups that
// are whole output bytes, the scan direction alternating by row, and the
// index into the 256-entry noise table moving one entry per pixel.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "halftone/ht_tables.h"
#include "halftone/ht_world.h"

namespace dotscrn {

// Calls pixel(x, next, k, bit) for every pixel in scan order, where next is
// the column the scan visits after x (-1 or width past the ends: the error
// row's guards), k the noise index and bit the pixel's bit in its output
// byte; then flush(byte) after each group. A row whose width is not a
// multiple of 8 has one short group, the last of a forward row and the
// first of a reverse one. The index restarts before a group so that no
// group's entries leave the table: forward above 248 (to 0), reverse below
// 7 (to 255). A whole group of eight from column `low` that quiet(low)
// answers for (it prints nothing, and quiet has left the row as the pixels
// would) is passed over.
struct NeverQuiet {
  bool operator()(int) const { return false; }
};

template <class Pixel, class Flush, class Quiet = NeverQuiet>
inline void Serpentine(int width, bool forward, unsigned offset, Pixel&& pixel, Flush&& flush, Quiet&& quiet = Quiet{}) {
  if (forward) {
    int k = static_cast<int>(offset & 0xFF);
    for (int x0 = 0; x0 < width; x0 += 8) {
      if (k > 248) k = 0;
      const int n = std::min(8, width - x0);
      if (n == 8 && quiet(x0)) {
        k += 8;
        continue;
      }
      for (int j = 0; j < n; ++j) pixel(x0 + j, x0 + j + 1, k + j, 7 - j);
      flush(x0 / 8);
      k += 8;
    }
  } else {
    int k = static_cast<int>((offset + static_cast<unsigned>(width) - 1) & 0xFF);
    for (int byte = (width - 1) / 8; byte >= 0; --byte) {
      if (k < 7) k = 255;
      const int low = 8 * byte, high = std::min(width - 1, low + 7);
      if (high - low == 7 && quiet(low)) {
        k -= 8;
        continue;
      }
      for (int x = high, j = 0; x >= low; --x, ++j) pixel(x, x - 1, k - j, 7 - (x & 7));
      flush(byte);
      k -= high - low + 1;  // may fall below 0 on a group started at 7
    }
  }
}

// One group's output bits: a level's bit n into plane n.
template <int kPlanes>
struct GroupBits {
  unsigned b0 = 0, b1 = 0, b2 = 0;
  void Set(int level, int bit) {
    b0 |= (unsigned(level) & 1u) << bit;
    if constexpr (kPlanes > 1) b1 |= ((unsigned(level) >> 1) & 1u) << bit;
    if constexpr (kPlanes > 2) b2 |= ((unsigned(level) >> 2) & 1u) << bit;
  }
};

// The output planes of one pass; a plane the kernel has no use for is null.
struct Planes {
  uint8_t* p[3];
  template <int kPlanes>
  void Or(int byte, GroupBits<kPlanes>& g) const {
    if (p[0] && g.b0) p[0][byte] |= static_cast<uint8_t>(g.b0);
    if (p[1] && g.b1) p[1][byte] |= static_cast<uint8_t>(g.b1);
    if (p[2] && g.b2) p[2][byte] |= static_cast<uint8_t>(g.b2);
    g = GroupBits<kPlanes>{};
  }
  // Every plane a level count of this many bit planes needs is there.
  bool Has(int planes) const {
    for (int n = 0; n < planes; ++n)
      if (!p[n]) return false;
    return true;
  }
};

// The bit planes a dye needs for its levels.
constexpr int BitPlanes(int levels) { return levels > 2 ? (levels == 8 ? 3 : 2) : 1; }

// A multi-level dye's planes for this pass: a taller dye's second row has
// planes of its own.
inline Planes LevelPlanes(const THTDitherContext* c, int planes) {
  Planes p = c->secondPass ? Planes{{c->secondRowOut[0], c->secondRowOut[1], c->secondRowOut[2]}}
                           : Planes{{c->out0, c->out1, c->out2}};
  for (int n = planes; n < 3; ++n) p.p[n] = nullptr;
  return p;
}

// A 16-bit table entry read in place (the tables sit at any byte address).
inline int Entry16(const int16_t* table, unsigned n) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(table) + 2 * n, 2);
  return v;
}

// Half of e, rounded toward zero.
inline int Half(int e) { return (e + int(unsigned(e) >> 31)) >> 1; }

}  // namespace dotscrn
