// Serpentine error diffusion. Half of each pixel's error goes on to the
// next pixel of the scan, half down to the same column of the next row
// through the error row; the threshold comes from the noise table at a
// per-row random start. Only the decision differs between the kernels, so
// one scan serves them all and the decision is inlined into it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "halftone/ht_kernels.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

namespace {

// Thresholds of this row, read once from the table (which may sit at any
// byte address) and scaled for the kernel's steps.
void LoadThresholds(const int16_t* noise, int shift, int16_t* out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(noise);
  for (size_t n = 0; n < kDiffusionTableEntries; ++n) {
    int16_t t;
    std::memcpy(&t, bytes + 2 * n, 2);
    out[n] = static_cast<int16_t>(t >> shift);
  }
}

// Each decision takes the pixel v, the running error e and the threshold
// t, answers the level and leaves e as the error after it.
struct TwoLevels {
  static constexpr int kShift = 0;
  static int Decide(int v, int& e, int t) {
    if (v <= 2) return 0;
    e += v;
    const int dot = e >= t;
    e -= dot * 255;
    return dot;
  }
};

struct ThreeLevels {
  static constexpr int kShift = 0;
  static int Decide(int v, int& e, int t) {
    if (v >= 128) {
      e += v - 128;
      if (e >= t) {
        e -= 127;
        return 2;
      }
      return 1;
    }
    if (v <= 1) return 0;
    e += v;
    const int dot = e >= t;
    e -= dot * 127;
    return dot;
  }
};

struct FourLevels {
  static constexpr int kShift = 0;
  static int Decide(int v, int& e, int t) {
    if (v >= 170) {
      e += v - 170;
      if (e >= t) {
        e -= 85;
        return 3;
      }
      return 2;
    }
    if (v >= 85) {
      e += v - 85;
      if (e >= t) {
        e -= 85;
        return 2;
      }
      return 1;
    }
    if (v <= 1) return 0;
    e += v;
    const int dot = e >= t;
    e -= dot * 85;
    return dot;
  }
};

struct EightLevels {
  static constexpr int kShift = 2;
  static int Decide(int v, int& e, int t) {
    const int i = v / 36;
    if (i == 0 && v <= 1) return 0;
    e += v - 36 * i;
    if (e >= t) {
      e -= 36;
      return std::min(i + 1, 7);  // the top level has three bits
    }
    return i;
  }
};

// Levels 0, 128, 224 and 255.
struct UnequalFourLevels {
  static constexpr int kShift = 1;
  static int Decide(int v, int& e, int t) {
    const int sum = e + v;
    if (v >= 224) {
      e = sum - 224;
      if (e >= t) {
        e = sum - 255;
        return 3;
      }
      return 2;
    }
    if (v >= 128) {
      if (sum - 128 < t) {
        e = sum - 128;
        return 1;
      }
      e = sum - 224;
      return 2;
    }
    if (v < 2) return 0;
    if (sum < t) {
      e = sum;
      return 0;
    }
    e = sum - 128;
    return 1;
  }
};

// The level's bits into the output bytes of one group.
struct GroupBits {
  unsigned b0 = 0, b1 = 0, b2 = 0;
  void Set(int level, unsigned bit) {
    b0 |= (level & 1u) << bit;
    b1 |= ((level >> 1) & 1u) << bit;
    b2 |= ((level >> 2) & 1u) << bit;
  }
};

// Output planes of one pass: bit n of a level into planes[n]; a plane the
// kernel has no use for is null.
struct Planes {
  uint8_t* p[3];
  void Or(unsigned byte, const GroupBits& g) const {
    if (p[0] && g.b0) p[0][byte] |= static_cast<uint8_t>(g.b0);
    if (p[1] && g.b1) p[1][byte] |= static_cast<uint8_t>(g.b1);
    if (p[2] && g.b2) p[2][byte] |= static_cast<uint8_t>(g.b2);
  }
};

// Groups are whole output bytes; a row whose width is not a multiple of 8
// has one short group, the last of a forward row and the first of a
// reverse one. The noise index moves one entry per pixel and restarts
// before a group so that no group's eight entries leave the table.
template <class D>
void Scan(const THTDitherContext* c, const Planes& out) {
  const int width = c->width;
  int16_t* err = c->errorRow;
  const uint8_t* in = c->input;
  if (width <= 0 || !err || !in || !c->noise) return;
  int16_t noise[kDiffusionTableEntries];
  LoadThresholds(c->noise, D::kShift, noise);

  int e = 0;
  if (c->forward) {
    err[0] = 0;  // the previous row's error at the first column is dropped
    unsigned k = c->noiseOffset & 0xFFu;
    for (int x0 = 0; x0 < width; x0 += 8) {
      if (k > 248) k = 0;
      const int n = std::min(8, width - x0);
      GroupBits bits;
      for (int j = 0; j < n; ++j) {
        const int x = x0 + j;
        bits.Set(D::Decide(in[x], e, noise[k + j]), 7 - j);
        const int h = e / 2;  // toward zero
        err[x] = static_cast<int16_t>(h);
        if (x + 1 < width) e = h + err[x + 1];
      }
      out.Or(static_cast<unsigned>(x0 / 8), bits);
      k += 8;
    }
  } else {
    err[width - 1] = 0;
    int k = (c->noiseOffset + width - 1) & 0xFF;
    for (int byte = (width - 1) / 8; byte >= 0; --byte) {
      if (k < 7) k = 255;
      const int low = 8 * byte, high = std::min(width - 1, low + 7);
      GroupBits bits;
      for (int x = high, j = 0; x >= low; --x, ++j) {
        bits.Set(D::Decide(in[x], e, noise[k - j]), 7 - (x & 7));
        const int h = e / 2;
        err[x] = static_cast<int16_t>(h);
        if (x > 0) e = h + err[x - 1];
      }
      out.Or(static_cast<unsigned>(byte), bits);
      k -= high - low + 1;  // may fall below 0 on a group started at 7
    }
  }
}

// A multi-level dye's planes for this pass (a taller dye's second row has
// planes of its own).
Planes LevelPlanes(const THTDitherContext* c, int planes) {
  uint8_t* const* p = c->secondPass ? c->secondRowOut : &c->out0;
  return Planes{{p[0], planes > 1 ? p[1] : nullptr, planes > 2 ? p[2] : nullptr}};
}

}  // namespace

void ErrorDiffuse1(THTDitherContext* c, void*) {
  uint8_t* out = c->secondPass ? c->out1 : c->out0;
  if (out) Scan<TwoLevels>(c, Planes{{out, nullptr, nullptr}});
}

void ErrorDiffuseN(THTDitherContext* c, void*) {
  switch (c->levels) {
    case 3:
      if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<ThreeLevels>(c, p);
      break;
    case 4:
      if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<FourLevels>(c, p);
      break;
    case 8:
      if (Planes p = LevelPlanes(c, 3); p.p[0] && p.p[1] && p.p[2]) Scan<EightLevels>(c, p);
      break;
    default:
      break;
  }
}

void ErrorDiffuseY4(THTDitherContext* c, void*) {
  if (c->levels != 4) return;
  if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<UnequalFourLevels>(c, p);
}

}  // namespace dotscrn
