// Cyan and magenta diffused as a pair. Where the two planes together hold
// little error, at most one of them prints, the one that has gathered
// more, so light blues, violets and reds come out of side-by-side dots
// rather than stacked ones. The walk, the noise and the halving of the
// error between the next pixel and the next row are those of plain error
// diffusion; each plane keeps its own running error and error row.
#include <algorithm>
#include <cstdint>

#include "halftone/ht_kernels.h"
#include "halftone/ht_scan.h"

namespace dotscrn {

namespace {

// A pixel's levels and the two running errors after its decision.
struct Pair {
  int a, b;
};

// Equal steps of kStep: each plane sits on the level below its value and
// keeps the rest as error; then the error the two share decides who steps
// up. Magenta's threshold is 3 above cyan's, so that at equal error cyan
// goes first when both may print.
template <int kStep>
struct EqualSteps {
  static constexpr int kTop = 255 / kStep;  // a level past it prints as it
  Pair operator()(int va, int vb, int t, int& ea, int& eb) const {
    int la = va / kStep, lb = vb / kStep;
    ea += va % kStep, eb += vb % kStep;
    if (ea + eb > kStep - 1) {
      const int up_a = ea >= t, up_b = eb >= t + 3;
      la += up_a, ea -= kStep * up_a;
      lb += up_b, eb -= kStep * up_b;
    } else if (ea + eb >= t) {
      if (ea > eb)
        ++la, ea -= kStep;
      else
        ++lb, eb -= kStep;
    }
    return Pair{std::min(la, kTop), std::min(lb, kTop)};
  }
};

// One plane alone at levels 0, 128, 224 and 255: the level below the sum,
// or the one above once the remainder reaches the threshold.
inline int Alone(int& s, int th) {
  if (s >= 224) {
    if (s - 224 >= th) return s -= 255, 3;
    return s -= 224, 2;
  }
  if (s >= 128) {
    if (s - 128 < th) return s -= 128, 1;
    return s -= 224, 2;
  }
  if (s >= th) return s -= 128, 1;
  return 0;
}

struct UnequalSteps {
  Pair operator()(int va, int vb, int t, int& ea, int& eb) const {
    int a = ea + va, b = eb + vb;
    Pair p{0, 0};
    if (a < 128 && b < 128 && a + b < 128) {
      // Light: one dot at most, for the plane with the larger sum.
      if (a + b >= t) {
        if (a > b)
          p.a = 1, a -= 128;
        else
          p.b = 1, b -= 128;
      }
    } else {
      p.a = Alone(a, t);
      p.b = Alone(b, t + 3);
    }
    ea = a, eb = b;
    return p;
  }
};

// Both planes in one pass. The running errors start from the stored
// entries of the column the scan starts at; a pixel of 1 counts as 0, and a
// white pixel is decided like any other, so carried error can print on it.
template <int kPlanes, class Decide>
void PairScan(const THTDitherContext* a, const THTDitherContext* b, int shift, Decide decide) {
  const int width = std::min(a->width, b->width);
  const uint8_t* in_a = a->input;
  const uint8_t* in_b = b->input;
  int16_t* err_a = a->errorRow;
  int16_t* err_b = b->errorRow;
  const Planes out_a = LevelPlanes(a, kPlanes), out_b = LevelPlanes(b, kPlanes);
  if (width <= 0 || !in_a || !in_b || !err_a || !err_b || !a->noise || !out_a.Has(kPlanes) || !out_b.Has(kPlanes))
    return;
  int16_t noise[kDiffusionTableEntries];
  for (unsigned n = 0; n < kDiffusionTableEntries; ++n) noise[n] = static_cast<int16_t>(Entry16(a->noise, n) >> shift);

  const int first = a->forward ? 0 : width - 1;
  int ea = err_a[first], eb = err_b[first];
  GroupBits<kPlanes> bits_a, bits_b;
  Serpentine(
      width, a->forward != 0, a->noiseOffset,
      [&](int x, int next, int k, int bit) {
        const int va = in_a[x] == 1 ? 0 : in_a[x], vb = in_b[x] == 1 ? 0 : in_b[x];
        const Pair level = decide(va, vb, noise[k], ea, eb);
        bits_a.Set(level.a, bit);
        bits_b.Set(level.b, bit);
        const int ha = Half(ea), hb = Half(eb);
        err_a[x] = static_cast<int16_t>(ha);
        err_b[x] = static_cast<int16_t>(hb);
        ea = ha + err_a[next];
        eb = hb + err_b[next];
      },
      [&](int byte) {
        out_a.Or(byte, bits_a);
        out_b.Or(byte, bits_b);
      });
}

}  // namespace

void PlanePairFed(THTDitherContext* a, THTDitherContext* b, void*) {
  if (!a || !b) return;
  switch (a->levels) {
    case 4:  // thresholds in halves
      PairScan<2>(a, b, 1, EqualSteps<85>{});
      break;
    case 8:  // thresholds in quarters
      PairScan<3>(a, b, 2, EqualSteps<36>{});
      break;
    default:
      break;
  }
}

void PlanePairFed4(THTDitherContext* a, THTDitherContext* b, void*) {
  if (a && b && a->levels == 4) PairScan<2>(a, b, 1, UnequalSteps{});
}

}  // namespace dotscrn
