// Wide geometric lines as the areas the engine fills for the driver.
#include "platform/kgre/widen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kgre/driver.h"
#include "platform/kgre/player.h"

namespace {

using kgre::Point;

// The area's pixels as rows of '#' and '.', from (x0, y0) to (x1, y1).
std::string Picture(const kgre::Path& area, int x0, int y0, int x1, int y1) {
  const std::vector<kgre::Rect> rects = kgre::PathInterior(area, kgre::kFillWinding, nullptr);
  std::string out;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      bool in = false;
      for (const kgre::Rect& r : rects) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      out += in ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

bool Covered(const kgre::Path& area, int x, int y) { return Picture(area, x, y, x + 1, y + 1) == "#\n"; }

kgre::LineAttrs Wide(float width, uint32_t end_cap, uint32_t join = kgre::kJoinRound) {
  kgre::LineAttrs a;
  a.flags = kgre::kLineGeometric;
  a.width = width;
  a.end_cap = end_cap;
  a.join = join;
  return a;
}

kgre::Path Polyline(const std::vector<Point>& points, bool closed = false) {
  return kgre::MakePath({kgre::PolygonFigure(points, closed)});
}

TEST(EngineWidens, OnlyGeometricLinesWiderThanAPixelForDriversThatDoNotDrawThem) {
  struct Case {
    uint32_t flags;
    float width;
    uint32_t caps;
    bool widened;
  } cases[] = {
      {0, 8, kgre::kCapsHalftone, false},                     // cosmetic
      {kgre::kLineGeometric, 1, kgre::kCapsHalftone, false},  // a pixel wide
      {kgre::kLineGeometric, 1.5f, kgre::kCapsHalftone, true},
      {kgre::kLineGeometric, 8, kgre::kCapsHalftone | kgre::kCapsGeometricWide, false},
  };
  for (const Case& c : cases) {
    kgre::LineAttrs a;
    a.flags = c.flags;
    a.width = c.width;
    EXPECT_EQ(kgre::EngineWidens(&a, c.caps), c.widened) << c.flags << " " << c.width << " " << c.caps;
  }
  EXPECT_FALSE(kgre::EngineWidens(nullptr, 0));
}

TEST(WidenPath, EndCapsOfAHorizontalLine) {
  const kgre::Path line = Polyline({{4, 5}, {12, 5}});
  // Butt: the segment's length; square: half the width beyond each end;
  // round: a half disc beyond each end, its corners left out.
  EXPECT_EQ(Picture(kgre::WidenPath(line, Wide(4, kgre::kEndButt)), 0, 2, 16, 8),
            "................\n"
            "....########....\n"
            "....########....\n"
            "....########....\n"
            "....########....\n"
            "................\n");
  EXPECT_EQ(Picture(kgre::WidenPath(line, Wide(4, kgre::kEndSquare)), 0, 2, 16, 8),
            "................\n"
            "..############..\n"
            "..############..\n"
            "..############..\n"
            "..############..\n"
            "................\n");
  const kgre::Path round = kgre::WidenPath(Polyline({{10, 20}, {30, 20}}), Wide(10, kgre::kEndRound));
  EXPECT_TRUE(Covered(round, 6, 20));
  EXPECT_TRUE(Covered(round, 33, 20));
  EXPECT_FALSE(Covered(round, 5, 15));
  EXPECT_FALSE(Covered(round, 34, 24));
  EXPECT_FALSE(Covered(round, 3, 20));
}

TEST(WidenPath, JoinsOfARightAngle) {
  // Right along y = 10, then down x = 20; the outer corner is (24, 6).
  const kgre::Path corner = Polyline({{0, 10}, {20, 10}, {20, 30}});
  struct Case {
    uint32_t join;
    float miter_limit;
    bool corner_pixel;  // (23, 6): only a miter reaches it
    bool bevel_pixel;   // (21, 8): inside the bevel's triangle
  } cases[] = {
      {kgre::kJoinMiter, 10, true, true},
      {kgre::kJoinMiter, 1.2f, false, true},  // a right angle's miter is 1.41
      {kgre::kJoinBevel, 10, false, true},
      {kgre::kJoinRound, 10, false, true},
  };
  for (const Case& c : cases) {
    kgre::LineAttrs a = Wide(8, kgre::kEndButt, c.join);
    a.miter_limit = c.miter_limit;
    const kgre::Path area = kgre::WidenPath(corner, a);
    EXPECT_EQ(Covered(area, 23, 6), c.corner_pixel) << c.join << " " << c.miter_limit;
    EXPECT_EQ(Covered(area, 21, 8), c.bevel_pixel) << c.join << " " << c.miter_limit;
    // Both legs at their full width, nothing on the inner side's far away.
    EXPECT_TRUE(Covered(area, 10, 6) && Covered(area, 10, 13) && Covered(area, 16, 20) && Covered(area, 23, 20));
    EXPECT_FALSE(Covered(area, 10, 15));
  }
}

TEST(WidenPath, AClosedFigureIsAFrameWithoutEnds) {
  const kgre::Path square = Polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true);
  const kgre::Path area = kgre::WidenPath(square, Wide(4, kgre::kEndRound, kgre::kJoinMiter));
  EXPECT_TRUE(Covered(area, 8, 8));    // a mitred corner
  EXPECT_TRUE(Covered(area, 31, 31));  // the closing line's corner too
  EXPECT_TRUE(Covered(area, 20, 9));
  EXPECT_FALSE(Covered(area, 20, 20));  // the frame's inside
  EXPECT_FALSE(Covered(area, 20, 6));
}

TEST(WidenPath, DashesFollowTheStyle) {
  const kgre::Path line = Polyline({{0, 5}, {40, 5}});
  auto row = [&](kgre::LineAttrs a) {
    std::string p = Picture(kgre::WidenPath(line, a), 0, 5, 40, 6);
    return p.substr(0, p.size() - 1);
  };
  const uint32_t dash_gap[] = {10, 5};
  kgre::LineAttrs a = Wide(2, kgre::kEndButt);
  a.style = dash_gap;
  a.style_count = 2;
  EXPECT_EQ(row(a), "##########.....##########.....##########");
  a.flags |= kgre::kLineStartGap;
  EXPECT_EQ(row(a), "..........#####..........#####..........");
  a.flags = kgre::kLineGeometric;
  a.style_state = 12;  // two pixels into the first gap
  EXPECT_EQ(row(a), "...##########.....##########.....#######");
  // An odd count swaps the roles on the repeat.
  const uint32_t odd[] = {4, 2, 6};
  a.style = odd;
  a.style_count = 3;
  a.style_state = 0;
  EXPECT_EQ(row(a), "####..######....##......####..######....");
  // A dash that runs over a corner keeps its join.
  a.style = dash_gap;
  a.style_count = 2;
  a.join = kgre::kJoinMiter;
  const kgre::Path bent = kgre::WidenPath(Polyline({{0, 10}, {6, 10}, {6, 30}}), a);
  EXPECT_TRUE(Covered(bent, 6, 9));
  EXPECT_TRUE(Covered(bent, 6, 13));
  EXPECT_FALSE(Covered(bent, 6, 16));
}

TEST(WidenPath, CurvesAreFlattenedAndLinesWithoutLengthDrawNothing) {
  kgre::Figure f = kgre::PolygonFigure({{0, 0}}, false);
  kgre::PathSegment c;
  c.curve = true;
  c.p[0] = {kgre::ToFix(10), kgre::ToFix(20)};
  c.p[1] = {kgre::ToFix(30), kgre::ToFix(20)};
  c.p[2] = {kgre::ToFix(40), 0};
  f.segments.push_back(c);
  const kgre::Path area = kgre::WidenPath(kgre::MakePath({f}), Wide(4, kgre::kEndButt));
  EXPECT_EQ(area.flags & kgre::kPathBeziers, 0u);
  EXPECT_TRUE(Covered(area, 20, 15));  // the curve's bottom, at y = 15
  EXPECT_FALSE(Covered(area, 20, 5));
  EXPECT_TRUE(kgre::WidenPath(Polyline({{5, 5}, {5, 5}}), Wide(4, kgre::kEndRound)).figures.empty());
}

}  // namespace
