// The paper-format helpers on hand-computed formats.
#include <gtest/gtest.h>

#include <tuple>

#include "propui/paper_format.h"

namespace {

auto Tie(const PAPERFORMAT& f) {
  return std::make_tuple(f.width, f.height, f.minLeft, f.minRight, f.minTop, f.minBottom, f.left, f.right, f.top,
                         f.bottom, f.portraitAngle, f.landscapeAngle);
}

// Letter at 300 dpi, turned by 90 degrees in landscape.
constexpr PAPERFORMAT kLetter{2550, 3300, 75, 75, 12, 150, 75, 75, 75, 150, 0, 90};

TEST(PaperFormat, RotateAndHalveTurnTheMargins) {
  EXPECT_EQ(RotationAngle(1, kLetter), 0);
  EXPECT_EQ(RotationAngle(2, kLetter), 90);
  struct Case {
    void (*op)(PAPERFORMAT*, int32_t);
    int32_t orientation;
    PAPERFORMAT expected;
  } cases[] = {
      // Not turned: top and bottom minima evened out to 150 first.
      {RotatePaperFormat, 1, {3300, 2550, 150, 150, 75, 75, 150, 150, 75, 75, 90, 0}},
      // Turned: left and right evened out (75 already).
      {RotatePaperFormat, 2, {3300, 2550, 12, 150, 75, 75, 12, 150, 75, 75, 90, 0}},
      {HalvePaperFormat, 1, {1650, 2550, 150, 150, 75, 75, 150, 150, 75, 75, 90, 0}},
      {HalvePaperFormat, 2, {3300, 1275, 12, 150, 75, 75, 12, 150, 75, 75, 90, 0}},
  };
  for (const Case& c : cases) {
    PAPERFORMAT f = kLetter;
    c.op(&f, c.orientation);
    EXPECT_EQ(Tie(f), Tie(c.expected)) << "orientation " << c.orientation;
  }
}

TEST(PaperFormat, FitScalesThePageOntoThePaper) {
  PAPERFORMAT f = kLetter;  // printable 2400 x 3075
  const PAPERFORMAT page{1275, 1650, 30, 30, 30, 30, 40, 40, 60, 60, 0, 90};  // printable 1195 x 1530
  // min(3075 * 100 / 1530, 2400 * 100 / 1195) = 200 percent: 600 dpi.
  EXPECT_EQ(FitPaperFormat(&f, page, 300), 600);
  EXPECT_EQ(Tie(f), Tie(PAPERFORMAT{2510, 3180, 60, 60, 60, 60, 80, 80, 120, 120, 0, 90}));

  // A page or a resolution of nothing leaves the paper alone.
  PAPERFORMAT g = kLetter;
  PAPERFORMAT empty = page;
  empty.width = 80;
  EXPECT_EQ(FitPaperFormat(&g, empty, 300), 0);
  EXPECT_EQ(FitPaperFormat(&g, page, 0), 0);
  EXPECT_EQ(Tie(g), Tie(kLetter));
}

TEST(PaperFormat, TileSquareNonSquareAndTurnedGrids) {
  const PAPERFORMAT paper{2400, 3200, 100, 100, 100, 100, 100, 100, 200, 100, 0, 90};
  const PAPERFORMAT page{1200, 1600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 90};
  struct Case {
    uint16_t columns, rows;
    int32_t orientation;
    uint16_t scaled;
    PAPERFORMAT expected;
  } cases[] = {
      // 2 x 2: cell 1100 wide, 1400 high; s = min(262, 275).
      {2, 2, 1, 262, {1048, 1392, 52, 0, 8, 0, 0, 0, 0, 0, 0, 90}},
      // 1 x 2 upright: cell 1100 by 2800; s = min(206, 700).
      {1, 2, 1, 206, {824, 1096, 988, 0, 4, 0, 0, 0, 0, 0, 0, 90}},
      // 1 x 2 on a turned paper becomes 2 x 1: cell 2200 by 1450.
      {1, 2, 2, 362, {1448, 1928, 52, 0, 136, 0, 0, 0, 0, 0, 0, 90}},
  };
  for (const Case& c : cases) {
    PAPERFORMAT f = paper;
    EXPECT_EQ(TilePaperFormat(&f, page, c.columns, c.rows, c.orientation, 300), c.scaled);
    EXPECT_EQ(Tie(f), Tie(c.expected)) << c.columns << "x" << c.rows << " orientation " << c.orientation;
  }
  PAPERFORMAT f = paper;
  EXPECT_EQ(TilePaperFormat(&f, PAPERFORMAT{}, 2, 2, 1, 300), 0);
  EXPECT_EQ(TilePaperFormat(&f, page, 0, 2, 1, 300), 0);
  EXPECT_EQ(Tie(f), Tie(paper));
}

}  // namespace
