// Dither contexts, kernel choice and ordered dither, driven the way a band
// drives them: contone planes in the world, a raster lent for the row, then
// SetUpDitherContexts and DitherRow.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "halftone/ht_dither.h"
#include "halftone/ht_kernels.h"
#include "halftone/ht_random.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;
using ht_test::Dye;

class Dither : public testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<THTWorld>();
    bayer_ = ht_test::BuiltTable(kResBayer);
    ASSERT_EQ(bayer_.size(), kBayerSize);
    w_->configuration.algorithm = kHTBayer;
    w_->configuration.productType = kHTBrannock;
    w_->blackEnabled = 1;
    MatrixRow(0);
  }

  // Threshold row r of the Bayer matrix for every ink; the second black row
  // is row r + 1.
  void MatrixRow(int r) {
    THTBandTables& bt = w_->bandTables;
    bt.matrixMask = 7;
    bt.kMatrixRow = bt.cMatrixRow = bt.myMatrixRow = Threshold(r);
    bt.kMatrixRow2 = Threshold(r + 1);
  }
  const uint8_t* Threshold(int r) const { return bayer_.data() + kMatrixHeader + 8 * (r & 7); }

  // The raster's dyes; each gets a contone row of `width` bytes of `value`
  // and as many raster planes as a band's raster would give it.
  void Dyes(std::vector<THTDye> dyes, uint16_t width, uint8_t value, uint16_t raster_res = 300) {
    dyes_ = std::move(dyes);
    planes_.clear();
    for (size_t i = 0; i < dyes_.size(); ++i) {
      contone_[i].assign(width, value);
      w_->planes[i] = THTPlane{contone_[i].data(), width, 0, width, 1};
      const THTDye& d = dyes_[i];
      const int bits = d.levels > 2 ? (d.levels == 8 ? 3 : 2) : 1;
      for (int n = 0; n < bits * (d.resY > raster_res ? 2 : 1); ++n) planes_.push_back(uint16_t((width + 7) / 8));
    }
    Raster(raster_res);
  }
  // Raster plane rows of the given byte lengths.
  void Raster(uint16_t res) {
    rows_.assign(planes_.size(), {});
    raster_planes_.assign(planes_.size(), THTPlane{});
    for (size_t n = 0; n < planes_.size(); ++n) {
      rows_[n].assign(planes_[n], 0);
      raster_planes_[n] = THTPlane{rows_[n].data(), planes_[n], 0, 0, 0};
    }
    raster_ =
        THTRaster{dyes_.data(), raster_planes_.data(), uint16_t(raster_planes_.size()), uint16_t(dyes_.size()), 0, res};
    w_->raster = &raster_;
  }
  void Row() {
    for (auto& r : rows_) std::fill(r.begin(), r.end(), 0);
    SetUpDitherContexts(w_.get(), nullptr);
    DitherRow(w_.get(), nullptr);
  }
  int Dots(size_t plane) const {
    int n = 0;
    for (uint8_t b : rows_[plane]) n += std::popcount(b);
    return n;
  }
  bool Dot(size_t plane, size_t x) const { return rows_[plane][x / 8] & (0x80 >> (x % 8)); }
  const THTDitherContext& Context(int i) const { return w_->ditherContexts[i]; }

  std::unique_ptr<THTWorld> w_;
  std::vector<uint8_t> bayer_;
  std::vector<uint8_t> contone_[6];
  std::vector<THTDye> dyes_;
  std::vector<uint16_t> planes_;
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<THTPlane> raster_planes_;
  THTRaster raster_{};
};

// A constant tone v over the 8 x 8 matrix prints the dots whose threshold
// 4 B + 2 is at most v: (v - 2) / 4 + 1 of 64.
TEST_F(Dither, BayerToneStaircase) {
  const std::pair<int, int> staircase[] = {{0, 0},    {1, 0},    {2, 1},    {5, 1},    {6, 2},    {64, 16}, {127, 32},
                                           {128, 32}, {130, 33}, {192, 48}, {250, 63}, {254, 64}, {255, 64}};
  for (auto [v, dots] : staircase) {
    int total = 0;
    for (int r = 0; r < 8; ++r) {
      MatrixRow(r);
      Dyes({Dye(kHTDyeCHigh, 2, 300, 300)}, 64, uint8_t(v));
      Row();
      total += Dots(0);
      for (size_t x = 0; x < 64; ++x) ASSERT_EQ(Dot(0, x), Threshold(r)[x % 8] <= v) << v << " " << r << " " << x;
    }
    EXPECT_EQ(total, 8 * dots) << "tone " << v;  // eight tiles across
  }
}

TEST_F(Dither, PhaseStartAndPixelPairsPickTheThreshold) {
  // Black is shifted by its phase; the span starts at pixel 8.
  w_->bandTables.kPhase = 3;
  Dyes({Dye(kHTDyeKHigh, 2, 300, 300)}, 32, 100);
  w_->planes[0].dirtyStart = 8, w_->planes[0].dirtyCount = 16;
  Row();
  for (size_t x = 0; x < 16; ++x) EXPECT_EQ(Dot(0, 8 + x), Threshold(0)[(8 + 3 + x) % 8] <= 100) << x;
  EXPECT_EQ(raster_planes_[0].dirtyStart, 1);
  EXPECT_EQ(raster_planes_[0].dirtyCount, 2);

  // The 128-wide matrix, magenta shifted by its phase step: every pixel of
  // a span that ends inside a byte meets its threshold.
  const auto blue = ht_test::BuiltTable(kResBlueNoise);
  ASSERT_EQ(blue.size(), kBlueNoiseSize);
  const uint8_t* row = blue.data() + kMatrixHeader + 128 * 5;
  THTBandTables& bt = w_->bandTables;
  bt.matrixMask = 127, bt.myMatrixRow = row, bt.myPhase = 64;
  std::vector<uint8_t> ramp(301);
  for (size_t x = 0; x < ramp.size(); ++x) ramp[x] = uint8_t(x * 255 / 300);
  Dyes({Dye(kHTDyeMHigh, 2, 300, 300)}, 301, 0);
  contone_[0] = ramp;
  w_->planes[0] = THTPlane{contone_[0].data(), 301, 8, 293, 1};
  Row();
  for (size_t x = 0; x < 293; ++x) EXPECT_EQ(Dot(0, 8 + x), row[(8 + 64 + x) % 128] <= ramp[8 + x]) << x;
  EXPECT_EQ(raster_planes_[0].dirtyCount, 37);
  MatrixRow(0);

  // Two dots across per column: a pixel of 129 prints where the column's
  // threshold is 130, one of 128 does not.
  for (auto [v, expected] : {std::pair{129, true}, {128, false}}) {
    Dyes({Dye(kHTDyeCHigh, 2, 600, 300)}, 16, uint8_t(v));
    Row();
    ASSERT_EQ(Threshold(0)[1], 130);
    EXPECT_EQ(Dot(0, 2), expected);
    EXPECT_EQ(Dot(0, 3), expected);
    EXPECT_FALSE(Dot(0, 6));  // threshold 162
    EXPECT_TRUE(Dot(0, 0));   // threshold 2
  }
}

TEST_F(Dither, MultiLevelOrderedDitherThroughTheLevelTables) {
  std::vector<uint8_t> t1(256), t2(256), t3(256);
  for (int v = 0; v < 256; ++v) t1[v] = uint8_t(v / 4), t2[v] = uint8_t(v / 2), t3[v] = uint8_t(v);
  THTBandTables& bt = w_->bandTables;
  bt.cLevels[0] = t1.data(), bt.cLevels[1] = t2.data(), bt.cLevels[2] = t3.data();
  for (uint16_t levels : {4, 3}) {
    Dyes({Dye(kHTDyeMHigh, levels, 300, 300)}, 8, 200);
    Row();
    for (size_t x = 0; x < 8; ++x) {
      const int m = Threshold(0)[x];
      const int level = levels == 4 ? (m <= 50    ? 3
                                       : m <= 100 ? 2
                                       : m <= 200 ? 1
                                                  : 0)
                                    : (m <= 51    ? 2
                                       : m <= 101 ? 1
                                                  : 0);
      EXPECT_EQ(Dot(0, x), (level & 1) != 0) << levels << " " << x;
      EXPECT_EQ(Dot(1, x), (level & 2) != 0) << levels << " " << x;
    }
  }
  // Dyes wider than tall, and level counts other than 3 and 4, print nothing.
  for (THTDye d : {Dye(kHTDyeMHigh, 4, 600, 300), Dye(kHTDyeMHigh, 5, 300, 300)}) {
    Dyes({d}, 8, 200);
    Row();
    EXPECT_EQ(Dots(0) + Dots(1), 0);
  }
}

TEST_F(Dither, DyesThatAreNeverPrintedHere) {
  Dyes({Dye(kHTDyeKLow, 2, 300, 300), Dye(kHTDyeYLow, 2, 300, 300), Dye(kHTDyeKHigh, 2, 300, 300),
        Dye(kHTDyeCHigh, 2, 300, 300)},
       16, 255);
  w_->blackEnabled = 0;
  Row();
  EXPECT_EQ(Dots(0) + Dots(1) + Dots(2), 0);  // low inks, and black left to the engine
  EXPECT_EQ(Dots(3), 16);
  w_->configuration.productType = kHTZephra;  // prints its own black
  Row();
  EXPECT_EQ(Dots(2), 16);

  // A plane without ink is skipped, and its raster plane still learns the
  // span's start.
  w_->planes[3].dirtyStart = 8, w_->planes[3].dirtyCount = 0;
  Row();
  EXPECT_TRUE(Context(3).skip);
  EXPECT_EQ(Dots(3), 0);
  EXPECT_EQ(raster_planes_[3].dirtyStart, 1);
  EXPECT_EQ(raster_planes_[3].dirtyCount, 0);
}

// A dye at twice the raster's vertical resolution prints two rows: the
// second from the second matrix row, into its second plane, scanning the
// other way.
TEST_F(Dither, TallerDyesRunTwiceIntoTheirSecondRows) {
  Dyes({Dye(kHTDyeKHigh, 2, 600, 600)}, 8, 130, 300);
  ASSERT_EQ(raster_.planeCount, 2);
  Row();
  for (size_t x = 0; x < 8; ++x) {
    EXPECT_EQ(Dot(0, x), Threshold(0)[x] <= 130) << x;
    EXPECT_EQ(Dot(1, x), Threshold(1)[x] <= 130) << x;
  }
  EXPECT_EQ(Context(0).secondPass, 1u);
  EXPECT_EQ(Context(0).forward, 0);

  // With more than two levels both rows keep all their bit planes.
  std::vector<uint8_t> t(256, 255);
  w_->bandTables.kLevels[0] = w_->bandTables.kLevels[1] = w_->bandTables.kLevels[2] = t.data();
  Dyes({Dye(kHTDyeKHigh, 4, 600, 600)}, 8, 9, 300);
  ASSERT_EQ(raster_.planeCount, 4);
  Row();
  for (size_t plane = 0; plane < 4; ++plane) EXPECT_EQ(Dots(plane), 8) << plane;  // level 3 everywhere
}

TEST_F(Dither, RasterPlanesThatCannotHoldTheSpanCutIt) {
  // Too few planes: the dye is left blank.
  Dyes({Dye(kHTDyeCHigh, 4, 300, 300)}, 16, 255);
  planes_.pop_back();
  Raster(300);
  Row();
  EXPECT_TRUE(Context(0).skip);
  EXPECT_EQ(Dots(0), 0);
  // A row one byte short: the span ends with it (the sanitizer watches the
  // write).
  Dyes({Dye(kHTDyeCHigh, 2, 300, 300)}, 24, 255);
  planes_[0] = 2;
  Raster(300);
  Row();
  EXPECT_EQ(Context(0).width, 16);
  EXPECT_EQ(Dots(0), 16);
  EXPECT_EQ(raster_planes_[0].dirtyCount, 2);
}

// The noise offsets are the C run time's rand() & 0xFF, one per diffused
// dye of kinds 0 and 2 to 6 and row, in dye order, skipped dyes included;
// an applied configuration restarts them from seed 1.
TEST_F(Dither, NoiseOffsetsFollowTheRunTimesGenerator) {
  uint32_t state = 1;
  auto rand = [&] { return int((state = state * 214013u + 2531011u) >> 16 & 0x7FFF); };
  std::vector<int16_t> noise(256, 40);
  std::vector<int16_t> errors(6 * 32, 0);
  THTBandTables& bt = w_->bandTables;
  bt.noiseTable = noise.data();
  for (int p = 0; p < 6; ++p) bt.errorPos[p] = errors.data() + 32 * p + 1;
  w_->configuration.algorithm = kHTErrorDiffusion;
  w_->blackEnabled = 0;
  Dyes({Dye(kHTDyeKHigh, 2, 300, 300), Dye(kHTDyeKLow, 2, 300, 300), Dye(kHTDyeCHigh, 2, 300, 300),
        Dye(kHTDyeYHigh, 2, 300, 300)},
       16, 0);
  SeedRandom(1);
  for (int row = 0; row < 3; ++row) {
    Row();
    EXPECT_EQ(Context(0).noiseOffset, rand() & 0xFF);  // black is skipped but draws
    EXPECT_EQ(Context(1).noiseOffset, 0);
    EXPECT_EQ(Context(2).noiseOffset, rand() & 0xFF);
    EXPECT_EQ(Context(3).noiseOffset, rand() & 0xFF);
    EXPECT_EQ(Context(2).forward, (row + 1) % 2);
  }
  w_->configuration.algorithm = kHTSprings;
  Row();
  EXPECT_EQ(Context(2).noiseOffset, 0);
}

TEST_F(Dither, RowCounterWrapsAt65535) {
  Dyes({Dye(kHTDyeCHigh, 2, 300, 300)}, 8, 0);
  w_->work.ditherRowCount = 65533;
  Row();
  EXPECT_EQ(w_->work.ditherRowCount, 65534u);
  EXPECT_EQ(Context(0).forward, 0);
  Row();
  EXPECT_EQ(w_->work.ditherRowCount, 0u);
  Row();
  EXPECT_EQ(Context(0).forward, 1);
}

// Each diffused kind takes its own error and distance rows, and under the
// pair algorithms cyan and magenta (light cyan and light magenta with six
// inks on product 12) learn of each other.
TEST_F(Dither, ErrorRowsAndPartnersByKind) {
  std::vector<int16_t> noise(256, 40), errors(6 * 16);
  std::vector<uint8_t> distances(6 * 16);
  THTBandTables& bt = w_->bandTables;
  bt.noiseTable = noise.data();
  for (int p = 0; p < 6; ++p) bt.errorPos[p] = errors.data() + 16 * p, bt.diffusionPos[p] = distances.data() + 16 * p;
  const int32_t kinds[6] = {kHTDyeKHigh, kHTDyeCHigh, kHTDyeCLow, kHTDyeMHigh, kHTDyeMLow, kHTDyeYHigh};
  const int rows_of[6] = {0, 1, 4, 2, 5, 3};
  std::vector<THTDye> dyes;
  for (int32_t kind : kinds) dyes.push_back(Dye(kind, 2, 300, 300));
  for (auto [algorithm, product, a, b] : {std::tuple{kHTPlaneDependentFED, kHTBrannock, 1, 3},
                                          {kHTSpringsFED, kHTZephra, 2, 4},
                                          {kHTErrorDiffusion, kHTBrannock, -1, -1}}) {
    w_->configuration.algorithm = algorithm;
    w_->configuration.productType = product;
    Dyes(dyes, 8, 0);
    SetUpDitherContexts(w_.get(), nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Context(i).errorRow, bt.errorPos[rows_of[i]]) << i;
      EXPECT_EQ(Context(i).fedRow, bt.diffusionPos[rows_of[i]]) << i;
      EXPECT_EQ(Context(i).minLevel, i == 0 ? 3 : 4);
      const int partner = i == a ? b : i == b ? a : kHTNoPartner;
      EXPECT_EQ(Context(i).partner, partner) << algorithm << " " << i;
      if (partner != kHTNoPartner) {
        EXPECT_EQ(Context(i).partnerFedRow, bt.diffusionPos[rows_of[partner]]);
      }
    }
  }
  // A diffused dye without an error row stays blank.
  bt.errorPos[4] = nullptr;
  SetUpDitherContexts(w_.get(), nullptr);
  EXPECT_TRUE(Context(2).skip);
  EXPECT_FALSE(Context(1).skip);
}

TEST(SelectDitherKernel, FollowsTheTable) {
  struct Case {
    int32_t algorithm, product;
    uint16_t dyes, levels;
    int32_t kind, quality, hi_res4;
    THTDitherKernel kernel;
  };
  const Case cases[] = {
      {kHTBayer, kHTBrannock, 4, 2, kHTDyeCHigh, kHTNormal, 0, MatrixDither1},
      {kHTFDAC, kHTBrannock, 4, 4, kHTDyeCHigh, kHTNormal, 0, MatrixDither2},
      {kHTCluster, kHTBrannock, 4, 2, kHTDyeCHigh, kHTNormal, 0, nullptr},
      {kHTIMED, kHTBrannock, 4, 4, kHTDyeCHigh, kHTNormal, 0, nullptr},
      {kHTErrorDiffusion, kHTBrannock, 4, 2, kHTDyeKHigh, kHTBest, 0, ErrorDiffuse1},
      {kHTErrorDiffusion, kHTBrannock, 4, 8, kHTDyeYHigh, kHTBest, 1, ErrorDiffuseN},
      {kHTSprings, kHTBrannock, 4, 2, kHTDyeYHigh, kHTNormal, 0, MatrixDither1},
      {kHTSprings, kHTZephra, 4, 4, kHTDyeCHigh, kHTNormal, 0, MatrixDither2},
      {kHTSprings, kHTBrannock, 4, 4, kHTDyeYHigh, kHTNormal, 0, MatrixDither2},
      {kHTPlaneDependentFED, kHTBrannock, 4, 2, kHTDyeCHigh, kHTBest, 0, ErrorDiffuse1},
      {kHTPlaneDependentFED, kHTBrannock, 4, 2, kHTDyeKHigh, kHTNormal, 0, ErrorDiffuse1},
      {kHTPlaneDependentFED, kHTBrannock, 4, 4, kHTDyeKHigh, kHTNormal, 0, ErrorDiffuseN},
      {kHTPlaneDependentFED, kHTBrannock, 4, 4, kHTDyeYHigh, kHTNormal, 1, ErrorDiffuseY4},
      {kHTPlaneDependentFED, kHTBrannock, 4, 4, kHTDyeYHigh, kHTNormal, 0, ErrorDiffuseN},
      {kHTPlaneDependentFED, kHTBrannock, 4, 4, kHTDyeCLow, kHTNormal, 0, nullptr},
      {9, kHTBrannock, 4, 2, kHTDyeCHigh, kHTNormal, 0, nullptr},
  };
  for (const Case& t : cases) {
    THTDitherContext c{};
    c.kernel = ErrorDiffuse1;
    SelectDitherKernel(t.algorithm, t.product, t.dyes, t.levels, t.kind, t.quality, &c, t.hi_res4);
    EXPECT_EQ(c.kernel, t.kernel) << t.algorithm << " levels " << t.levels << " kind " << t.kind;
  }
}

}  // namespace
