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
// goes first when both may print. Decided by selecting, not branching: the
// outcome is a coin toss no branch predicts.
template <int kStep>
struct EqualSteps {
  static constexpr int kTop = 255 / kStep;  // a level past it prints as it
  Pair operator()(int va, int vb, int t, int& ea, int& eb) const {
    ea += va % kStep, eb += vb % kStep;
    const int sum = ea + eb;
    const bool both = sum > kStep - 1, one = !both && sum >= t, a_more = ea > eb;
    const int up_a = both ? ea >= t : one && a_more;
    const int up_b = both ? eb >= t + 3 : one && !a_more;
    ea -= kStep * up_a, eb -= kStep * up_b;
    return Pair{std::min(va / kStep + up_a, kTop), std::min(vb / kStep + up_b, kTop)};
  }
};

// One plane alone at levels 0, 128, 224 and 255: the level below the sum,
// or the one above once the rest reaches the threshold.
inline int Alone(int& s, int th) {
  static constexpr int kValue[4] = {0, 128, 224, 255};
  const int base = (s >= 128) + (s >= 224);
  const int up = s - kValue[base] >= th;
  s -= kValue[base + up];
  return base + up;
}

struct UnequalSteps {
  Pair operator()(int va, int vb, int t, int& ea, int& eb) const {
    int a = ea + va, b = eb + vb;
    if (a < 128 && b < 128 && a + b < 128) {
      // Light: one dot at most, for the plane with the larger sum.
      const bool one = a + b >= t, a_more = a > b;
      const int pa = one && a_more, pb = one && !a_more;
      ea = a - 128 * pa, eb = b - 128 * pb;
      return Pair{pa, pb};
    }
    const Pair p{Alone(a, t), Alone(b, t + 3)};
    ea = a, eb = b;
    return p;
  }
};

// Both planes in one pass. The running errors start from the stored
// entries of column 0 whichever way the row runs; a pixel of 1 counts as 0,
// and a white pixel is decided like any other, so carried error can print
// on it.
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

  int ea = err_a[0], eb = err_b[0];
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
