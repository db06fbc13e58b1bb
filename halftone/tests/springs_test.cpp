// Dot-spacing diffusion: the spacing of dots in highlights against the
// target of the S table, the distance rows' upkeep, the pair coupling, and
// the rules the kernels single out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "halftone/ht_kernels.h"
#include "halftone/ht_random.h"
#include "halftone/ht_scan.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

// The library's table of the noise-threshold kernels: noise, G and S.
const std::vector<uint8_t>& FedTables() {
  static const std::vector<uint8_t> t = ht_test::BuiltTable(kResFedTables);
  return t;
}
int S(int v) { return FedTables()[1024 + 2 * v] | FedTables()[1025 + 2 * v] << 8; }

// One dye's rows: contone input, error row with its guards, distance row
// (fresh: 72), output planes; a kernel runs row after row over them.
struct Rows {
  int width;
  std::vector<uint8_t> in;
  std::vector<int16_t> err;
  std::vector<uint8_t> fed;
  std::vector<uint8_t> out[3];
  std::vector<uint8_t> matrix;
  THTDitherContext c{};

  Rows(int w, int levels = 2, const std::vector<uint8_t>& tables = FedTables())
      : width(w), in(size_t(w)), err(size_t(w) + 2), fed(size_t(w) + 1, 72) {
    for (auto& o : out) o.assign(size_t(w + 7) / 8, 0);
    c.input = in.data();
    c.width = uint16_t(w);
    c.levels = uint16_t(levels);
    c.errorRow = err.data() + 1;
    c.fedRow = fed.data();
    c.noise = reinterpret_cast<const int16_t*>(tables.data());
    c.square = 1;
    c.forward = 1;
    c.minLevel = 4;
    c.out0 = out[0].data(), c.out1 = out[1].data(), c.out2 = out[2].data();
  }
  void Go(THTDitherKernel k, int offset = 0) {
    for (auto& o : out) std::fill(o.begin(), o.end(), 0);
    c.noiseOffset = uint16_t(offset);
    k(&c, nullptr);
  }
  int Level(int x) const {
    int l = 0;
    for (int b = 0; b < 3; ++b) l |= ((out[b][size_t(x) / 8] >> (7 - x % 8)) & 1) << b;
    return l;
  }
};

// Dots of a patch, row after row.
using Patch = std::vector<std::vector<bool>>;

// The distance from every dot to the nearest other dot, in pixels; dots
// within `margin` of the patch's edges are left out.
std::vector<double> NearestDots(const Patch& dots, int margin) {
  const int h = int(dots.size()), w = int(dots[0].size());
  std::vector<double> out;
  for (int y = margin; y < h - margin; ++y)
    for (int x = margin; x < w - margin; ++x) {
      if (!dots[y][x]) continue;
      double best = 1e9;
      for (int dy = -margin; dy <= margin; ++dy)
        for (int dx = -margin; dx <= margin; ++dx)
          if ((dy || dx) && dots[y + dy][x + dx]) best = std::min(best, std::hypot(dx, dy));
      out.push_back(best);
    }
  return out;
}

// A constant patch through SpringsFed1, noise offsets as the band draws
// them.
Patch SpringsPatch(int v, int size, THTDitherKernel k = SpringsFed1) {
  Rows r(size);
  std::fill(r.in.begin(), r.in.end(), uint8_t(v));
  Patch p;
  SeedRandom(1);
  for (int y = 0; y < size; ++y) {
    r.c.forward = y & 1;
    r.Go(k, NextRandom() & 0xFF);
    std::vector<bool> row(static_cast<size_t>(size));
    for (int x = 0; x < size; ++x) row[size_t(x)] = r.Level(x);
    p.push_back(row);
  }
  return p;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double d : v) sum += d;
  return v.empty() ? 0 : sum / double(v.size());
}

size_t Count(const Patch& p) {
  size_t n = 0;
  for (const auto& row : p) n += size_t(std::count(row.begin(), row.end(), true));
  return n;
}

// In highlights the distance from a dot to its nearest neighbour centres on
// the target spacing the S table gives the tone, well apart from plain
// error diffusion's, and the tone itself is kept.
TEST(Springs, HighlightDotsStandAtTheTargetSpacing) {
  for (int v : {3, 4, 6, 8, 12, 16}) {
    const Patch springs = SpringsPatch(v, 256);
    const Patch plain = SpringsPatch(v, 256, ErrorDiffuse1);
    // The first rows settle from a fresh distance row.
    const double spaced = Mean(NearestDots(Patch(springs.begin() + 32, springs.end()), 12));
    const double unspaced = Mean(NearestDots(Patch(plain.begin() + 32, plain.end()), 12));
    const double target = (S(v) & 0xFF) / 8.0;
    EXPECT_NEAR(spaced / target, 1.0, 0.12) << "tone " << v << ": " << spaced << " px, target " << target;
    EXPECT_GT(spaced, 1.1 * unspaced) << "tone " << v;
    EXPECT_NEAR(double(Count(springs)) / (256 * 256) / (v / 255.0), 1.0, 0.05) << "tone " << v;
  }
}

// Pixels of 2 or less add nothing and need 400 of carried error to print.
TEST(Springs, LightestPixelsPrintOnlyOnCarriedError) {
  for (auto [carried, dot] : {std::pair{399, false}, {400, true}}) {
    Rows r(24);
    std::fill(r.in.begin(), r.in.end(), 2);
    r.err[1] = int16_t(16 * carried);
    r.Go(SpringsFed1);
    EXPECT_EQ(r.Level(0), dot) << carried;
    for (int x = 1; x < 24; ++x) EXPECT_EQ(r.Level(x), 0) << carried << " " << x;
  }
}

// A dot's column reads 0 and the columns to its left learn how far it is;
// on the row below, the scan passing its column is one pixel from it.
TEST(Springs, DistanceRowsFollowTheDots) {
  Rows r(64);
  r.in[40] = 255;
  r.Go(SpringsFed1);
  ASSERT_EQ(r.Level(40), 1);
  EXPECT_EQ(r.fed[40], 0);
  EXPECT_EQ(r.fed[41], 8);
  for (int k = 1; k <= 12; ++k) EXPECT_LE(r.fed[size_t(40 - k)], 8 * k) << k;
  std::fill(r.in.begin(), r.in.end(), 1);  // not white, but prints nothing
  r.Go(SpringsFed1);
  EXPECT_EQ(r.fed[40], 8);
  EXPECT_EQ(r.fed[41], 16);
  EXPECT_EQ(r.fed[39], 16);
  // Far from every dot, row after row, the distance stops at 16 pixels.
  Rows far(24);
  std::fill(far.in.begin(), far.in.end(), 1);
  for (int row = 0; row < 12; ++row) far.Go(SpringsFed1);
  EXPECT_EQ(*std::max_element(far.fed.begin(), far.fed.begin() + 24), 128);
  EXPECT_EQ(far.fed[23], 128);
}

// After a dot of the lowest step on a column whose entry above was already
// 0, the running distance is 6. The next column, without a dot, keeps 6;
// the distance then grows to 14, and since the row above holds 8 in the
// column after, which is nearer, it becomes a pixel past that: 16.
TEST(Springs, DistanceAfterALowDotFollowsTheRowAbove) {
  const std::vector<uint8_t> flat(kDiffusionTablesSize, 0);  // noise 0 and no spacing term
  Rows r(16, 4, flat);
  r.in[4] = 80;  // below the first step of four levels: a dot at threshold 0
  r.fed[4] = 0;  // a dot above it
  r.fed[6] = 8;
  r.Go(SpringsFedN);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(r.Level(x), x == 4 ? 1 : 0) << x;
  EXPECT_EQ(r.fed[4], 0);
  EXPECT_EQ(r.fed[5], 6);
  EXPECT_EQ(r.fed[6], 16);
  EXPECT_EQ(r.fed[7], 24);
}

// White groups are passed over in pairs while more than 16 pixels remain:
// their distances start fresh and their errors at 0. A row of 16 pixels
// is always scanned pixel by pixel.
TEST(Springs, WhiteStretchesArePassedOver) {
  for (int width : {16, 32}) {
    Rows r(width);
    std::fill(r.err.begin(), r.err.end(), int16_t(99));
    r.Go(SpringsFed1);
    const int passed = width == 32 ? 16 : 0;
    for (int x = 0; x < width; ++x) {
      const int expected = x < passed || x == 0 || x == passed ? 72 : 80;  // one pixel below a fresh row
      EXPECT_EQ(r.fed[size_t(x)], expected) << width << " " << x;
      // (the last passed-over entry takes its share from the next pixel)
      if (x + 1 < passed) {
        EXPECT_EQ(r.err[size_t(x) + 1], 0) << width << " " << x;
      }
    }
  }
}

// Cyan and magenta of one light tone: coupled, each keeps its dots away
// from the other's, so the two colours interleave instead of landing on
// each other.
TEST(Springs, PairedDyesKeepApartFromEachOther) {
  constexpr int kSize = 192;
  auto run = [](bool coupled, Patch* cyan, Patch* magenta) {
    Rows a(kSize), b(kSize);
    for (Rows* r : {&a, &b}) {
      std::fill(r->in.begin(), r->in.end(), uint8_t(24));
      r->c.paired = coupled;
    }
    if (coupled) {
      a.c.partnerInput = b.in.data(), a.c.partnerFedRow = b.fed.data();
      b.c.partnerInput = a.in.data(), b.c.partnerFedRow = a.fed.data();
    }
    SeedRandom(1);
    for (int y = 0; y < kSize; ++y) {
      a.Go(SpringsFed1, NextRandom() & 0xFF);
      b.Go(SpringsFed1, NextRandom() & 0xFF);
      std::vector<bool> ra(kSize), rb(kSize);
      for (int x = 0; x < kSize; ++x) ra[size_t(x)] = a.Level(x), rb[size_t(x)] = b.Level(x);
      cyan->push_back(ra), magenta->push_back(rb);
    }
  };
  auto overlap = [](const Patch& a, const Patch& b) {
    size_t both = 0;
    for (size_t y = 0; y < a.size(); ++y)
      for (size_t x = 0; x < a[y].size(); ++x) both += a[y][x] && b[y][x];
    return double(both) / double(Count(a));
  };
  Patch cyan[2], magenta[2];
  run(false, &cyan[0], &magenta[0]);
  run(true, &cyan[1], &magenta[1]);
  // Either colour alone keeps its tone.
  for (const Patch* p : {&cyan[1], &magenta[1]})
    EXPECT_NEAR(double(Count(*p)) / (kSize * kSize) / (24 / 255.0), 1.0, 0.06);
  EXPECT_LT(overlap(cyan[1], magenta[1]), 0.5 * overlap(cyan[0], magenta[0]));
  // Seen together, the dots of both stand farther apart.
  auto merged = [](const Patch& a, const Patch& b) {
    Patch m = a;
    for (size_t y = 0; y < a.size(); ++y)
      for (size_t x = 0; x < a[y].size(); ++x) m[y][x] = a[y][x] || b[y][x];
    return Mean(NearestDots(Patch(m.begin() + 32, m.end()), 10));
  };
  EXPECT_GT(merged(cyan[1], magenta[1]), 1.1 * merged(cyan[0], magenta[0]));
}

// A paired dye's thresholds by tone, first pixel of a fresh row, noise T
// and a spacing term of 8 × (72 − d) / 8: below 48 a partner's dot in the
// column brings d down to 8 (threshold T + 64); above 128 the threshold is
// T × v / 64 instead.
TEST(Springs, PairedThresholdsFollowTheTone) {
  struct Case {
    int v, T;
    bool partnerDot, dot;
  } cases[] = {
      {47, 0, true, false},    // kept away from the partner's dot
      {48, 0, true, true},     // too dark to keep away
      {128, 65, false, true},  // T + 0
      {129, 65, false, false},  // 65 × 129 / 64 = 131
  };
  for (const Case& t : cases) {
    std::vector<uint8_t> tables(kDiffusionTablesSize, 0);
    for (int n = 0; n < 256; ++n) {
      tables[size_t(2 * n)] = uint8_t(t.T);
      tables[size_t(1024 + 2 * n)] = 72, tables[size_t(1025 + 2 * n)] = 8;  // S: gain 8, target 72
    }
    Rows r(8, 2, tables), partner(8, 2, tables);
    r.c.paired = 1;
    r.c.partnerInput = partner.in.data(), r.c.partnerFedRow = partner.fed.data();
    if (t.partnerDot) partner.fed[0] = 0;
    r.in[0] = uint8_t(t.v);
    r.Go(SpringsFed1);
    EXPECT_EQ(r.Level(0), t.dot) << t.v;
  }
}

// A dye wider than tall: its odd pixels meet the threshold matrix, column
// (start + phase) mod W + 4 per group + 1 per odd pixel; the even ones are
// diffused at half the resolution across.
TEST(Springs, WiderThanTallDyesTakeOddPixelsFromTheMatrix) {
  const auto blue = ht_test::BuiltTable(kResBlueNoise);
  ASSERT_EQ(blue.size(), kBlueNoiseSize);
  const uint8_t* row = blue.data() + kMatrixHeader + 128 * 9;
  Rows r(250);
  std::mt19937 rng(4);
  for (auto& v : r.in) v = uint8_t(rng() % 256);
  r.c.square = 0;
  r.c.matrixRow = row, r.c.columnMask = 127, r.c.start = 40, r.c.phase = 100;
  long even = 0, value = 0;
  for (int pass = 0; pass < 40; ++pass) {
    r.Go(SpringsFed1, int(rng() % 256));
    for (int x = 1; x < 250; x += 2)
      ASSERT_EQ(r.Level(x), r.in[size_t(x)] >= row[(140 % 128 + 4 * (x / 8) + (x % 8) / 2) % 128]) << x;
    for (int x = 0; x < 250; x += 2) even += r.Level(x), value += r.in[size_t(x)];
  }
  EXPECT_NEAR(double(even) * 255 / double(value), 1.0, 0.05);
  // The distance and error rows hold a column per pair of pixels.
  EXPECT_EQ(r.fed[125], 72);
}

// More levels: the mean level keeps the tone, tones above the lowest step
// print at least its level everywhere, and eight levels top out at 7.
TEST(Springs, MoreLevelsKeepTheTone) {
  std::mt19937 rng(8);
  for (int levels : {3, 4, 8}) {
    const int step = levels == 3 ? 128 : levels == 4 ? 85 : 36;
    for (int v : {6, 30, 100, 160, 240, 255}) {
      Rows r(128, levels);
      std::fill(r.in.begin(), r.in.end(), uint8_t(v));
      double ink = 0;
      for (int y = 0; y < 128; ++y) {
        r.Go(SpringsFedN, int(rng() % 256));
        for (int x = 0; x < 128; ++x) {
          const int l = r.Level(x);
          ASSERT_GE(l, v >= step ? std::min(v / step, levels - 1) : 0) << levels << " " << v;
          ASSERT_LE(l, levels - 1);
          ink += levels == 8 ? 36 * l : 255.0 * l / (levels - 1);
        }
      }
      EXPECT_NEAR(ink / (128 * 128), v, std::max(3.0, 0.03 * v)) << levels << " levels, tone " << v;
    }
  }
  // Dyes wider than tall, and other level counts, print nothing.
  for (auto [square, levels] : {std::pair{0, 4}, {1, 5}}) {
    Rows r(16, levels);
    std::fill(r.in.begin(), r.in.end(), uint8_t(200));
    r.c.square = square;
    r.Go(SpringsFedN);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(r.Level(x), 0);
  }
}

// The lowest step of each level count reads the S table at the tone times
// its spread (2v, 3v, 7v). Made-up tables: every threshold is out of the
// tone's reach but the one of the entry the spread names, whose target far
// below the distance lowers it under the tone; a dot there is level 1 and
// leaves the tone less the step's first level (127, 85, 36) as its error,
// five sixteenths of which a one-pixel row keeps for the row below.
TEST(Springs, TheLowestStepReadsTheSpacingEntryOfItsLevelCount) {
  struct Case {
    int levels, spread, first;
  } cases[] = {{3, 2, 127}, {4, 3, 85}, {8, 7, 36}};
  for (const Case& k : cases)
    for (int v : {5, 20, 33}) {
      std::vector<uint8_t> t(FedTables().size(), 0);
      for (int i = 0; i < 256; ++i) t[2 * size_t(i)] = 200;  // noise: above every tone here, also in quarters
      const size_t at = size_t(k.spread * v) & 0xFF;
      t[1025 + 2 * at] = 28;  // gain 28, target 0
      Rows r(8, k.levels, t);
      r.in[0] = uint8_t(v);
      r.Go(SpringsFedN);
      EXPECT_EQ(r.Level(0), 1) << k.levels << " levels, tone " << v;
      for (int x = 1; x < 8; ++x) EXPECT_EQ(r.Level(x), 0) << k.levels << " levels, tone " << v;

      Rows one(1, k.levels, t);
      one.in[0] = uint8_t(v);
      one.Go(SpringsFedN);
      EXPECT_EQ(one.Level(0), 1) << k.levels << " levels, tone " << v;
      EXPECT_EQ(one.err[1], 5 * (v - k.first)) << k.levels << " levels, tone " << v;
    }
}

// A flat noise table T (every other entry 0) for one-pixel rows.
std::vector<uint8_t> FlatNoise(int t) {
  std::vector<uint8_t> table(FedTables().size(), 0);
  for (size_t i = 0; i < 256; ++i) table[2 * i] = uint8_t(t);
  return table;
}

// Above the lowest step a pixel prints one of the two levels that bracket
// it, the upper one when what lies above the lower reaches the noise (a
// quarter of it for eight levels).
TEST(Springs, TonesAboveTheLowestStepChooseBetweenTheirTwoLevels) {
  struct Case {
    int levels, noise, tone, level;
  } cases[] = {
      {3, 73, 200, 1},  {3, 72, 200, 2},                                       // 200 - 128 = 72
      {4, 36, 120, 1},  {4, 35, 120, 2},  {4, 31, 200, 2}, {4, 30, 200, 3},  // 35 above 85, 30 above 170
      {4, 86, 170, 2},                                                       // 170 is the second level
      {8, 124, 66, 1},  {8, 120, 66, 2},  {8, 255, 250, 6},                  // 66 = 36 + 30; 250 = 6 * 36 + 34
  };
  for (const Case& k : cases) {
    const std::vector<uint8_t> t = FlatNoise(k.noise);
    Rows r(1, k.levels, t);
    r.in[0] = uint8_t(k.tone);
    r.Go(SpringsFedN);
    EXPECT_EQ(r.Level(0), k.level) << k.levels << " levels, noise " << k.noise << ", tone " << k.tone;
  }
}

// The spacing term is gain times (target - distance), in eighths: with
// noise 0, gain 8 and target 128 against the fresh distance 72, a light
// tone prints from 56 up.
TEST(Springs, TheSpacingTermIsInEighths) {
  for (int tone : {55, 56}) {
    std::vector<uint8_t> t = FlatNoise(0);
    const size_t at = size_t(2 * tone);  // three levels read S[2v]
    t[1024 + 2 * at] = 128, t[1025 + 2 * at] = 8;
    Rows r(1, 3, t);
    r.in[0] = uint8_t(tone);
    r.Go(SpringsFedN);
    EXPECT_EQ(r.Level(0), tone >= 56 ? 1 : 0) << tone;
  }
}

// The matrix-guided kernels: light pixels need 200 of carried error, a dot
// tells the columns to its left how far it is (1, 2, 3 ...), odd pixels of
// a wider dye meet the matrix directly, and with more levels the first
// level table reaching the matrix sets the upper plane.
TEST(Springs, MatrixGuidedKernels) {
  const auto tables = ht_test::BuiltTable(kResSpringsTables);
  ASSERT_EQ(tables.size(), kDiffusionTablesSize);
  std::vector<uint8_t> matrix(8, 128);
  auto rows = [&](int width, int levels = 2) {
    Rows r(width, levels, tables);
    r.c.matrixRow = matrix.data(), r.c.columnMask = 7;
    std::fill(r.fed.begin(), r.fed.end(), 9);
    return r;
  };
  for (auto [carried, dot] : {std::pair{199, false}, {200, true}}) {
    Rows r = rows(24);
    std::fill(r.in.begin(), r.in.end(), 3);  // below the lowest level of 4
    r.err[1] = int16_t(16 * carried);
    r.Go(Springs1);
    EXPECT_EQ(r.Level(0), dot) << carried;
  }
  Rows r = rows(24);
  r.in[12] = 255;
  r.Go(Springs1);
  ASSERT_EQ(r.Level(12), 1);
  EXPECT_EQ(r.fed[12], 1);
  // The row's start counts as a dot one pixel before it, so the walk stops
  // where the entries are already as low.
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(r.fed[size_t(12 - k)], std::min(k, 14 - k)) << k;

  // Without dots the distance grows from 2 at the row start by a pixel up
  // to 9; a white group (the first 16 pixels) reads 9 throughout.
  for (bool white : {false, true}) {
    Rows far = rows(32);
    std::fill(far.in.begin(), far.in.end(), 3);
    if (white) std::fill(far.in.begin(), far.in.begin() + 16, 0);
    far.Go(Springs1);
    for (int x = 0; x < 32; ++x)
      EXPECT_EQ(far.fed[size_t(x)], white ? 9 : std::min(x + 2, 9)) << x << (white ? " after white" : "");
  }

  Rows wide = rows(16);
  for (int x = 0; x < 16; ++x) wide.in[size_t(x)] = uint8_t(x % 4 == 1 ? 127 : x % 4 == 3 ? 126 : 0);
  wide.c.square = 0;
  wide.Go(Springs1);
  for (int x = 1; x < 16; x += 2) EXPECT_EQ(wide.Level(x), x % 4 == 1) << x;  // pixel + 1 >= 128

  std::vector<uint8_t> upper(256), lower(256, 0);
  for (int v = 0; v < 256; ++v) upper[size_t(v)] = uint8_t(v);
  Rows n = rows(16, 3);
  n.c.levelTable[0] = upper.data(), n.c.levelTable[1] = lower.data();
  for (int x = 0; x < 16; ++x) n.in[size_t(x)] = uint8_t(x < 8 ? 128 : 127);
  n.Go(SpringsN);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(n.Level(x), x < 8 ? 2 : 0) << x;
}

}  // namespace
