// RBOutput and RBPixel, seen through recording sinks and in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>

#include "render/fill_polygon.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"
#include "render/testing/rl_sinks.h"

namespace {

using namespace rptest;
using Pixels = std::set<std::pair<int, int>>;

// A zeroed pen apart from style and colour; both colour fields get the same value, so the result
// does not depend on which one is read.
RBPHYSPEN Pen(uint32_t style = 0, uint32_t colour = 0x0000FF) {
  RBPHYSPEN p{};
  p.style = style;
  p.colour = p.colour30 = colour;
  return p;
}

RBPHYSBRUSH SolidBrush(uint32_t colour) {
  RBPHYSBRUSH b{};
  b.colour = colour;
  return b;
}

// Rop2 13 is the copy pen and bkMode 2 is opaque. Each colour is stored in both of its fields, and
// the expected SetColors lines below are built from these values.
DRAWMODE Mode(int16_t rop2 = 13) {
  DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = 2;
  m.bkColor = m.LbkColor = 0xFFFFFF;
  m.TextColor = m.LTextColor = 0x112233;
  return m;
}

// Open puts logging sinks behind a real page recorder. A call then leaves text lines in log_, each
// led by its band number, and its sliced lines in slices_ with their band.
class Output : public RenderTest {
 protected:
  // A layer of bands of 100 rows, 800 columns, recorded into sinks that log.
  void Open(uint16_t bands = 5, uint16_t band_height = 100, uint16_t last = 100, bool rotated = false) {
    layer_ = Layer(bands, band_height, last);
    if (rotated) {
      layer_.rotated = 1;
      // Turning swaps the sides: the old length becomes the width, and the 800 columns become the
      // length.
      layer_.pageWidth = static_cast<int16_t>(layer_.pageLength);
      layer_.pageLength = 800;
    }
    ASSERT_EQ(RBOpenPage(&device_, &layer_, kRenderMono, nullptr, &dc), 0);
    // The sinks are attached to the recorder, so the page has to be open first.
    RecordInto(device_.recorder, &log_, &slices_);
  }
  void TearDown() override {
    // A test may have closed its page itself, so the recorder is checked before closing, and this
    // happens before the base fixture is taken down.
    if (device_.recorder) RBClosePage(&device_, &dc);
    RenderTest::TearDown();
  }
  // Takes the points by value, so a test that wants to see whether its own array is changed must
  // call RBOutput itself. The count passed is that of points; tests with several polygons also
  // call RBOutput directly, since there it is the number of polygons.
  uint16_t Out(uint16_t style, std::vector<CVPOINT> pts, const RBPHYSPEN* pen, RBPHYSBRUSH* brush,
               const DRAWMODE* mode, const CVRECT* clip = nullptr, const void* counts = nullptr) {
    return RBOutput(&device_, &dc, style, static_cast<uint16_t>(pts.size()), pts.data(), pen, brush, mode, clip,
                    nullptr, counts, 0);
  }
  std::vector<std::string> Only(const std::string& op) const {
    std::vector<std::string> out;
    // The space before the name skips the band number, so "LineTo" finds "0 LineTo ..." in
    // whichever band it was logged.
    for (const std::string& l : log_)
      if (l.find(" " + op) != std::string::npos) out.push_back(l);
    return out;
  }

  PAGESTUFFtag layer_{};
  RBDEVICE device_{};
  std::vector<std::string> log_;
  std::vector<std::pair<uint16_t, SliceLine>> slices_;
};

TEST_F(Output, StylesNotServedAnswerNotHandled) {
  Open();
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen();
  EXPECT_EQ(Out(7, {{0, 0}, {10, 10}}, &pen, nullptr, &m), 0xFFFF);
  // 17 lies just past the last binary raster operation, 16.
  DRAWMODE bad = Mode(17);
  EXPECT_EQ(Out(18, {{0, 0}, {10, 10}}, &pen, nullptr, &bad), 0xFFFF);
  EXPECT_EQ(Out(80, {}, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(Out(81, {}, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(log_.empty());
  // An error already in the context makes a call that would otherwise draw answer 0, which differs
  // from the 0xFFFF of a style left to the engine.
  dc.lastError = kRPErrNoMemory;
  EXPECT_EQ(Out(18, {{0, 0}, {10, 10}}, &pen, nullptr, &m), 0);
}

// Memory that cannot be had while recording fails the call and the job,
// as exhausted pipeline memory does; nothing leaves the library.
TEST_F(Output, MemoryThatCannotBeHadFailsTheCallAndTheJob) {
  Open();
  // Replaced after the page is open, so the exception comes from inside the drawing call, when it
  // asks for a band's sink.
  device_.recorder->makeSink = [](PageRecorder&, uint16_t) -> BandSink* { throw std::bad_alloc(); };
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  // Starts at 1 so that the 0 checked below can only come from the call.
  uint16_t drawn = 1;
  EXPECT_NO_THROW(drawn = Out(6, {{10, 90}, {30, 120}}, nullptr, &brush, &m));
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(dc.lastError, kRPErrNoMemory);
}

TEST_F(Output, RectanglesFillBandByBandAndOutlineWithThePen) {
  Open();
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  // The right and bottom edges are exclusive: rows 90..119 are cut at row 100 into 90..99 for band
  // 0 and 100..119 for band 1. The logged rows stay page rows, and each band sets its own colours
  // and brush.
  EXPECT_EQ(Out(6, {{10, 90}, {30, 120}}, nullptr, &brush, &m), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "0 SetColors 2 0x112233 0xFFFFFF", "0 SetRopBrush 0xF0 0xFF00FF00", "0 FillRect 90 10 100 30",
                      "1 SetColors 2 0x112233 0xFFFFFF", "1 SetRopBrush 0xF0 0xFF00FF00", "1 FillRect 100 10 120 30"}));
  // A five-point polygon tracing a rectangle draws as the rectangle does.
  const std::vector<std::string> rect = log_;
  log_.clear();
  EXPECT_EQ(Out(20, {{10, 90}, {10, 120}, {30, 120}, {30, 90}, {10, 90}}, nullptr, &brush, &m), 1);
  EXPECT_EQ(log_, rect);
  // With a pen the outline follows, through the last row and column.
  log_.clear();
  const RBPHYSPEN pen = Pen(0, 0x0000FF);
  EXPECT_EQ(Out(6, {{10, 10}, {30, 20}}, &pen, &brush, &m), 1);
  // The box is 20 wide and 10 high. Two sides of 20 and two of 10 make 60, less the 4 corners
  // counted twice: 56 pixels.
  EXPECT_EQ(CoveredPixels(Only("LineTo")).size(), 2u * 20 + 2u * 10 - 4);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "0 SetColors 2 0x0000FF 0xFFFFFF"), log_.end());
  // A pen of the null style (5) draws no outline; dash-dot-dot (4) does.
  for (const uint32_t style : {5u, 4u}) {
    log_.clear();
    const RBPHYSPEN styled = Pen(style, 0x0000FF);
    EXPECT_EQ(Out(6, {{10, 10}, {30, 20}}, &styled, &brush, &m), 1);
    EXPECT_EQ(Only("FillRect").size(), 1u) << "pen style " << style;
    EXPECT_EQ(log_.size() > 3, style == 4) << "pen style " << style << ": the fill alone is three calls";
  }
}

// The edge table holds chains of 30 bytes below 64 KB: a polygon of 2,182
// chains is filled, one of 2,184 is left to the engine.
TEST_F(Output, APolygonFillsWhileItsEdgeChainsFitTheTable) {
  Open();
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  // The comb has 2 * teeth + 2 chains, so 1090 teeth give 2,182 and 1091 give 2,184. An odd count
  // between them cannot be made with this shape.
  for (const auto& [teeth, handled] : {std::pair{1090, true}, std::pair{1091, false}}) {
    // A comb of teeth along the top and a straight bottom edge: two chains
    // a tooth and two for the sides.
    std::vector<CVPOINT> pts;
    // A tooth runs from row 0 down to row 40 and back to row 0 at the next tooth's start, and each
    // change of direction begins a new chain.
    for (int16_t i = 0; i < teeth; ++i) pts.push_back({int16_t(i * 2), 0}), pts.push_back({int16_t(i * 2 + 1), 40});
    pts.push_back({int16_t(teeth * 2), 0});
    pts.push_back({int16_t(teeth * 2), 80});
    // The level bottom edge adds no chain; the two sides down to row 80 are the + 2 in the count.
    pts.push_back({0, 80});
    pts.push_back({0, 0});
    ASSERT_EQ(CountEdgeChains(pts.data(), uint16_t(pts.size())), uint32_t(2 * teeth + 2)) << teeth << " teeth";
    EXPECT_EQ(Out(20, pts, nullptr, &brush, &m), handled ? 1 : 0xFFFF) << teeth << " teeth";
  }
}

// A polygon of up to 32,767 points is filled; one more is left to the
// engine. Here a triangle whose base runs through every column.
TEST_F(Output, APolygonOfUpTo32767PointsIsFilled) {
  Open();
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  for (const auto& [points, handled] : {std::pair{0x7FFF, true}, std::pair{0x8000, false}}) {
    std::vector<CVPOINT> pts{{0, 0}};
    // The + 1 keeps room for the closing point, so the polygon has exactly the wanted number. The
    // base points share row 80, which keeps the edge chains few and leaves the point count to
    // decide. x ends at 32765 at most as the last value pushed, within 16 bits.
    for (int16_t x = 0; pts.size() + 1 < size_t(points); ++x) pts.push_back({x, 80});
    pts.push_back({0, 0});
    EXPECT_EQ(Out(20, pts, nullptr, &brush, &m), handled ? 1 : 0xFFFF) << points << " points";
  }
}

TEST_F(Output, BlackWhiteAndNoOpFillWithTheRasterOperationAlone) {
  Open();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  const RBPHYSPEN pen = Pen();
  // Raster operations 1, 11 and 16 give black, the unchanged destination and white. None depends
  // on the brush, so the expected brush colour is 0 instead of the green one passed in.
  for (auto [rop2, rop3] : {std::pair<int16_t, const char*>{1, "0x00"}, {11, "0xAA"}, {16, "0xFF"}}) {
    SCOPED_TRACE(rop2);
    log_.clear();
    const DRAWMODE m = Mode(rop2);
    EXPECT_EQ(Out(6, {{10, 10}, {30, 20}}, &pen, &brush, &m), 1);
    // Comparing the whole log also shows that the pen given draws no outline.
    EXPECT_EQ(log_, (std::vector<std::string>{"0 SetColors 2 0x112233 0xFFFFFF",
                                              std::string("0 SetRopBrush ") + rop3 + " 0x0",
                                              "0 FillRect 10 10 20 30"}));
    log_.clear();
    // A triangle takes the polygon path, which fills by spans instead of FillRect, and the same
    // rules have to hold there.
    EXPECT_EQ(Out(22, {{10, 10}, {40, 15}, {10, 20}, {10, 10}}, &pen, &brush, &m), 1);
    EXPECT_FALSE(Only("AddSpan").empty());
    EXPECT_TRUE(Only("LineTo").empty());
    EXPECT_EQ(Only("SetRopBrush").front(), std::string("0 SetRopBrush ") + rop3 + " 0x0");
  }
}

TEST_F(Output, ScanlinesSkipReversedSpansAndClip) {
  Open();
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x123456);
  const CVRECT clip{0, 0, 50, 500};
  // In style 4 the first point's y is the row, 150, and the others are pairs of start and end
  // columns. {30, 25} is reversed and dropped, {40, 80} is cut to the clip's right edge at 50, and
  // {60, 70} lies beyond it.
  EXPECT_EQ(Out(4, {{0, 150}, {10, 20}, {30, 25}, {40, 80}, {60, 70}}, nullptr, &brush, &m, &clip), 1);
  EXPECT_EQ(Only("AddSpan"), (std::vector<std::string>{"1 AddSpan 150 10 20", "1 AddSpan 150 40 50"}));
  // Without brush and pen, a copy-pen scanline draws nothing.
  log_.clear();
  EXPECT_EQ(Out(4, {{0, 150}, {10, 20}}, nullptr, nullptr, &m), 1);
  EXPECT_TRUE(log_.empty());
  // With a pen and no brush, spans become lines.
  const RBPHYSPEN pen = Pen();
  EXPECT_EQ(Out(4, {{0, 150}, {10, 20}}, &pen, nullptr, &m), 1);
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"1 LineTo 10 150 20 150"}));
}

TEST_F(Output, AVerticalLineCrossesFiveBandsAsFiveLines) {
  Open();
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen();
  EXPECT_EQ(Out(18, {{10, 5}, {10, 499}}, &pen, nullptr, &m), 1);
  // The end of a line is exclusive, so a piece ending at row 100 and the next one starting there
  // share no pixel.
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"0 LineTo 10 5 10 100", "1 LineTo 10 100 10 200",
                                                      "2 LineTo 10 200 10 300", "3 LineTo 10 300 10 400",
                                                      "4 LineTo 10 400 10 499"}));
  // And the whole page's store holds one line per band list.
  Pixels covered = CoveredPixels(Only("LineTo"));
  // Rows 5..498 make 499 - 5 = 494 pixels; a row doubled or lost at a band edge would show as a
  // different line list or count.
  EXPECT_EQ(covered.size(), 494u);
}

TEST_F(Output, DiagonalsAreCutIntoSlicePiecesPerBand) {
  Open();
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen();
  // Rows 20 to 260 touch bands 0, 1 and 2, hence three pieces.
  EXPECT_EQ(Out(18, {{5, 20}, {300, 260}}, &pen, nullptr, &m), 1);
  ASSERT_EQ(slices_.size(), 3u);
  SliceLine whole;
  SetupSliceLine(5, 20, 300, 260, false, &whole);
  std::vector<std::pair<int, int>> joined;
  for (const auto& [band, piece] : slices_) {
    for (const auto& p : SlicePixels(piece)) {
      // Pieces carry page rows, so dividing by the band height of 100 gives the band a pixel
      // belongs to.
      EXPECT_EQ(p.second / 100, band);
      joined.push_back(p);
    }
  }
  // Comparing the ordered lists, not sets, catches pixels that are missing, repeated or shifted
  // where the line is cut.
  EXPECT_EQ(joined, SlicePixels(whole));
}

TEST_F(Output, ThickLinesAreDrawnTwice) {
  dc.lineThickening = 0x10000;
  Open();
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen();
  EXPECT_EQ(Out(18, {{10, 50}, {60, 50}, {60, 80}}, &pen, nullptr, &m), 1);
  // The second stroke lies beside the first: one row lower for the level segment, one column to
  // the right for the upright one.
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"0 LineTo 10 50 60 50", "0 LineTo 10 51 60 51",
                                                      "0 LineTo 60 50 60 80", "0 LineTo 61 50 61 80"}));
}

TEST_F(Output, StyledPensCarryTheirPhaseFromSegmentToSegment) {
  Open();
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen(1);
  EXPECT_EQ(Out(18, {{10, 50}, {60, 50}, {60, 150}}, &pen, nullptr, &m), 1);
  // The first segment is 50 pixels long, so the second starts at phase 50. Its rows 50..99 use
  // another 50, so the piece in band 1 starts at 100.
  EXPECT_EQ(Only("SetStylePhase"),
            (std::vector<std::string>{"0 SetStylePhase 0", "0 SetStylePhase 50", "1 SetStylePhase 100"}));
  EXPECT_EQ(Only("SetPenStyle").front(), "0 SetPenStyle 1");
}

// Inside by the polygon's own rule at the pixel's centre.
bool Inside(const std::vector<std::vector<CVPOINT>>& polys, double x, double y, bool winding) {
  int wind = 0, crossings = 0;
  for (const auto& poly : polys)
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
      const CVPOINT a = poly[i], b = poly[i + 1];
      // Treating one end as inclusive counts a vertex shared by two edges once, and it skips level
      // edges, which would make the division below divide by zero.
      if ((a.y <= y) == (b.y <= y)) continue;
      const double cx = a.x + (y - a.y) * (b.x - a.x) / double(b.y - a.y);
      if (cx > x) {
        ++crossings;
        // Downward edges add one and upward edges take one away. The winding rule asks for a sum
        // other than zero, the alternate rule for an odd number of crossings.
        wind += b.y > a.y ? 1 : -1;
      }
    }
  return winding ? wind != 0 : (crossings & 1);
}

double DistanceToEdges(const std::vector<std::vector<CVPOINT>>& polys, double x, double y) {
  double best = 1e9;
  for (const auto& poly : polys)
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
      const double ax = poly[i].x, ay = poly[i].y, bx = poly[i + 1].x, by = poly[i + 1].y;
      const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
      // Clamping keeps the nearest point on the segment instead of its endless line; an edge
      // without length is measured from its start.
      const double t = len ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
  return best;
}

TEST_F(Output, PolygonsFillByTheirRule) {
  const std::vector<CVPOINT> bowtie = {{10, 10}, {90, 90}, {90, 10}, {10, 90}, {10, 10}};
  // An outer square and a hole traced the same way round.
  const std::vector<CVPOINT> outer = {{10, 110}, {90, 110}, {90, 190}, {10, 190}, {10, 110}};
  const std::vector<CVPOINT> hole = {{30, 130}, {70, 130}, {70, 170}, {30, 170}, {30, 130}};
  struct Case {
    const char* what;
    std::vector<std::vector<CVPOINT>> polys;
    uint16_t style;
  };
  const Case cases[] = {{"bow-tie, winding", {bowtie}, 20},
                        {"bow-tie, alternate", {bowtie}, 22},
                        {"hole, winding", {outer, hole}, 20},
                        {"hole, alternate", {outer, hole}, 22}};
  std::map<std::string, Pixels> filled;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case records on a page of its own, closed at the end of the loop, because the fixture
    // closes just the last one.
    Open();
    log_.clear();
    const DRAWMODE m = Mode();
    RBPHYSBRUSH brush = SolidBrush(0x445566);
    std::vector<CVPOINT> pts;
    std::vector<uint32_t> counts;
    for (const auto& p : c.polys) {
      pts.insert(pts.end(), p.begin(), p.end());
      counts.push_back(static_cast<uint32_t>(p.size()));
    }
    // With a count array the fourth argument is the number of polygons; their points follow one
    // another in a single list.
    ASSERT_EQ(RBOutput(&device_, &dc, c.style, static_cast<uint16_t>(counts.size()), pts.data(), nullptr, &brush, &m,
                       nullptr, nullptr, counts.data(), 0),
              1);
    const Pixels got = CoveredPixels(Only("AddSpan"));
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 100; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        // Pixel centres within 1.5 of an edge are left out, so the comparison does not depend on
        // how the filler rounds its edges.
        if (DistanceToEdges(c.polys, cx, cy) < 1.5) continue;
        ASSERT_EQ(got.count({x, y}) != 0, Inside(c.polys, cx, cy, c.style == 20)) << x << "," << y;
      }
    filled[c.what] = got;
    RBClosePage(&device_, &dc);
  }
  // The two halves of the bow-tie wind in opposite directions, +1 and -1. Both are other than zero
  // and crossed once, so the two rules agree.
  EXPECT_EQ(filled["bow-tie, winding"], filled["bow-tie, alternate"]);
  // Both squares run the same way, so the centre has winding 2 and is filled, while its two
  // crossings leave it empty under the alternate rule.
  EXPECT_TRUE(filled["hole, winding"].count({50, 150}));
  EXPECT_FALSE(filled["hole, alternate"].count({50, 150}));
}

TEST_F(Output, PolygonCountsAreChecked) {
  Open();
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x445566);
  std::vector<CVPOINT> pts = {{5, 5}, {50, 5}, {50, 40}, {5, 5}};
  // A polygon of one point is skipped; the next one still reads its points.
  std::vector<CVPOINT> with_stray = {{99, 99}};
  with_stray.insert(with_stray.end(), pts.begin(), pts.end());
  const uint32_t counts[] = {1, 4};
  EXPECT_EQ(RBOutput(&device_, &dc, 22, 2, with_stray.data(), nullptr, &brush, &m, nullptr, nullptr, counts, 0), 1);
  // Compared below with the triangle drawn alone: had the stray point not been stepped over, the
  // triangle's points would be read one too early.
  const Pixels one = CoveredPixels(Only("AddSpan"));
  EXPECT_FALSE(one.empty());
  log_.clear();
  EXPECT_EQ(Out(22, pts, nullptr, &brush, &m), 1);
  EXPECT_EQ(CoveredPixels(Only("AddSpan")), one);
  // Counts of 16 bits for an old system.
  log_.clear();
  // With this version the count array is read as 16-bit values; read as 32-bit ones, the same two
  // counts would merge into one wrong number.
  dc.osVersion = 1;
  const uint16_t short_counts[] = {1, 4};
  EXPECT_EQ(RBOutput(&device_, &dc, 22, 2, with_stray.data(), nullptr, &brush, &m, nullptr, nullptr, short_counts, 0),
            1);
  EXPECT_EQ(CoveredPixels(Only("AddSpan")), one);
  dc.osVersion = 0;
  // Too many points in all.
  const uint32_t big[] = {0x4000, 0x4000};
  EXPECT_EQ(RBOutput(&device_, &dc, 22, 2, with_stray.data(), nullptr, &brush, &m, nullptr, nullptr, big, 0), 0xFFFF);
}

TEST_F(Output, RotatedPagesTurnPointsAndAreas) {
  Open(8, 100, 100, true);  // 800 rows of the caller's x, 800 columns of its y
  ASSERT_EQ(layer_.pageLength, 800);
  const DRAWMODE m = Mode();
  const RBPHYSPEN pen = Pen();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  // Passed to RBOutput directly, without the copy Out makes, to see that turning the points leaves
  // the caller's array as it was.
  std::vector<CVPOINT> pts = {{10, 5}, {10, 60}};
  const std::vector<CVPOINT> before = pts;
  EXPECT_EQ(RBOutput(&device_, &dc, 18, 2, pts.data(), &pen, nullptr, &m, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(pts[0].x, before[0].x);
  EXPECT_EQ(pts[1].y, before[1].y);
  // (x, y) lands at column L - 1 - y, row x.
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"0 LineTo 794 10 739 10"}));
  log_.clear();
  EXPECT_EQ(Out(6, {{0, 0}, {10, 20}}, nullptr, &brush, &m), 1);
  // Area edges are exclusive bounds, so they turn without the - 1: y 0..20 becomes columns 800 -
  // 20 = 780 to 800, and x 0..10 becomes the rows.
  EXPECT_EQ(Only("FillRect"), (std::vector<std::string>{"0 FillRect 0 780 10 800"}));
}

TEST_F(Output, PixelsFillTheirCell) {
  Open();
  const DRAWMODE m = Mode();
  // Cell (3, 33) of 4 by 3 starts at column 12 and row 99. It is drawn as one line a row, so row
  // 99 falls in band 0 and rows 100 and 101 in band 1.
  EXPECT_EQ(RBPixel(&device_, &dc, 3, 33, 0x0000FF, &m, 4, 3), 1u);
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"0 LineTo 12 99 16 99", "1 LineTo 12 100 16 100",
                                                      "1 LineTo 12 101 16 101"}));
  EXPECT_EQ(Only("SetColors").front(), "0 SetColors 2 0x0000FF 0xFFFFFF");
  // Cells off the page, or without a drawing mode, draw nothing.
  log_.clear();
  // Column 200 times 4 is 800, the first one past the page; -1 is off its left side. Both still
  // answer 1, as drawn cells do.
  EXPECT_EQ(RBPixel(&device_, &dc, 200, 0, 0, &m, 4, 3), 1u);
  EXPECT_EQ(RBPixel(&device_, &dc, -1, 0, 0, &m, 4, 3), 1u);
  EXPECT_EQ(RBPixel(&device_, &dc, 0, 0, 0, nullptr, 4, 3), 1u);
  EXPECT_TRUE(log_.empty());
}

TEST_F(Output, PixelsOnARotatedPageTurnWithIt) {
  Open(8, 100, 100, true);
  const DRAWMODE m = Mode();
  // Cell (x 3, y 0) of 4 x 2: rows 12..15 across columns L - 2 .. L - 1.
  EXPECT_EQ(RBPixel(&device_, &dc, 3, 0, 0, &m, 4, 2), 1u);
  // Columns and rows change places: the cell's width of 4 becomes four lines, and its height of 2
  // their length.
  EXPECT_EQ(Only("LineTo"), (std::vector<std::string>{"0 LineTo 798 12 800 12", "0 LineTo 798 13 800 13",
                                                      "0 LineTo 798 14 800 14", "0 LineTo 798 15 800 15"}));
}

TEST_F(Output, RecordedIntoTheStore) {
  // This test leaves out the logging sinks, so the recorder's own output reaches the store and is
  // checked as band lists.
  RLDEVICE* store = OpenStore(Layer(3, 100, 50));
  PAGESTUFFtag p = Layer(3, 100, 50);
  RBDEVICE d{};
  ASSERT_EQ(RBOpenPage(&d, &p, kRenderMono, nullptr, &dc), 0);
  const DRAWMODE m = Mode();
  RBPHYSBRUSH brush = SolidBrush(0x00FF00);
  CVPOINT pts[2] = {{10, 90}, {30, 120}};
  ASSERT_EQ(RBOutput(&d, &dc, 6, 2, pts, nullptr, &brush, &m, nullptr, nullptr, nullptr, 0), 1);
  ASSERT_EQ(RBClosePage(&d, &dc), 0);
  const StoreImage image = Snapshot(store);
  // The layer has three bands, but the rectangle touches two, and the untouched one leaves no
  // block.
  ASSERT_EQ(image.bands.size(), 2u);
  // Opcode 1 sets the row, 3 the column, and 64 fills rows by columns from there: 10 rows from 90
  // in this band, then 20 rows from 100 in the next, both 20 wide.
  EXPECT_EQ(DisassembleBandBlock(image.bands.at(0)),
            "27 2 0x112233 0xFFFFFF\n21 0xF0\n16 0xFF00FF00\n1 90\n3 10\n64 10 20\n20\n");
  EXPECT_EQ(DisassembleBandBlock(image.bands.at(1)),
            "27 2 0x112233 0xFFFFFF\n21 0xF0\n16 0xFF00FF00\n1 100\n3 10\n64 20 20\n20\n");
}

}  // namespace
