// Black-plane processing on small rasters: groups are held back by one,
// and only the interior of solid black gets its checkerboard dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/kf_black.h"

namespace {

// A four-ink group: black (at `scale` times the colour width), cyan,
// magenta, yellow, each one row of one bit per pixel.
class Group {
 public:
  explicit Group(uint16_t colour_bytes, uint16_t scale = 1)
      : bytes_{uint16_t(colour_bytes * scale), colour_bytes, colour_bytes, colour_bytes} {
    for (int p = 0; p < 4; ++p) rows_[p].assign(bytes_[p], 0);
    dyes_[0] = {0, 2, uint16_t(300 * scale), 300, {}};
    dyes_[1] = {2, 2, 300, 300, {}};
    dyes_[2] = {4, 2, 300, 300, {}};
    dyes_[3] = {6, 2, 300, 300, {}};
    Sync();
  }
  THTRaster* raster() {
    Sync();
    return &raster_;
  }
  const THTDye* dyes() const { return dyes_; }
  std::vector<uint8_t>& row(int plane) { return rows_[plane]; }
  uint16_t dirtyCount(int plane) const { return planes_[plane].dirtyCount; }

 private:
  void Sync() {
    for (int p = 0; p < 4; ++p) {
      const bool ink = std::any_of(rows_[p].begin(), rows_[p].end(), [](uint8_t v) { return v != 0; });
      planes_[p] = THTPlane{rows_[p].data(), bytes_[p], 0, uint16_t(ink ? bytes_[p] : 0), 1};
    }
    raster_ = THTRaster{dyes_, planes_, 4, 4, 0, 300};
  }
  uint16_t bytes_[4];
  std::vector<uint8_t> rows_[4];
  THTDye dyes_[4];
  THTPlane planes_[4];
  THTRaster raster_{};
};

class KF : public ::testing::Test {
 protected:
  void Init(int32_t kind, int32_t mode, uint16_t colour_bytes, uint16_t scale = 1) {
    Group shape(colour_bytes, scale);
    const uint32_t size = KFGetBuffSize(kind, colour_bytes * scale, colour_bytes);
    work.assign(size, 0xCD);
    ASSERT_EQ(KFInit(work.data(), kind, mode, shape.dyes(), colour_bytes * scale, colour_bytes, nullptr), 0);
  }
  std::vector<uint8_t> work;
};

TEST_F(KF, OneGroupIsHeldAndFlushedUnchanged) {
  Init(0, 0, 4);
  Group in(4), out(4);
  in.row(0) = {0xFF, 0xFF, 0xFF, 0xFF};
  in.row(2) = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(KFProcessRaster(work.data(), in.raster(), out.raster(), nullptr), 0);
  EXPECT_EQ(KFFlush(work.data(), out.raster(), nullptr), 1);
  EXPECT_EQ(out.row(0), in.row(0));
  EXPECT_EQ(out.row(2), in.row(2));
  EXPECT_EQ(out.row(1), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(KFFlush(work.data(), out.raster(), nullptr), 0);
}

TEST_F(KF, RefusesUnknownKinds) {
  Group shape(4);
  std::vector<uint8_t> block(KFGetBuffSize(0, 4, 4));
  EXPECT_EQ(KFInit(block.data(), 4, 0, shape.dyes(), 4, 4, nullptr), kKFErrKind);
  EXPECT_EQ(KFInit(block.data(), -1, 0, shape.dyes(), 4, 4, nullptr), kKFErrKind);
  EXPECT_EQ(KFInit(block.data(), 0, 3, shape.dyes(), 4, 4, nullptr), kKFErrKind);
  EXPECT_EQ(KFInit(nullptr, 0, 0, shape.dyes(), 4, 4, nullptr), -4);
  EXPECT_EQ(KFInit(block.data(), 0, 0, nullptr, 4, 4, nullptr), -4);
  EXPECT_EQ(KFSaveState(block.data(), 0), -5);
  EXPECT_EQ(KFRestoreState(block.data(), 0), -5);
}

// A 3 x 3 black square after `lead` blank rows, its centre at `column`:
// one dot in the centre when the row's toggle and the column agree (cyan on
// even toggles at the second, fourth ... pixel; magenta on odd toggles at
// the first, third ...), none otherwise.
struct SquareCase {
  int lead;
  int column;
  int cyan_dots, magenta_dots;
};

class KFSquare : public KF, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(KFSquare, AddsOneDotUnderTheCentreWhenTheCheckerboardAgrees) {
  const SquareCase c = GetParam();
  Init(0, 0, 4);
  std::vector<Group> rows;
  for (int i = 0; i < c.lead; ++i) rows.emplace_back(4);
  for (int i = 0; i < 3; ++i) {
    rows.emplace_back(4);
    for (int x = c.column - 1; x <= c.column + 1; ++x) rows.back().row(0)[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  rows.emplace_back(4);
  int cyan = 0, magenta = 0, handed = 0;
  auto count = [&](Group& g) {
    ++handed;
    for (uint8_t v : g.row(1)) cyan += __builtin_popcount(v);
    for (uint8_t v : g.row(2)) magenta += __builtin_popcount(v);
    if (g.dirtyCount(1) || g.dirtyCount(2)) {
      // The dot sits under the centre only.
      const int x = c.column;
      const int plane = g.dirtyCount(1) ? 1 : 2;
      EXPECT_EQ(g.row(plane)[size_t(x / 8)], uint8_t(0x80 >> (x % 8)));
    }
  };
  for (Group& g : rows) {
    Group out(4);
    if (KFProcessRaster(work.data(), g.raster(), out.raster(), nullptr) == 1) count(out);
  }
  Group last(4);
  ASSERT_EQ(KFFlush(work.data(), last.raster(), nullptr), 1);
  count(last);
  EXPECT_EQ(handed, int(rows.size()));
  EXPECT_EQ(cyan, c.cyan_dots);
  EXPECT_EQ(magenta, c.magenta_dots);
}

INSTANTIATE_TEST_SUITE_P(Toggles, KFSquare,
                         ::testing::Values(SquareCase{1, 9, 1, 0},    // even toggle, second pixel of a pair
                                           SquareCase{1, 10, 0, 0},   // even toggle, first pixel
                                           SquareCase{0, 10, 0, 1},   // odd toggle, first pixel
                                           SquareCase{0, 9, 0, 0}));  // odd toggle, second pixel

// Black twice as wide as colour: a mask pixel is black only where both
// black pixels of its pair are.
struct PairCase {
  uint8_t black_byte;
  int dots;
};

class KFPairs : public KF, public ::testing::WithParamInterface<PairCase> {};

TEST_P(KFPairs, MaskNeedsBothPixelsOfAPair) {
  Init(0, 1, 4, 2);
  int dots = 0;
  for (int i = 0; i < 4; ++i) {
    Group g(4, 2);
    if (i < 3) g.row(0) = std::vector<uint8_t>(8, GetParam().black_byte);
    Group out(4, 2);
    if (KFProcessRaster(work.data(), g.raster(), out.raster(), nullptr) == 1)
      for (int p = 1; p < 3; ++p)
        for (uint8_t v : out.row(p)) dots += __builtin_popcount(v);
  }
  EXPECT_EQ(dots, GetParam().dots);
}

// Three solid rows of 32 colour pixels: the middle row is finished on an
// odd toggle, so magenta gets every first pixel of a pair inside (not the
// outer columns): 15 dots.
INSTANTIATE_TEST_SUITE_P(Pairs, KFPairs, ::testing::Values(PairCase{0xFF, 15}, PairCase{0xAA, 0}, PairCase{0xCC, 0}));

// The work memory grows with the rows it holds: three mask rows of the
// colour row length and two rasters of the kind's planes, each length plus
// 7 lowered to a multiple of 4.
TEST(KFSize, RowsOfEachKind) {
  struct Case {
    int32_t kind;
    uint32_t per_black, per_colour;  // bytes per 4 more bytes of each row
  } const kCases[] = {
      {0, 2 * 4, (3 + 2 * 3) * 4},
      {1, 2 * 2 * 4, (3 + 2 * 3) * 4},
      {2, 2 * 2 * 4, (3 + 2 * 6) * 4},
      {3, 2 * 2 * 4, (3 + 2 * 9) * 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    const uint32_t base = KFGetBuffSize(c.kind, 100, 50);
    EXPECT_EQ(KFGetBuffSize(c.kind, 104, 50) - base, c.per_black);
    EXPECT_EQ(KFGetBuffSize(c.kind, 100, 54) - base, c.per_colour);
    // 97 to 100 bytes take the room of 104: (n + 7) lowered to 4.
    EXPECT_EQ(KFGetBuffSize(c.kind, 97, 50), base);
    EXPECT_EQ(KFGetBuffSize(c.kind, 96, 50), base - c.per_black);
  }
  // Any other kind has no rasters.
  EXPECT_EQ(KFGetBuffSize(7, 104, 54) - KFGetBuffSize(7, 100, 50), 3u * 4);
}

// Black at twice the colour resolution both ways (kind 1, mode 2): each
// colour row has two black rows, and a colour pixel counts as black only
// where all four black pixels over it are set.
class KFDouble : public KF {
 protected:
  static constexpr uint16_t kColour = 4;  // bytes of a colour row
  struct Rows {
    std::vector<uint8_t> row[5];  // two black rows, cyan, magenta, yellow
    THTPlane planes[5];
    THTRaster raster{};
    THTRaster* get(THTDye* dyes) {
      for (int p = 0; p < 5; ++p) {
        row[p].resize(p < 2 ? 2 * kColour : kColour);
        const bool ink = std::any_of(row[p].begin(), row[p].end(), [](uint8_t v) { return v != 0; });
        planes[p] = THTPlane{row[p].data(), uint16_t(row[p].size()), 0, uint16_t(ink ? row[p].size() : 0), 1};
      }
      raster = THTRaster{dyes, planes, 5, 4, 0, 300};
      return &raster;
    }
  };
  void SetUp() override {
    work.assign(KFGetBuffSize(1, 2 * kColour, kColour), 0xCD);
    ASSERT_EQ(KFInit(work.data(), 1, 2, dyes, 2 * kColour, kColour, nullptr), 0);
  }
  // Three colour rows whose black rows are `top` and `bottom` (every black
  // byte), then a blank one: the dots added under the middle row.
  int Dots(uint8_t top, uint8_t bottom) {
    int dots = 0;
    for (int i = 0; i < 4; ++i) {
      Rows in, out;
      if (i < 3) in.row[0].assign(2 * kColour, top), in.row[1].assign(2 * kColour, bottom);
      if (KFProcessRaster(work.data(), in.get(dyes), out.get(dyes), nullptr) == 1)
        for (int p = 2; p < 4; ++p)
          for (uint8_t v : out.row[p]) dots += __builtin_popcount(v);
    }
    return dots;
  }
  THTDye dyes[4] = {{0, 2, 600, 600, {}}, {2, 2, 300, 300, {}}, {4, 2, 300, 300, {}}, {6, 2, 300, 300, {}}};
};

TEST_F(KFDouble, AColourPixelIsBlackOnlyUnderFourBlackPixels) {
  // The middle row is finished on an odd toggle: magenta at every first
  // pixel of a pair inside the 32 solid pixels, not the outer columns.
  EXPECT_EQ(Dots(0xFF, 0xFF), 15);
  EXPECT_EQ(Dots(0xFF, 0x00), 0) << "the lower black row is white";
  EXPECT_EQ(Dots(0xFF, 0xAA), 0) << "one pixel of each pair is white";
  EXPECT_EQ(Dots(0xCC, 0xFF), 0);
}

}  // namespace
