// Cyan and magenta diffused as a pair: the kernels against a pixel-by-pixel
// model of their rules, the cases the rules single out, how rarely the two
// inks land on the same pixel in light tones, and how a row hands the pair
// to its kernel.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "halftone/ht_dither.h"
#include "halftone/ht_kernels.h"
#include "halftone/ht_random.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

// One plane of the pair over buffers of its own.
struct Plane {
  std::vector<uint8_t> in;
  std::vector<int16_t> err;  // guard, entries, guard
  std::vector<uint8_t> out[3];
  THTDitherContext c{};

  Plane(int width, int levels) : in(size_t(width)), err(size_t(width) + 2) {
    for (auto& o : out) o.assign(size_t(width + 7) / 8, 0);
    c.input = in.data();
    c.width = uint16_t(width);
    c.levels = uint16_t(levels);
    c.errorRow = err.data() + 1;
    c.out0 = out[0].data(), c.out1 = out[1].data(), c.out2 = out[2].data();
    c.forward = 1;
  }
  int Level(int x) const {
    int l = 0;
    for (int b = 0; b < 3; ++b) l |= ((out[b][size_t(x) / 8] >> (7 - x % 8)) & 1) << b;
    return l;
  }
  void Clear() {
    for (auto& o : out) std::fill(o.begin(), o.end(), 0);
  }
};

struct PairRun {
  Plane a, b;
  std::vector<int16_t> noise;
  PairRun(int width, int levels, std::vector<int16_t> thresholds)
      : a(width, levels), b(width, levels), noise(std::move(thresholds)) {
    a.c.noise = b.c.noise = noise.data();
  }
  void Go(THTPairKernel k, int offset, bool forward) {
    a.Clear(), b.Clear();
    a.c.noiseOffset = b.c.noiseOffset = uint16_t(offset);
    a.c.forward = b.c.forward = forward;
    k(&a.c, &b.c, nullptr);
  }
};

// The rules, one pixel at a time: levels of (va, vb) with running errors
// ea, eb and noise value T.
std::pair<int, int> Decide(bool unequal, int levels, int va, int vb, int& ea, int& eb, int T) {
  va = va == 1 ? 0 : va, vb = vb == 1 ? 0 : vb;
  if (unequal) {
    const int t = T >> 1;
    int a = ea + va, b = eb + vb, la = 0, lb = 0;
    auto alone = [](int& s, int th) {
      if (s >= 224) return s - 224 >= th ? (s -= 255, 3) : (s -= 224, 2);
      if (s >= 128) return s - 128 < th ? (s -= 128, 1) : (s -= 224, 2);
      return s >= th ? (s -= 128, 1) : 0;
    };
    if (a < 128 && b < 128 && a + b < 128) {
      if (a + b >= t) (a > b ? (la = 1, a -= 128) : (lb = 1, b -= 128));
    } else {
      la = alone(a, t), lb = alone(b, t + 3);
    }
    ea = a, eb = b;
    return {la, lb};
  }
  const int q = levels == 4 ? 85 : 36, t = levels == 4 ? T >> 1 : T >> 2;
  int la = va / q, lb = vb / q;
  ea += va % q, eb += vb % q;
  if (ea + eb > q - 1) {
    if (ea >= t) ++la, ea -= q;
    if (eb >= t + 3) ++lb, eb -= q;
  } else if (ea + eb >= t) {
    if (ea > eb)
      ++la, ea -= q;
    else
      ++lb, eb -= q;
  }
  return {std::min(la, levels - 1), std::min(lb, levels - 1)};
}

// One row of both planes by the rules: the serpentine scan of plain error
// diffusion, both running errors starting from the stored entries of
// column 0 in either direction.
void ModelRow(bool unequal, int levels, const Plane& a, const Plane& b, int16_t* err_a, int16_t* err_b,
              const std::vector<int16_t>& noise, int offset, bool forward, std::vector<int>* la, std::vector<int>* lb) {
  const int width = int(a.in.size());
  la->assign(size_t(width), 0), lb->assign(size_t(width), 0);
  const int first = forward ? 0 : width - 1, dir = forward ? 1 : -1;
  int ea = err_a[0], eb = err_b[0];
  int idx = forward ? offset : (offset + width - 1) % 256;
  for (int n = 0, x = first; n < width; ++n, x += dir) {
    if (forward && x % 8 == 0 && idx > 248) idx = 0;
    if (!forward && (x % 8 == 7 || x == width - 1) && idx < 7) idx = 255;
    const auto [l1, l2] = Decide(unequal, levels, a.in[size_t(x)], b.in[size_t(x)], ea, eb, noise[size_t(idx)]);
    idx += dir;
    (*la)[size_t(x)] = l1, (*lb)[size_t(x)] = l2;
    const int ha = ea / 2, hb = eb / 2;
    err_a[x] = int16_t(ha), err_b[x] = int16_t(hb);
    ea = ha + err_a[x + dir], eb = hb + err_b[x + dir];
  }
}

TEST(PlanePair, KernelsFollowTheRulesPixelByPixel) {
  struct Case {
    bool unequal;
    int levels;
    THTPairKernel kernel;
  };
  const Case kernels[] = {{false, 4, PlanePairFed}, {false, 8, PlanePairFed}, {true, 4, PlanePairFed4}};
  std::mt19937 rng(21);
  auto pixel = [&] {
    const uint32_t r = rng() % 8;
    return uint8_t(r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 255 : r < 5 ? rng() % 60 : rng() % 256);
  };
  for (const Case& t : kernels)
    for (int width : {1, 7, 8, 13, 64, 101}) {
      std::vector<int16_t> noise(256);
      for (auto& n : noise) n = int16_t(int(rng() % 120) - 10);
      PairRun run(width, t.levels, noise);
      std::vector<int16_t> err_a(size_t(width) + 2), err_b(size_t(width) + 2);
      std::vector<int> la, lb;
      for (int row = 0; row < 12; ++row) {
        for (size_t x = 0; x < size_t(width); ++x) run.a.in[x] = pixel(), run.b.in[x] = pixel();
        const int offset = int(rng() % 256);
        const bool forward = row % 2 == 0;
        run.Go(t.kernel, offset, forward);
        ModelRow(t.unequal, t.levels, run.a, run.b, err_a.data() + 1, err_b.data() + 1, noise, offset, forward, &la,
                 &lb);
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(run.a.Level(x), la[size_t(x)]) << t.levels << " width " << width << " row " << row << " x " << x;
          ASSERT_EQ(run.b.Level(x), lb[size_t(x)]) << t.levels << " width " << width << " row " << row << " x " << x;
        }
        ASSERT_EQ(run.a.err, err_a) << "width " << width << " row " << row;
        ASSERT_EQ(run.b.err, err_b) << "width " << width << " row " << row;
      }
    }
}

// The first pixel of a fresh row at 4 levels, one threshold for the row.
TEST(PlanePair, TheRulesExamples) {
  struct Case {
    int va, vb, T, la, lb;
    THTPairKernel kernel = PlanePairFed;
  };
  const Case cases[] = {
      {40, 40, 60, 0, 1},  // little error together: one dot, magenta's on a tie
      {60, 20, 40, 1, 0},  // the plane with more error
      {50, 50, 60, 1, 1},  // more than a step together: both may print
      // Unequal steps, each plane alone, a threshold out of reach: a sum of
      // 128 is level 1 by itself, 127 prints nothing.
      {128, 2, 300, 1, 0, PlanePairFed4},
      {127, 2, 300, 0, 0, PlanePairFed4},
  };
  for (const Case& t : cases) {
    PairRun run(8, 4, std::vector<int16_t>(256, int16_t(t.T)));
    run.a.in[0] = uint8_t(t.va), run.b.in[0] = uint8_t(t.vb);
    run.Go(t.kernel, 0, true);
    EXPECT_EQ(run.a.Level(0), t.la) << t.va << " " << t.vb;
    EXPECT_EQ(run.b.Level(0), t.lb) << t.va << " " << t.vb;
  }
  // Pixels of 1 are pixels of 0; white pixels still print on carried error.
  std::mt19937 rng(2);
  PairRun ones(64, 4, std::vector<int16_t>(256, 30)), zeros(64, 4, std::vector<int16_t>(256, 30));
  for (size_t x = 0; x < 64; ++x) {
    const uint8_t v = rng() % 3 ? uint8_t(rng() % 80) : 1;
    ones.a.in[x] = v, zeros.a.in[x] = v == 1 ? 0 : v;
    ones.b.in[x] = zeros.b.in[x] = uint8_t(x % 5 == 0 ? 1 : 0);
  }
  for (PairRun* r : {&ones, &zeros}) r->Go(PlanePairFed, 0, true);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(ones.a.Level(x), zeros.a.Level(x)) << x;
  EXPECT_EQ(ones.a.err, zeros.a.err);
  PairRun carried(8, 4, std::vector<int16_t>(256, 20));
  carried.a.err[2] = 60;  // left at column 1 by the row above
  carried.Go(PlanePairFed, 0, true);
  EXPECT_EQ(carried.a.Level(1), 1);

  // Level counts the kernels have no rule for write nothing.
  for (THTPairKernel k : {PlanePairFed, PlanePairFed4}) {
    PairRun three(16, 3, std::vector<int16_t>(256, 10));
    std::fill(three.a.in.begin(), three.a.in.end(), 200);
    three.Go(k, 0, true);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(three.a.Level(x) + three.b.Level(x), 0);
  }
}

// A reverse row also starts from the error stored at column 0, not at the
// column it starts at. Worked by hand, 4 levels, noise 60 (t = 30), white
// input, cyan's row above left 40 at column 0 and nothing elsewhere:
// column 7 starts with 40 against magenta's 0, so cyan alone steps up
// (level 1, error -45); halves -22, -11, -5, -2, -1, 0, 0 go down the row;
// column 0 meets the 40 again and prints cyan once more.
TEST(PlanePair, ReverseRowsStartFromColumnZero) {
  PairRun run(8, 4, std::vector<int16_t>(256, 60));
  run.a.err[1] = 40;  // entry 0, after the guard
  run.Go(PlanePairFed, 0, false);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(run.a.Level(x), x == 0 || x == 7 ? 1 : 0) << x;
    EXPECT_EQ(run.b.Level(x), 0) << x;
  }
  EXPECT_EQ(run.a.err, (std::vector<int16_t>{0, -22, 0, 0, -1, -2, -5, -11, -22, 0}));
  EXPECT_EQ(run.b.err, std::vector<int16_t>(10, 0));
}

// At light equal tones of cyan and magenta, both inks land on the same
// pixel far less often than when each plane is diffused on its own.
TEST(PlanePair, LightTonesRarelyStackTheTwoInks) {
  const auto table = ht_test::BuiltTable(kResFedTables);
  ASSERT_EQ(table.size(), kDiffusionTablesSize);
  std::vector<int16_t> noise(256);
  std::memcpy(noise.data(), table.data(), 512);
  constexpr int kSize = 256;
  for (auto [kernel, single] : {std::pair{&PlanePairFed, &ErrorDiffuseN}, {&PlanePairFed4, &ErrorDiffuseY4}})
    for (int v : {10, 25, 40}) {
      PairRun pair(kSize, 4, noise), alone(kSize, 4, noise);
      long stacked_pair = 0, stacked_alone = 0, ink_pair = 0, ink_alone = 0;
      SeedRandom(1);
      for (int row = 0; row < kSize; ++row) {
        std::fill(pair.a.in.begin(), pair.a.in.end(), uint8_t(v));
        std::fill(pair.b.in.begin(), pair.b.in.end(), uint8_t(v));
        alone.a.in = alone.b.in = pair.a.in;
        const bool forward = row % 2 == 1;
        pair.Go(kernel, NextRandom() & 0xFF, forward);
        alone.a.Clear(), alone.b.Clear();
        for (Plane* p : {&alone.a, &alone.b}) {
          p->c.forward = forward, p->c.noiseOffset = uint16_t(NextRandom() & 0xFF);
          single(&p->c, nullptr);
        }
        for (int x = 0; x < kSize; ++x) {
          stacked_pair += pair.a.Level(x) && pair.b.Level(x);
          stacked_alone += alone.a.Level(x) && alone.b.Level(x);
          ink_pair += pair.a.Level(x) + pair.b.Level(x);
          ink_alone += alone.a.Level(x) + alone.b.Level(x);
        }
      }
      EXPECT_LT(double(stacked_pair), 0.25 * double(stacked_alone)) << "tone " << v;
      EXPECT_NEAR(double(ink_pair) / double(ink_alone), 1.0, 0.05) << "tone " << v;  // the same ink
    }
}

// DitherRow under the plane-dependent algorithm: cyan takes magenta along
// through the pair kernel; a pair the kernels have no rule for is dithered
// ink by ink; magenta without cyan is never dithered.
TEST(PlanePair, RowsHandThePairToItsKernel) {
  auto world = std::make_unique<THTWorld>();
  THTWorld* w = world.get();
  w->configuration.algorithm = kHTPlaneDependentFED;
  std::vector<int16_t> noise(256, 20);
  struct Dye {
    std::vector<uint8_t> in = std::vector<uint8_t>(16, 30);
    std::vector<int16_t> err = std::vector<int16_t>(18);
    std::vector<uint8_t> planes[2] = {std::vector<uint8_t>(2), std::vector<uint8_t>(2)};
  } cyan, magenta;
  auto run = [&](std::vector<int32_t> kinds, uint16_t levels) {
    std::vector<THTDye> dyes;
    Dye* data[2] = {&cyan, &magenta};
    for (size_t i = 0; i < kinds.size(); ++i) {
      dyes.push_back(ht_test::Dye(kinds[i], levels, 600, 600));
      Dye& d = *data[i];
      for (auto& p : d.planes) std::fill(p.begin(), p.end(), 0);
      std::fill(d.err.begin(), d.err.end(), 0);
      THTDitherContext& c = w->ditherContexts[i];
      c = THTDitherContext{};
      c.kind = uint32_t(kinds[i]);
      c.levels = levels;
      c.width = 16;
      c.input = d.in.data();
      c.errorRow = d.err.data() + 1;
      c.noise = noise.data();
      c.out0 = d.planes[0].data(), c.out1 = d.planes[1].data();
      c.forward = 1;
      SelectDitherKernel(kHTPlaneDependentFED, kHTBrannock, 4, levels, kinds[i], kHTNormal, &c, 0);
    }
    THTPlane unused{};  // the contexts already hold the rows
    THTRaster raster{dyes.data(), &unused, 0, uint16_t(dyes.size()), 0, 600};
    w->raster = &raster;
    DitherRow(w, nullptr);
    w->raster = nullptr;
  };
  auto dots = [](const Dye& d) {
    int n = 0;
    for (const auto& p : d.planes)
      for (uint8_t b : p) n += __builtin_popcount(b);
    return n;
  };
  // 4 levels: the pair kernel's dots, which never stack in this light tone.
  run({kHTDyeCHigh, kHTDyeMHigh}, 4);
  EXPECT_GT(dots(cyan), 0);
  EXPECT_GT(dots(magenta), 0);
  for (size_t byte = 0; byte < 2; ++byte) EXPECT_EQ(cyan.planes[0][byte] & magenta.planes[0][byte], 0);
  // Two levels: each ink on its own, as plain error diffusion.
  run({kHTDyeCHigh, kHTDyeMHigh}, 2);
  EXPECT_GT(dots(cyan), 0);
  EXPECT_GT(dots(magenta), 0);
  // Magenta alone stays blank.
  run({kHTDyeMHigh}, 4);
  EXPECT_EQ(dots(cyan), 0);
}

}  // namespace
