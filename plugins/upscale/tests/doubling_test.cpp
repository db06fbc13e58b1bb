#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "plugins/upscale/refina_double.h"
#include "plugins/upscale/tests/planes.h"
#include "plugins/upscale/tests/small_model.h"

namespace {

using refina::Model;
using Four = std::array<int, 4>;

Four Same(int v) { return {v, v, v, v}; }

std::unique_ptr<Planes> Double(const Model& model, Planes& in) {
  auto out = std::make_unique<Planes>(RefinaOutputSize(in.rows()), RefinaOutputSize(in.columns()));
  REFINAIMAGE i = in.Image(), o = out->Image();
  EXPECT_EQ(refina::RefinaDouble(model, &i, &o), 0);
  return out;
}

// The 2 x 2 output block of source pixel (i, j) in one plane: top left, top
// right, bottom left, bottom right.
Four Block(Planes& out, int plane, int i, int j) {
  const int r = 2 * (i - 2), c = 2 * (j - 2);
  return {out.At(plane, r, c), out.At(plane, r, c + 1), out.At(plane, r + 1, c), out.At(plane, r + 1, c + 1)};
}

TEST(Doubling, UniformPictureRepeatsEveryPixel) {
  Planes in(7, 9);
  in.Fill(30, 140, 220);
  auto out = Double(SmallModel(2), in);
  ASSERT_EQ(out->rows(), 6);
  ASSERT_EQ(out->columns(), 10);
  const uint8_t colour[3] = {30, 140, 220};
  for (int p = 0; p < 3; ++p)
    for (uint8_t v : out->plane(p)) ASSERT_EQ(v, colour[p]);
}

TEST(Doubling, FiveByFiveGivesTheInteriorPixelAndFourByFourNothing) {
  Planes five(5, 5);
  five.Fill(60, 70, 80);
  five.Set(0, 0, 250, 0, 9);  // inside the 5 x 5 window, outside the 3 x 3 one
  auto out = Double(SmallModel(2), five);
  ASSERT_EQ(out->rows(), 2);
  ASSERT_EQ(out->columns(), 2);
  EXPECT_EQ(Block(*out, 0, 2, 2), Same(60));
  EXPECT_EQ(Block(*out, 1, 2, 2), Same(70));
  EXPECT_EQ(Block(*out, 2, 2, 2), Same(80));

  Planes four(4, 4), untouched(1, 1);
  four.Fill(1, 2, 3);
  untouched.Fill(7, 7, 7);
  REFINAIMAGE i = four.Image(), o = untouched.Image();
  o.rows = o.columns = 0;
  EXPECT_EQ(refina::RefinaDouble(SmallModel(2), &i, &o), 0);
  EXPECT_EQ(untouched.At(0, 0, 0), 7);
}

// Source pixel (3, 3) of a 7 x 7 grey picture of 100 whose 3 x 3
// neighbours are set as given (top left, top, top right, left, right,
// bottom left, bottom, bottom right; -1 keeps 100).
std::unique_ptr<Planes> Neighbourhood(std::array<int, 8> neighbours, int centre = 100) {
  auto in = std::make_unique<Planes>(7, 7);
  in->Fill(100, 100, 100);
  const int at[8][2] = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 3}, {4, 4}};
  for (int k = 0; k < 8; ++k)
    if (neighbours[k] >= 0) in->Set(at[k][0], at[k][1], uint8_t(neighbours[k]), uint8_t(neighbours[k]), uint8_t(neighbours[k]));
  in->Set(3, 3, uint8_t(centre), uint8_t(centre), uint8_t(centre));
  return in;
}

TEST(Doubling, NeighbourhoodsThatAreReplicated) {
  struct Case {
    const char* what;
    std::array<int, 8> neighbours;
    int centre;
  } cases[] = {
      // Every channel 80 darker than eight equal neighbours: no plane is
      // flat, but all features are 80 and the spread is 0.
      {"dark pixel", {-1, -1, -1, -1, -1, -1, -1, -1}, 20},
      // Six features 0 and two of 100: seven repeats.
      {"six zero features", {200, -1, -1, -1, 200, -1, -1, -1}, 100},
      // Exactly two zero features and the other six equal to the top
      // right one: six repeats.
      {"two zeros, six like the top right", {130, 130, 130, 130, 130, 130, -1, -1}, 100},
  };
  for (const Case& c : cases) {
    auto in = Neighbourhood(c.neighbours, c.centre);
    auto out = Double(SmallModel(2), *in);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Block(*out, p, 3, 3), Same(c.centre)) << c.what << ", plane " << p;
  }
}

// Five repeated features are still interpolated: four neighbours equal to
// the centre and four 20 away (green is not flat, red and blue are).
TEST(Doubling, FiveRepeatsAreInterpolated) {
  auto out = Double(SmallModel(2), *Neighbourhood({-1, -1, -1, -1, 120, 80, 120, 80}));
  // 1.44 C + 0.12 (N + W) - 0.3 (E + S) - 0.02 D = 144 + 24 - 72 - 7.2.
  EXPECT_EQ(Block(*out, 1, 3, 3)[0], 88);
  EXPECT_EQ(Block(*out, 0, 3, 3), Same(100));
}

TEST(Doubling, RampInterpolatesGreenAndRepeatsRedAndBlue) {
  // Every channel rises by 20 per column: red (limit 25) and blue (68)
  // are flat, green (13) is not; its luminance features are -20, 0, +20
  // (two zeros, three like the top right, spread 40).
  Planes in(5, 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) in.Set(y, x, uint8_t(10 + 20 * x), uint8_t(40 + 20 * x), uint8_t(5 + 20 * x));
  auto out = Double(SmallModel(2), in);
  EXPECT_EQ(Block(*out, 0, 2, 3), Same(70));
  EXPECT_EQ(Block(*out, 2, 2, 3), Same(65));
  // 1.44 C + 0.12 (N + W) - 0.3 (E + S) - 0.02 D with C = 100, W = 80,
  // E = 120 and so on: 91.6, 108.4, 91.6, 108.4.
  EXPECT_EQ(Block(*out, 1, 2, 3), (Four{91, 108, 91, 108}));
}

// A picture of 5 x 5 whose planes rise by a step per column (red, green,
// blue) from 128 at the centre.
std::unique_ptr<Planes> Ramps(const std::array<int, 3>& step) {
  auto in = std::make_unique<Planes>(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const auto v = [&](int p) { return uint8_t(std::clamp(128 + step[p] * (x - 2), 0, 255)); };
      in->Set(y, x, v(0), v(1), v(2));
    }
  return in;
}

// Interpolated, a ramp of step s gives 128 - 0.42 s and 128 + 0.42 s.
Four Interpolated(int step) {
  const int d = step * 42 / 100;
  return {128 - d - 1, 128 + d, 128 - d - 1, 128 + d};
}

// A plane is flat while its 3 x 3 window stays less than its limit from
// the centre (red 25, green 13, blue 68): flat, it repeats the centre; at
// the limit it is interpolated. A second plane's ramp keeps the luminance
// spread high enough for interpolation.
TEST(Doubling, EachPlaneIsFlatBelowItsOwnLimit) {
  struct Case {
    int plane;
    std::array<int, 3> step;  // per column, red, green, blue
    bool flat;
  } cases[] = {
      {0, {24, 20, 0}, true},  {0, {25, 20, 0}, false}, {1, {20, 12, 0}, true},
      {1, {20, 13, 0}, false}, {2, {0, 20, 67}, true},  {2, {0, 20, 68}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "plane " << c.plane << " step " << c.step[c.plane]);
    auto out = Double(SmallModel(2), *Ramps(c.step));
    EXPECT_EQ(Block(*out, c.plane, 2, 2), c.flat ? Same(128) : Interpolated(c.step[c.plane]));
  }
}

// A pixel whose luminance features spread less than 15 is repeated, also
// in a plane that is not flat. Green (13 a column) is not flat in either
// case; red and blue are, and move the luminance: features of -7 and +7
// (spread 14), or -8 and +7 (spread 15).
TEST(Doubling, ALowLuminanceSpreadIsRepeated) {
  EXPECT_EQ(Block(*Double(SmallModel(2), *Ramps({-24, 13, 39})), 1, 2, 2), Same(128));
  EXPECT_EQ(Block(*Double(SmallModel(2), *Ramps({-24, 13, 40})), 1, 2, 2), Interpolated(13));
}

// A grey neighbourhood with a spread of 160 and no zero feature.
std::unique_ptr<Planes> Textured() { return Neighbourhood({40, 60, 80, 90, 130, 150, 170, 200}, 111); }

TEST(Doubling, ClassFilterReadsItsTapsTruncatesTowardZeroAndClamps) {
  Model model = SmallModel(2, 1000.0f);
  std::fill_n(model.means.begin() + refina::kFeatures, refina::kFeatures, 0.0f);  // class 1 is the nearest
  float* bias = &model.biases[refina::kOutputs];
  bias[0] = 500;    // above 255
  bias[1] = -500;   // below 0
  bias[2] = -20.5;  // with tap 0: -0.5, truncated to 0
  bias[3] = -0.75;  // with tap 24: 37.75, truncated to 37
  float* coef = &model.coefficients[size_t{refina::kTaps} * refina::kOutputs];
  coef[0 * 4 + 2] = 1.0f;   // tap 0: the window's top left, (1, 1)
  coef[24 * 4 + 3] = 0.5f;  // tap 24: its bottom right, (5, 5)
  model.offsets[refina::kTaps + 0] = 10.0f;

  auto in = Textured();
  in->Set(1, 1, 30, 30, 30);
  in->Set(5, 5, 77, 77, 77);
  auto out = Double(model, *in);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Block(*out, p, 3, 3), (Four{255, 0, 111, 148})) << p;
}

TEST(Doubling, ClassZeroTakesTheFixedInterpolationNotItsFilter) {
  Model model = SmallModel(2, 1000.0f);
  std::fill_n(model.means.begin(), refina::kFeatures, 0.0f);  // class 0 is the nearest
  std::fill_n(model.biases.begin(), refina::kOutputs, 500.0f);
  auto in = Textured();
  auto out = Double(model, *in);
  // C = 111, N = 60, S = 170, W = 90, E = 130, D = 40 + 80 + 150 + 200:
  // 78.44, 95.24, 124.64, 141.44.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Block(*out, p, 3, 3), (Four{78, 95, 124, 141})) << p;
}

// Which way a neighbourhood goes when its luminance spread is at the class
// limit of 55. Only red varies (green and blue are 0, so flat), so the
// luminance is (64 R) >> 8 = R / 4: red 0 gives 0, red 220 gives 55 and 219
// gives 54 (with a red weight of 63, 220 gives 54; with 65, 219 gives 55).
// Class 1 sits at the origin with a bias of 500: a classified pixel is 255.
TEST(Doubling, ClassesAreSoughtFromALuminanceSpreadOf55) {
  Model classifying = SmallModel(2, 1000.0f);
  std::fill_n(classifying.means.begin() + refina::kFeatures, refina::kFeatures, 0.0f);
  std::fill_n(classifying.biases.begin() + refina::kOutputs, refina::kOutputs, 500.0f);
  Model interpolating = SmallModel(2, 1000.0f);
  std::fill_n(interpolating.means.begin(), refina::kFeatures, 0.0f);

  for (const int brightest : {219, 220}) {
    SCOPED_TRACE(testing::Message() << "brightest red " << brightest);
    Planes in(7, 7);
    in.Fill(100, 0, 0);
    // Luminance 0, 10, 15, 20 | 32, 40, 47, 54 or 55 around a centre of 25.
    const int red[8] = {0, 40, 60, 80, 130, 160, 190, brightest};
    const int at[8][2] = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 3}, {4, 4}};
    for (int k = 0; k < 8; ++k) in.Set(at[k][0], at[k][1], uint8_t(red[k]), 0, 0);
    const Four got = Block(*Double(classifying, in), 0, 3, 3);
    if (brightest == 220) {
      EXPECT_EQ(got, Same(255));
    } else {
      EXPECT_EQ(got, Block(*Double(interpolating, in), 0, 3, 3));
      EXPECT_NE(got, Same(255));
    }
  }
}

// The class means are kept in the normalised form: the features top left,
// top, top right, left, right, bottom left, bottom, bottom right, each minus
// the centre, times their squared length (here 17,600) to the power -0.375.
// Class 1's mean is that point moved by 2 across it (along the zero feature,
// so no early end of the search); classes 2 and 3 are the same point scaled
// by 1.02 and 0.98. A larger or smaller scale, another exponent or another
// order of the features makes class 2 or 3 the nearer; class 0 is far.
// Each class's filter adds its number to the centre.
TEST(Doubling, FeaturesAreNormalisedInTheirOrderBeforeTheSearch) {
  const int features[refina::kFeatures] = {-40, 60, 0, -60, 80, 20, -20, 40};
  const float scale = float(std::pow(17600.0, -0.375));
  Model model = SmallModel(4, 1000.0f);
  for (uint32_t c = 1; c < 4; ++c) {
    const float stretch = c == 1 ? 1.0f : c == 2 ? 1.02f : 0.98f;
    for (uint32_t k = 0; k < refina::kFeatures; ++k) model.means[c * refina::kFeatures + k] = stretch * scale * float(features[k]);
    model.means[c * refina::kFeatures + 2] = 2.0f;
    std::fill_n(model.biases.begin() + c * refina::kOutputs, refina::kOutputs, float(c));
  }
  std::array<int, 8> neighbours;
  for (int k = 0; k < 8; ++k) neighbours[size_t(k)] = 120 + features[k];
  auto out = Double(model, *Neighbourhood(neighbours, 120));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Block(*out, p, 3, 3), Same(121)) << "plane " << p;
}

TEST(Doubling, RefusesMissingPlanesAndSmallOutputs) {
  Planes in(6, 6), small(3, 4);
  REFINAIMAGE i = in.Image(), o = small.Image();
  EXPECT_EQ(refina::RefinaDouble(SmallModel(1), nullptr, &o), refina::kBadArgument);
  EXPECT_EQ(refina::RefinaDouble(SmallModel(1), &i, &o), refina::kBadSize);  // needs 4 x 4
  o.planes = nullptr;
  EXPECT_EQ(refina::RefinaDouble(SmallModel(1), &i, &o), refina::kBadArgument);
}

}  // namespace
