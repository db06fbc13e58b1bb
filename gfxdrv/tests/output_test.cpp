// Output calls through the page scan and into the layers, seen as the band
// pixels the page then plays.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "comsvc/cs_handles.h"
#include "gfxdrv/brush_pattern.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/output_entries.h"
#include "gfxdrv/realize.h"
#include "gfxdrv/tests/page_fixture.h"

namespace {

using namespace gfxtest;

class Drawing : public PagePlayTest {
 protected:
  void SetUp() override {
    PagePlayTest::SetUp();
    Start(NewPage());
  }
  void TearDown() override {
    for (auto& b : brushes_) RealizeObject(dc, -kBrushObject, b.get(), nullptr, nullptr);
    for (auto& p : pens_) RealizeObject(dc, -kPenObject, p.get(), nullptr, nullptr);
    PagePlayTest::TearDown();
  }
  void Start(DDIPage* p) {
    page = p;
    ResetPageColours(dc);
    JobDataOf(dc)->head.bandState = 2;
  }
  PhysicalBrush* Brush(uint32_t colour, uint16_t style = kSolidBrush) {
    LogicalBrush logical{style, colour, 1, 0xFFFFFF};
    brushes_.push_back(std::make_unique<PhysicalBrush>());
    EXPECT_NE(RealizeObject(dc, kBrushObject, &logical, brushes_.back().get(), nullptr), 0);
    return brushes_.back().get();
  }
  PhysicalPen* Pen(uint32_t colour, uint32_t style = kSolidPen) {
    LogicalPen logical{style, 1, 1, colour};
    pens_.push_back(std::make_unique<PhysicalPen>());
    EXPECT_EQ(RealizeObject(dc, kPenObject, &logical, pens_.back().get(), nullptr), 271);
    return pens_.back().get();
  }
  static DRAWMODE Mode(int16_t rop2 = 13) {
    DRAWMODE m = Opaque();
    m.Rop2 = rop2;
    return m;
  }
  // The call in the page-scan pass, then in the recording pass: the answer
  // of the recording.
  uint16_t Draw(uint16_t style, std::vector<int16_t> points, PhysicalPen* pen, PhysicalBrush* brush,
                DRAWMODE m = Mode()) {
    DDIJOBDATA* job = JobDataOf(dc);
    const std::vector<int16_t> given = points;
    job->ScanPass = 1;
    EXPECT_EQ(Output(dc, style, uint16_t(points.size() / 2), points.data(), pen, brush, &m, nullptr, nullptr), 1);
    job->ScanPass = 0;
    const uint16_t r = Output(dc, style, uint16_t(points.size() / 2), points.data(), pen, brush, &m, nullptr, nullptr);
    EXPECT_EQ(points, given) << "the caller's points come back as they were";
    return r;
  }
  uint16_t Rect(int16_t l, int16_t t, int16_t r, int16_t b, PhysicalBrush* brush, PhysicalPen* pen = nullptr,
                DRAWMODE m = Mode()) {
    return Draw(kRectangle, {l, t, r, b}, pen, brush, m);
  }
  void Play() { PlayPage(page); }

  DDIPage* page = nullptr;

 private:
  std::vector<std::unique_ptr<PhysicalBrush>> brushes_;
  std::vector<std::unique_ptr<PhysicalPen>> pens_;
};

TEST_F(Drawing, EachColourGoesToTheLayersThatPrintIt) {
  EXPECT_EQ(Rect(0, 0, 10, 10, Brush(0x808080)), 1);
  EXPECT_EQ(Rect(20, 0, 30, 10, Brush(0x000000)), 1);
  EXPECT_EQ(Rect(40, 0, 60, 10, Brush(0x000000)), 1);
  EXPECT_EQ(Rect(40, 20, 60, 30, Brush(0x0000FF)), 1);
  EXPECT_EQ(Rect(50, 0, 64, 40, Brush(0xFFFFFF)), 1);
  Play();
  EXPECT_NE(Rgb(5, 5), 0xFFFFFFu) << "grey: colour layer";
  EXPECT_FALSE(Ink(5, 5)) << "grey: not the black layer";
  EXPECT_TRUE(Ink(25, 5)) << "black: black layer";
  EXPECT_EQ(Rgb(25, 5), 0xFFFFFFu) << "black: not the colour layer";
  EXPECT_TRUE(Ink(45, 5));
  EXPECT_FALSE(Ink(55, 5)) << "white erases in the black layer";
  EXPECT_EQ(Rgb(45, 25), 0x0000FFu);
  EXPECT_EQ(Rgb(55, 25), 0xFFFFFFu) << "and in the colour layer";
}

TEST_F(Drawing, BlackBackgroundOfAHatchInTheColourLayerIsNearBlack) {
  // A two-colour fill is placed by the mode's text and background colours:
  // red text puts it in the colour layer, where the black background of
  // its green hatch is drawn as 0x010000 (blue 1), not as the black that
  // the black layer owns.
  DRAWMODE m = Mode();
  m.TextColor = m.LTextColor = 0x0000FF;
  m.bkColor = m.LbkColor = 0x000000;
  EXPECT_EQ(Rect(0, 0, 16, 16, Brush(0x00FF00, kHatchedBrush), nullptr, m), 1);
  Play();
  std::set<uint32_t> seen;
  for (int x = 0; x < 16; ++x) seen.insert(Rgb(x, 4));
  EXPECT_EQ(seen, (std::set<uint32_t>{0x00FF00u, 0x010000u}));
  EXPECT_FALSE(Ink(0, 4)) << "nothing in the black layer";
}

TEST_F(Drawing, BlackTextColourOfAOneBitPatternInTheColourLayerIsNearBlack) {
  // A one-bit pattern paints its set bits in the mode's text colour and the
  // others in its background: a red background puts it in the colour layer,
  // where black text is drawn as 0x010000 and any other colour as it is.
  // Columns alternate: eight-bit pixels with the top bit set become set bits.
  DEVBITMAP header{};
  header.width = header.height = 8;
  header.planes = 1, header.bitsPixel = 8, header.widthBytes = 8;
  std::vector<uint8_t> bits(8 * 8);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = i % 2 ? 0x00 : 0x90;
  header.bits = bits.data();
  const uint32_t handle = CSHandleNew(&header, kPatternHandleKind);
  PhysicalBrush* pattern = Brush(handle, kPatternBrush);
  CSHandleFree(handle);
  struct Case {
    uint32_t text, drawn;
  };
  const Case cases[] = {{0x000000, 0x010000}, {0xFF0000, 0xFF0000}, {0x000100, 0x000100}, {0x000001, 0x000001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Played() = {};
    Start(NewPage(2));
    DRAWMODE m = Mode();
    m.TextColor = m.LTextColor = c.text;
    m.bkColor = m.LbkColor = 0x0000FF;
    EXPECT_EQ(Rect(0, 0, 16, 16, pattern, nullptr, m), 1);
    Play();
    std::set<uint32_t> seen;
    for (int x = 0; x < 16; ++x) seen.insert(Rgb(x, 4));
    EXPECT_EQ(seen, (std::set<uint32_t>{0x0000FFu, c.drawn}));
    EXPECT_FALSE(Ink(0, 4)) << "nothing in the black layer";
    EXPECT_EQ(m.TextColor, c.text) << "the caller's mode comes back as it was";
  }
}

TEST_F(Drawing, ColourOverBlackTextKnocksTheTextOut) {
  // Black text under (20, 20)-(40, 40), as its bitmap registers it.
  PSIOBJECT text{20, 20, 40, 40, {1, 0, 0, 1, 1, 0}};
  ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &text, dc, &page->PageData), 0);
  PagePlayTest::Rect(page, false, 20, 20, 40, 40, 0);
  page->PageData.treatBlack = 1;
  EXPECT_EQ(Rect(25, 25, 35, 35, Brush(0x0000FF)), 1);
  Play();
  EXPECT_EQ(Rgb(30, 30), 0x0000FFu);
  EXPECT_FALSE(Ink(30, 30)) << "knocked out under the red";
  EXPECT_TRUE(Ink(22, 22)) << "the text beside it stays";

  Played() = {};
  Start(NewPage(2));
  PagePlayTest::Rect(page, false, 20, 20, 40, 40, 0);
  ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &text, dc, &page->PageData), 0);
  page->PageData.treatBlack = 0;
  EXPECT_EQ(Rect(25, 25, 35, 35, Brush(0x0000FF)), 1);
  Play();
  EXPECT_TRUE(Ink(30, 30)) << "without TreatBlack the text prints over the colour";
}

// Only the mixes that leave the destination showing knock the black text out
// under a colour: 4, 9, 13 and 16 (11 draws nothing, and 1 paints black).
TEST_F(Drawing, OnlyMixesThatKeepTheDestinationKnockTheTextOut) {
  PSIOBJECT text{20, 20, 40, 40, {1, 0, 0, 1, 1, 0}};
  for (int16_t rop2 = 1; rop2 <= 16; ++rop2) {
    SCOPED_TRACE(rop2);
    Played() = {};
    Start(NewPage(uint16_t(rop2 + 1)));
    PagePlayTest::Rect(page, false, 20, 20, 40, 40, 0);
    ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &text, dc, &page->PageData), 0);
    page->PageData.treatBlack = 1;
    EXPECT_EQ(Rect(25, 25, 35, 35, Brush(0x0000FF), nullptr, Mode(rop2)), 1);
    Play();
    const bool knocked = rop2 == 4 || rop2 == 9 || rop2 == 13 || rop2 == 16;
    EXPECT_EQ(Ink(30, 30), !knocked);
    EXPECT_TRUE(Ink(22, 22)) << "the text beside it stays";
  }
}

// A call that must draw and answers 0 fails the job as not available (-16),
// reported once; one that may answer 0 does not.
TEST_F(Drawing, ACallThatMustDrawAndAnswersZeroFailsTheJobAsNotAvailable) {
  Reports().clear();
  EXPECT_EQ(EndDrawingCall(dc, 0, false), 0);
  EXPECT_EQ(dc->lastError, 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(EndDrawingCall(dc, 0, true), 0);
  EXPECT_EQ(dc->lastError, -16);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].status, -16);
  dc->lastError = 0;
}

TEST_F(Drawing, CallsThatDrawNothingAndAWhiteOutlineApart) {
  EXPECT_EQ(Rect(0, 0, 60, 50, Brush(0)), 1);
  EXPECT_EQ(Rect(0, 0, 30, 30, Brush(0xFFFFFF), nullptr, Mode(11)), 1) << "Rop2 11 leaves everything";
  EXPECT_EQ(Draw(kPolyline, {0, 0, 60, 50}, Pen(0xFFFFFF, kNullPen), nullptr), 1);
  // A red rectangle with a white outline: the fill first, then the outline
  // over it, each where the page scan puts it (the colour layer here).
  EXPECT_EQ(Rect(10, 10, 40, 40, Brush(0x0000FF), Pen(0xFFFFFF)), 1);
  Play();
  EXPECT_TRUE(Ink(5, 5)) << "nothing drawn by the calls that draw nothing";
  EXPECT_TRUE(Ink(25, 25)) << "the black under the red fill stays in its layer";
  EXPECT_EQ(Rgb(25, 25), 0x0000FFu);
  EXPECT_EQ(Rgb(10, 25), 0xFFFFFFu) << "the outline drawn over the fill";
  EXPECT_EQ(Rgb(12, 25), 0x0000FFu);
}

TEST_F(Drawing, ScanLinesCoverTheRowsOfAFinerLayer) {
  Played() = {};
  DDIPage* fine = NewPage(2, 60, 4, true, false);
  fine->PageData.blackXRes = fine->PageData.blackYRes = 600;
  fine->PageData.blackSheet = PAPERFORMAT{128, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(fine->OpenLayers(dc), 0);
  Start(fine);
  EXPECT_EQ(Draw(kScanLines, {2, 10, 4, 20}, nullptr, Brush(0)), 1);
  Play();
  EXPECT_FALSE(Ink(16, 19));
  EXPECT_TRUE(Ink(16, 20));
  EXPECT_TRUE(Ink(16, 21)) << "one drawing row is two device rows";
  EXPECT_FALSE(Ink(16, 22));
}

TEST_F(Drawing, SeveralPagesOnASheetMoveToTheirPlace) {
  dc->layoutMode = 16;
  dc->pageOriginX = 8;
  EXPECT_EQ(Rect(0, 0, 4, 4, Brush(0)), 1);
  dc->layoutMode = 0;
  Play();
  EXPECT_FALSE(Ink(2, 2));
  EXPECT_TRUE(Ink(10, 2)) << "moved by the page's place on the sheet";
}

// A pattern smaller than the recorders take is repeated to their size: it
// fills as it repeats, and what is drawn after it prints.
TEST_F(Drawing, ASmallPatternFillsRepeatedAndTheLayerGoesOn) {
  // 4 x 2 pixels of three byte planes: red at column 0 of row 0, blue
  // elsewhere.
  DEVBITMAP header{};
  header.width = 4, header.height = 2, header.planes = 3, header.bitsPixel = 8, header.widthBytes = 4;
  std::vector<uint8_t> bits(2 * 3 * 4, 0);
  for (uint32_t row = 0; row < 2; ++row)
    for (uint32_t x = 0; x < 4; ++x) {
      const bool red = row == 0 && x == 0;
      bits[(row * 3 + 0) * 4 + x] = red ? 0xFF : 0x00;
      bits[(row * 3 + 2) * 4 + x] = red ? 0x00 : 0xFF;
    }
  header.bits = bits.data();
  const uint32_t handle = CSHandleNew(&header, kPatternHandleKind);
  PhysicalBrush* pattern = Brush(handle, kPatternBrush);
  CSHandleFree(handle);
  EXPECT_EQ(Rect(0, 0, 32, 16, pattern), 1);
  EXPECT_GE(dc->lastError, 0);
  EXPECT_EQ(Rect(40, 40, 50, 50, Brush(0x00FF00)), 1);
  Play();
  size_t red = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t c = Rgb(x, y);
      ASSERT_TRUE(c == 0x0000FF || c == 0xFF0000) << std::hex << c << " at " << std::dec << x << "," << y;
      red += c == 0x0000FF;
      // The layer draws a pattern pixel as 2 x 2 of its own here.
      if (x >= 8) {
        ASSERT_EQ(c, Rgb(x - 8, y)) << "repeats every 4 pattern columns: " << x << "," << y;
      }
      if (y >= 4) {
        ASSERT_EQ(c, Rgb(x, y - 4)) << "and every 2 pattern rows: " << x << "," << y;
      }
    }
  EXPECT_EQ(red, 32u * 16 / 8) << "one pixel of eight is red";
  EXPECT_EQ(Rgb(45, 45), 0x00FF00u) << "drawn after the pattern";
}

}  // namespace
