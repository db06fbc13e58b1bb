// Error diffusion: the kernels against a pixel-by-pixel model of their
// rules, the cases the rules single out, the error rows' upkeep and the
// tone a constant patch comes out at.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "halftone/ht_error_rows.h"
#include "halftone/ht_kernels.h"
#include "halftone/ht_random.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

enum class Kernel { kTwo, kN, kY4 };

// The rules, one pixel at a time: the level of pixel v with running error
// e and noise value T.
int Decide(Kernel k, int levels, int v, int& e, int T) {
  const int sum = e + v;
  if (k == Kernel::kTwo) {
    if (v <= 2) return 0;
    e = sum;
    if (e >= T) return e -= 255, 1;
    return 0;
  }
  if (k == Kernel::kY4) {
    const int t = T >> 1;
    if (v >= 224) return sum - 224 >= t ? (e = sum - 255, 3) : (e = sum - 224, 2);
    if (v >= 128) return sum - 128 < t ? (e = sum - 128, 1) : (e = sum - 224, 2);
    if (v < 2) return 0;
    return sum < t ? (e = sum, 0) : (e = sum - 128, 1);
  }
  switch (levels) {
    case 3:
      if (v >= 128) return sum - 128 >= T ? (e = sum - 255, 2) : (e = sum - 128, 1);
      if (v <= 1) return 0;
      return sum >= T ? (e = sum - 127, 1) : (e = sum, 0);
    case 4:
      if (v >= 170) return sum - 170 >= T ? (e = sum - 255, 3) : (e = sum - 170, 2);
      if (v >= 85) return sum - 85 >= T ? (e = sum - 170, 2) : (e = sum - 85, 1);
      if (v <= 1) return 0;
      return sum >= T ? (e = sum - 85, 1) : (e = sum, 0);
    default: {  // 8
      const int t = T >> 2, i = v / 36;
      if (i == 0 && v <= 1) return 0;
      e = sum - 36 * i;
      if (e >= t) return e -= 36, std::min(i + 1, 7);
      return i;
    }
  }
}

// One row by the rules: the serpentine scan over groups that are whole
// output bytes, the noise index restarting before a group, half the error
// down and half on. err points at entry 0 of the row.
std::vector<int> ModelRow(Kernel k, int levels, const std::vector<uint8_t>& in, int16_t* err,
                          const std::vector<int16_t>& noise, int offset, bool forward) {
  const int width = int(in.size());
  std::vector<int> level(width);
  int e = 0;
  if (forward) {
    err[0] = 0;
    int idx = offset;
    for (int x = 0; x < width; ++x) {
      if (x % 8 == 0 && idx > 248) idx = 0;
      level[x] = Decide(k, levels, in[x], e, noise[idx++]);
      const int h = e / 2;
      err[x] = int16_t(h);
      if (x + 1 < width) e = h + err[x + 1];
    }
  } else {
    err[width - 1] = 0;
    int idx = (offset + width - 1) % 256;
    for (int x = width - 1; x >= 0; --x) {
      if ((x % 8 == 7 || x == width - 1) && idx < 7) idx = 255;
      level[x] = Decide(k, levels, in[x], e, noise[idx--]);
      const int h = e / 2;
      err[x] = int16_t(h);
      if (x > 0) e = h + err[x - 1];
    }
  }
  return level;
}

// A kernel's context over buffers of its own.
struct KernelRun {
  std::vector<uint8_t> in;
  std::vector<int16_t> err;  // guard, entries, guard
  std::vector<int16_t> noise;
  std::vector<uint8_t> out[3];
  THTDitherContext c{};

  KernelRun(std::vector<uint8_t> pixels, std::vector<int16_t> thresholds, int levels = 2)
      : in(std::move(pixels)), err(in.size() + 2, 0), noise(std::move(thresholds)) {
    for (auto& o : out) o.assign((in.size() + 7) / 8, 0);
    c.input = in.data();
    c.width = uint16_t(in.size());
    c.errorRow = err.data() + 1;
    c.noise = noise.data();
    c.levels = uint16_t(levels);
    c.out0 = out[0].data(), c.out1 = out[1].data(), c.out2 = out[2].data();
    c.forward = 1;
  }
  void Go(THTDitherKernel kernel, int offset, bool forward) {
    for (auto& o : out) std::fill(o.begin(), o.end(), 0);
    c.noiseOffset = uint16_t(offset);
    c.forward = forward;
    kernel(&c, nullptr);
  }
  int Level(size_t x) const {
    int l = 0;
    for (int b = 0; b < 3; ++b) l |= ((out[b][x / 8] >> (7 - x % 8)) & 1) << b;
    return l;
  }
  std::vector<int> Levels() const {
    std::vector<int> l(in.size());
    for (size_t x = 0; x < in.size(); ++x) l[x] = Level(x);
    return l;
  }
};

TEST(ErrorDiffusion, KernelsFollowTheRulesPixelByPixel) {
  struct Case {
    Kernel k;
    int levels;
    THTDitherKernel kernel;
  };
  const Case kernels[] = {{Kernel::kTwo, 2, ErrorDiffuse1},
                          {Kernel::kN, 3, ErrorDiffuseN},
                          {Kernel::kN, 4, ErrorDiffuseN},
                          {Kernel::kN, 8, ErrorDiffuseN},
                          {Kernel::kY4, 4, ErrorDiffuseY4}};
  std::mt19937 rng(11);
  auto pixel = [&] {
    const uint32_t r = rng() % 10;
    return uint8_t(r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 2 : r == 3 ? 255 : rng() % 256);
  };
  for (const Case& t : kernels)
    for (int width : {1, 7, 8, 13, 64, 101}) {
      std::vector<int16_t> noise(256);
      for (auto& n : noise) n = int16_t(int(rng() % 120) - 20);
      KernelRun run(std::vector<uint8_t>(width), noise, t.levels);
      std::vector<int16_t> model_err(width + 2, 0);
      // From row 6 on, white paper (0 or 1) beyond the first quarter: the
      // errors die out there and whole groups print nothing.
      for (int row = 0; row < 16; ++row) {
        for (size_t x = 0; x < run.in.size(); ++x)
          run.in[x] = row >= 6 && x >= run.in.size() / 4 ? uint8_t(rng() % 2) : pixel();
        const int offset = int(rng() % 256);
        const bool forward = row % 2 == 0;
        run.Go(t.kernel, offset, forward);
        const auto expected = ModelRow(t.k, t.levels, run.in, model_err.data() + 1, noise, offset, forward);
        ASSERT_EQ(run.Levels(), expected) << t.levels << " width " << width << " row " << row;
        ASSERT_EQ(run.err, model_err) << t.levels << " width " << width << " row " << row;
      }
    }
}

// Noise: every threshold is out of reach except the one at `special`, so
// the pixel that prints is the one that met it.
std::vector<int16_t> OnlyAt(int special) {
  std::vector<int16_t> noise(256, 30000);
  noise[special] = -30000;
  return noise;
}

TEST(ErrorDiffusion, NoiseIndexRunsOnAndRestartsBeforeAGroup) {
  struct Case {
    bool forward;
    int offset, width, special, printed;  // -1: nobody meets it
  };
  const Case cases[] = {
      {false, 250, 16, 9, 15},                             // (250 + 15) mod 256 = 9 for the first pixel
      {false, 250, 16, 2, 8},                              // ... down to 2 at the group's last
      {false, 250, 16, 1, -1},                             // below 7: the next group restarts
      {false, 250, 16, 255, 7},                            // at 255
      {false, 250, 16, 248, 0}, {true, 250, 16, 250, -1},  // above 248: restarts at 0 at once
      {true, 250, 16, 0, 0},    {true, 240, 16, 248, 8},
      {true, 240, 16, 0, -1},   {true, 241, 16, 0, 8},  // 249 restarts
      {true, 3, 13, 15, 12},                            // a short last group goes on counting
      {false, 3, 13, 15, 12},                           // ... and a reverse row starts with it
      {false, 3, 13, 10, 7},
  };
  for (const Case& t : cases) {
    KernelRun run(std::vector<uint8_t>(size_t(t.width), 3), OnlyAt(t.special));
    run.Go(ErrorDiffuse1, t.offset, t.forward);
    for (int x = 0; x < t.width; ++x)
      EXPECT_EQ(run.Level(size_t(x)), x == t.printed) << t.forward << " " << t.offset << " " << t.special << " x " << x;
  }
}

TEST(ErrorDiffusion, CasesTheRulesSingleOut) {
  const auto table = ht_test::BuiltTable(kResFedTables);
  ASSERT_EQ(table.size(), kDiffusionTablesSize);
  std::vector<int16_t> noise(256);
  std::memcpy(noise.data(), table.data(), 512);

  // Zeros print nothing and leave zeros; full ink prints every pixel and
  // leaves no error.
  for (uint8_t v : {0, 255}) {
    KernelRun run(std::vector<uint8_t>(40, v), noise);
    run.Go(ErrorDiffuse1, 77, true);
    run.Go(ErrorDiffuse1, 13, false);
    EXPECT_EQ(run.Levels(), std::vector<int>(40, v ? 1 : 0));
    EXPECT_EQ(run.err, std::vector<int16_t>(42, 0));
  }

  // A pixel of 2 never prints in two levels, however much error it meets;
  // with three levels it can.
  KernelRun two(std::vector<uint8_t>(16, 2), noise);
  std::fill(two.err.begin(), two.err.end(), 1000);
  two.Go(ErrorDiffuse1, 0, true);
  EXPECT_EQ(two.Levels(), std::vector<int>(16, 0));
  KernelRun three(std::vector<uint8_t>(16, 2), std::vector<int16_t>(256, 1), 3);
  three.Go(ErrorDiffuseN, 0, true);
  EXPECT_EQ(three.Level(0), 1);

  // With four levels nothing of 85 or more is left blank.
  std::mt19937 rng(3);
  std::vector<uint8_t> pixels(512);
  for (auto& v : pixels) v = uint8_t(85 + rng() % 171);
  KernelRun four(pixels, noise, 4);
  for (int row = 0; row < 4; ++row) {
    four.Go(ErrorDiffuseN, int(rng() % 256), row % 2 == 0);
    for (int l : four.Levels()) ASSERT_GE(l, 1);
  }

  // Unequal steps: from 224 a pixel prints at least level 2, even on a
  // debt of error (here -70, t = 30) that leaves 223 at level 1.
  for (auto [v, level] : {std::pair{223, 1}, {224, 2}}) {
    KernelRun y4(std::vector<uint8_t>{0, uint8_t(v), 0, 0, 0, 0, 0, 0}, std::vector<int16_t>(256, 60), 4);
    y4.err[2] = -70;  // left at column 1 by the row above
    y4.Go(ErrorDiffuseY4, 0, true);
    EXPECT_EQ(y4.Level(1), level) << v;
  }

  // Level counts the kernels do not know write nothing.
  for (auto [kernel, levels] : {std::pair{&ErrorDiffuseY4, 3}, {&ErrorDiffuseN, 5}, {&ErrorDiffuseN, 2}}) {
    KernelRun other(std::vector<uint8_t>(16, 255), noise, levels);
    other.Go(kernel, 0, true);
    EXPECT_EQ(other.Levels(), std::vector<int>(16, 0)) << levels;
  }
}

// A taller dye's second pass writes its second plane (two levels) or its
// second row's planes (more levels).
TEST(ErrorDiffusion, SecondPassWritesTheSecondRow) {
  KernelRun run(std::vector<uint8_t>(8, 255), std::vector<int16_t>(256, 10), 4);
  std::vector<uint8_t> second[2] = {std::vector<uint8_t>(1), std::vector<uint8_t>(1)};
  run.c.secondRowOut[0] = second[0].data(), run.c.secondRowOut[1] = second[1].data();
  run.c.secondPass = 1;
  run.Go(ErrorDiffuseN, 0, false);
  EXPECT_EQ(run.out[0][0] | run.out[1][0], 0);
  EXPECT_EQ(second[0][0] & second[1][0], 0xFF);
  run.c.levels = 2;
  run.Go(ErrorDiffuse1, 0, false);
  EXPECT_EQ(run.out[0][0], 0);
  EXPECT_EQ(run.out[1][0], 0xFF);
}

// On a 256 x 256 constant patch, dots cover v / 255 of it to within 1%.
TEST(ErrorDiffusion, ConstantPatchesKeepTheirTone) {
  const auto table = ht_test::BuiltTable(kResFedTables);
  ASSERT_EQ(table.size(), kDiffusionTablesSize);
  std::vector<int16_t> noise(256);
  std::memcpy(noise.data(), table.data(), 512);
  SeedRandom(1);
  for (int v = 8; v <= 247; ++v) {
    KernelRun run(std::vector<uint8_t>(256, uint8_t(v)), noise);
    long dots = 0;
    for (int row = 0; row < 256; ++row) {
      run.Go(ErrorDiffuse1, NextRandom() & 0xFF, row % 2 == 1);
      for (uint8_t b : run.out[0]) dots += std::popcount(b);
    }
    EXPECT_NEAR(double(dots) / 65536, v / 255.0, 0.01) << "tone " << v;
  }
  // The multi-level kernels keep the tone in their mean level.
  for (auto [levels, kernel] :
       {std::pair{3, &ErrorDiffuseN}, {4, &ErrorDiffuseN}, {8, &ErrorDiffuseN}, {4, &ErrorDiffuseY4}}) {
    for (int v : {20, 100, 180, 240}) {
      KernelRun run(std::vector<uint8_t>(256, uint8_t(v)), noise, levels);
      double ink = 0;
      static constexpr int kY4[4] = {0, 128, 224, 255};
      for (int row = 0; row < 256; ++row) {
        run.Go(kernel, NextRandom() & 0xFF, row % 2 == 1);
        for (int l : run.Levels())
          ink += kernel == ErrorDiffuseY4 ? kY4[l] : levels == 8 ? 36 * l : 255.0 * l / (levels - 1);
      }
      EXPECT_NEAR(ink / 65536, v, 255 * 0.01) << levels << " tone " << v;
    }
  }
}

// ---- error rows ----

class ErrorRows : public testing::Test {
 protected:
  // Rows for all six inks, `width` input pixels at the given scales, every
  // error entry and distance byte set to a mark.
  void Make(int32_t ink_set, uint16_t width, uint16_t k_scale, uint16_t c_scale, int32_t algorithm) {
    w_ = std::make_unique<THTWorld>();
    w_->inkSet = ink_set;
    w_->kScaleX = k_scale, w_->cScaleX = c_scale;
    w_->configuration.maxInputWidth = width;
    w_->configuration.algorithm = algorithm;
    for (int p = 0; p < 6; ++p) {
      const size_t n = size_t(width) * (p == 0 ? k_scale : c_scale);
      err_[p].assign(n + 2, 7);
      dist_[p].assign(n + 1, 5);
      w_->bandTables.errorBase[p] = err_[p].data() + 1;
      w_->bandTables.diffusionBase[p] = dist_[p].data();
    }
  }
  // Error entry x of plane p (x = -1 is the guard).
  int16_t Err(int p, int x) const { return err_[p][size_t(x + 1)]; }

  std::unique_ptr<THTWorld> w_;
  std::vector<int16_t> err_[6];
  std::vector<uint8_t> dist_[6];
};

TEST_F(ErrorRows, ClearingKeepsOnlyTheCurrentSpan) {
  Make(kHTInkFour, 100, 2, 1, kHTErrorDiffusion);
  EXPECT_EQ(ClearKSpanEd(w_.get(), 10, 50, 0, 100, nullptr), kHTOk);
  for (int x = -1; x <= 200; ++x) EXPECT_EQ(Err(0, x), x >= 20 && x <= 99 ? 7 : 0) << x;
  EXPECT_EQ(Err(1, 0), 7);  // colour rows are the colour variant's
  EXPECT_EQ(ClearColourSpanEd(w_.get(), 8, 16, 0, 100, nullptr), kHTOk);
  for (int p = 1; p <= 3; ++p)
    for (int x = -1; x <= 100; ++x) EXPECT_EQ(Err(p, x), x >= 8 && x <= 15 ? 7 : 0) << p << " " << x;
  EXPECT_EQ(Err(4, 0), 7);  // no light inks in a four-ink set
  EXPECT_EQ(dist_[0][0], 5);

  // Spans beyond the rows are cut to them.
  EXPECT_EQ(ClearKSpanEd(w_.get(), 500, 90, 0, 60000, nullptr), kHTOk);
  EXPECT_EQ(Err(0, 200), 0);
}

TEST_F(ErrorRows, DotSpacingRowsAreSeededAroundTheSpan) {
  Make(kHTInkSix, 40, 2, 2, kHTSpringsFED);
  w_->kAniso = 1;
  EXPECT_EQ(ClearKSpanFed(w_.get(), 8, 24, 0, 40, nullptr), kHTOk);
  // Black is wider than tall: one entry per pair of pixels, 8 to 24 of the
  // 40 in use.
  for (int x = -1; x <= 80; ++x) EXPECT_EQ(Err(0, x), (x >= 8 && x <= 23) || x > 40 ? 7 : 0) << x;
  for (int x = 0; x < 80; ++x) EXPECT_EQ(dist_[0][size_t(x)], x < 8 || (x >= 24 && x < 40) ? 72 : 5) << x;
  EXPECT_EQ(ClearColourSpanFed(w_.get(), 8, 24, 0, 40, nullptr), kHTOk);
  for (int p = 1; p < 6; ++p) {  // light inks too
    EXPECT_EQ(Err(p, 15), 0) << p;
    EXPECT_EQ(Err(p, 16), 7) << p;
    EXPECT_EQ(Err(p, 48), 0) << p;
    EXPECT_EQ(dist_[p][15], 72) << p;
    EXPECT_EQ(dist_[p][47], 5) << p;
    EXPECT_EQ(dist_[p][48], 72) << p;
  }
}

TEST_F(ErrorRows, ResetsClearWholeRowsOfThePresentInks) {
  Make(kHTInkBlack, 30, 2, 2, kHTErrorDiffusion);
  EXPECT_EQ(ResetEdRows(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(err_[0], std::vector<int16_t>(62, 0));
  EXPECT_EQ(err_[1][5], 7);  // no colour inks
  EXPECT_EQ(dist_[0][0], 5);

  for (auto [algorithm, fill] : {std::pair{kHTSprings, 9}, {kHTPlaneDependentFED, 72}}) {
    Make(kHTInkSix, 30, 1, 2, algorithm);
    w_->bandTables.errorBase[5] = nullptr;  // a row the configuration did not allocate
    EXPECT_EQ(ResetFedRows(w_.get(), nullptr), kHTOk);
    EXPECT_EQ(err_[0], std::vector<int16_t>(32, 0));
    EXPECT_EQ(err_[4], std::vector<int16_t>(62, 0));
    EXPECT_EQ(err_[5][0], 7);
    EXPECT_EQ(std::vector<uint8_t>(dist_[0].begin(), dist_[0].begin() + 30), std::vector<uint8_t>(30, uint8_t(fill)));
    EXPECT_EQ(dist_[0][30], 5);
    EXPECT_EQ(dist_[5][59], fill);
  }
}

}  // namespace
