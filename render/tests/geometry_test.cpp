// Line and rectangle arithmetic: rounding, clipping, run-slice lines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/line_geometry.h"
#include "render/testing/rl_sinks.h"

namespace {

using rptest::SlicePixels;

// The sign is rounded symmetrically: 7 / 2 gives 4 and -7 / 2 gives -4. The product of 100000 by
// 100000 does not fit 32 bits, so it must be formed in a wider type. A zero divisor yields the
// largest magnitude with the sign of the first factor.
TEST(Geometry, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int32_t a, b, c, want;
  };
  for (const Case& k : {Case{7, 1, 2, 4}, Case{-7, 1, 2, -4}, Case{7, 1, -2, -4}, Case{5, 1, 3, 2},
                        Case{4, 1, 3, 1}, Case{-10, 600, 72, -83}, Case{100000, 100000, 100000, 100000},
                        Case{3, 5, 0, 0x7FFFFFFF}, Case{-3, 5, 0, static_cast<int32_t>(0x80000001u)}}) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c);
    EXPECT_EQ(MulDivRound(k.a, k.b, k.c), k.want);
  }
  EXPECT_EQ(MulDiv16(-10, 600, 72), -83);
  EXPECT_EQ(MulDiv16(10, 600, 72), 83);
  EXPECT_EQ(MulDiv16(1, 3, 2), 2);
  EXPECT_EQ(MulDiv16(5, 5, 0), 0x7FFF);
  EXPECT_EQ(MulDiv16(-5, 5, 0), -0x7FFF);
}

// The box excludes its right and bottom edges, and a line excludes its end point. A clipped start
// must therefore be a pixel inside, at most 99, while a clipped end may be 100. The line from
// (0,0) to (200,100) is cut at x = 100, where half the slope gives y = 50.
TEST(Geometry, ClipLineTakesEachEndAsExclusive) {
  const CVRECT box{0, 0, 100, 100};
  struct Case {
    int16_t x0, y0, x1, y1;
    int out;
    int16_t cx0, cy0, cx1, cy1;
  };
  for (const Case& k : {
           Case{10, 5, 10, 499, 0, 10, 5, 10, 100},     // down: the end may sit on the bottom edge
           Case{10, 499, 10, 5, 0, 10, 99, 10, 5},      // up: the start is the last row
           Case{-50, 50, 50, 50, 0, 0, 50, 50, 50},
           Case{50, 50, 150, 50, 0, 50, 50, 100, 50},
           Case{150, 50, 50, 50, 0, 99, 50, 50, 50},
           Case{0, 0, 200, 100, 0, 0, 0, 100, 50},
           Case{100, 0, 100, 50, 1, 0, 0, 0, 0},        // a vertical line on the right edge is outside
           Case{-5, -5, -1, -1, 1, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(testing::Message() << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1);
    int16_t x0 = k.x0, y0 = k.y0, x1 = k.x1, y1 = k.y1;
    ASSERT_EQ(ClipLine(&x0, &y0, &x1, &y1, box) != 0, k.out != 0);
    // A nonzero result means nothing of the line is inside, and the coordinates are then not
    // compared.
    if (k.out) continue;
    EXPECT_EQ(x0, k.cx0);
    EXPECT_EQ(y0, k.cy0);
    EXPECT_EQ(x1, k.cx1);
    EXPECT_EQ(y1, k.cy1);
  }
}

// Lines of every octant and slope, each checked as the plotter walks it.
TEST(Geometry, SliceLinesWalkFromStartToEnd) {
  // Offsets from the start (20,30): axis-parallel, diagonal, and slopes just beside both, where
  // run lengths are at their extremes.
  const int ends[][2] = {{10, 0}, {10, 3}, {10, 5}, {10, 8}, {10, 10}, {8, 10}, {3, 10}, {0, 10},
                         {-3, 10}, {-10, 7}, {-10, 0}, {-10, -4}, {-6, -10}, {0, -10}, {4, -10}, {10, -9},
                         {37, 11}, {11, 37}, {-29, 13}, {100, 1}, {1, 100}, {7, 6}, {6, 7}, {2, 1}, {1, 2}};
  for (const auto& e : ends)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << (reverse ? " reversed" : ""));
      const int16_t x0 = 20, y0 = 30, x1 = static_cast<int16_t>(20 + e[0]), y1 = static_cast<int16_t>(30 + e[1]);
      SliceLine l;
      SetupSliceLine(x0, y0, x1, y1, reverse, &l);
      const auto px = SlicePixels(l);
      // One pixel is drawn for each step along the longer axis and the end is left out, so (10,3)
      // gives 10 pixels, not 11.
      const int major = std::max(std::abs(e[0]), std::abs(e[1]));
      ASSERT_EQ(static_cast<int>(px.size()), major);
      // Set up from its left end, unless reversed (then from the caller's
      // first point); one step past the last pixel is the other end.
      const bool from_first = x1 >= x0 || reverse;
      // Without reverse, a line to the left is walked from its other end: offset (-3,10) starts at
      // (17,40) and runs towards (20,30). A vertical line has x1 equal to x0 and keeps the
      // caller's order, even when it goes up.
      const int sx = from_first ? x0 : x1, sy = from_first ? y0 : y1;
      const int ex = from_first ? x1 : x0, ey = from_first ? y1 : y0;
      EXPECT_EQ(px.front(), std::make_pair(sx, sy));
      const auto& lastp = px.back();
      EXPECT_LE(std::max(std::abs(ex - lastp.first), std::abs(ey - lastp.second)), 1);
      for (size_t i = 1; i < px.size(); ++i) {
        const int dx = px[i].first - px[i - 1].first, dy = px[i].second - px[i - 1].second;
        ASSERT_LE(std::max(std::abs(dx), std::abs(dy)), 1) << i;  // 8-connected
        ASSERT_FALSE(dx == 0 && dy == 0) << i;
      }
      // Full slices differ from the whole run by at most one pixel.
      int e_term = l.errorStart;
      // The sign of the error term picks each middle run: wholeRun when negative, one pixel more
      // otherwise. The addend for that same sign then updates the term, so the run must be chosen
      // first.
      for (int s = 0; s < l.slices; ++s) {
        const int run = e_term < 0 ? l.wholeRun : l.wholeRun + 1;
        e_term += e_term < 0 ? l.errorAddNegative : l.errorAddNonNegative;
        EXPECT_LE(std::abs(run - l.wholeRun), 1);
      }
      if (l.wholeRun > 0) {
        EXPECT_LE(std::abs(l.firstRun - l.lastRun), 1);
      }
      // The step code holds the four steps.
      EXPECT_EQ(l.stepCode, (l.runStepX + 1) << 6 | (l.runStepY + 1) << 4 | (l.adjustX + 1) << 2 | (l.adjustY + 1));
    }
}

TEST(Geometry, CutSliceLinesJoinWithoutGapOrOverlap) {
  const int ends[][4] = {{5, 3, 300, 250}, {5, 250, 300, 3}, {200, 7, 3, 240}, {0, 0, 37, 249},
                         {10, 10, 400, 120}, {3, 99, 4, 101}, {50, 20, 60, 230}};
  for (const auto& e : ends)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << " " << e[2] << "," << e[3]);
      SliceLine l;
      SetupSliceLine(static_cast<int16_t>(e[0]), static_cast<int16_t>(e[1]), static_cast<int16_t>(e[2]),
                     static_cast<int16_t>(e[3]), reverse, &l);
      const auto whole = SlicePixels(l);
      std::vector<std::pair<int, int>> joined;
      // ClipSliceLine advances the remainder in place, so it works on a copy; l keeps the original
      // end for the check of the last piece.
      SliceLine rest = l;
      // These lines touch at most six bands of 50 rows. The limit only keeps a cut that never
      // reports its last piece from looping for ever.
      for (int guard = 0; guard < 50; ++guard) {
        int16_t fx, fy;
        SliceFirstPixel(rest, &fx, &fy);
        // The band is taken from the first pixel still to be drawn, so row 99 gives rows 50 to 99.
        // This serves lines going up as well as down, and means that each piece must hold at least
        // one pixel.
        const int16_t first = static_cast<int16_t>(fy / 50 * 50), last = static_cast<int16_t>(first + 49);
        SliceLine piece;
        const int more = ClipSliceLine(first, last, &rest, &piece);
        const auto px = SlicePixels(piece);
        ASSERT_FALSE(px.empty());
        for (const auto& p : px) {
          ASSERT_GE(p.second, first);
          ASSERT_LE(p.second, last);
        }
        // The piece ends where the rest begins.
        EXPECT_EQ(piece.x1, more ? rest.x0 : l.x1);
        EXPECT_EQ(piece.y1, more ? rest.y0 : l.y1);
        joined.insert(joined.end(), px.begin(), px.end());
        if (!more) break;
      }
      // Comparing the ordered pixels with the uncut line catches a pixel lost or drawn twice at a
      // cut, and also an error term that was not carried over correctly.
      EXPECT_EQ(joined, whole);
    }
}

TEST(Geometry, AxisRectangles) {
  CVRECT b;
  // The outline has five points, the last repeating the first. Here the first side is vertical;
  // the next outline begins with a horizontal one, at the bottom right corner, so the bounds have
  // to be sorted and not copied from the first points.
  const CVPOINT tall[5] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}};
  EXPECT_TRUE(IsAxisRectangle(tall, &b));
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.bottom, 10);
  EXPECT_EQ(b.right, 20);
  const CVPOINT wide[5] = {{20, 10}, {0, 10}, {0, 0}, {20, 0}, {20, 10}};
  EXPECT_TRUE(IsAxisRectangle(wide, &b));
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  // A single corner one row off makes two sides slanted or uneven, enough to refuse the outline.
  const CVPOINT skew[5] = {{0, 0}, {0, 10}, {20, 11}, {20, 0}, {0, 0}};
  EXPECT_FALSE(IsAxisRectangle(skew, &b));
}

}  // namespace
