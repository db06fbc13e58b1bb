// The font query, the page frame and the tile mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfxdrv/font_query.h"
#include "gfxdrv/page_frame.h"
#include "gfxdrv/tests/drawing_log.h"
#include "gfxdrv/tests/job_fixture.h"
#include "gfxdrv/tiles.h"

namespace {

using namespace gfxtest;

class FontQuery : public DrawingJobTest {
 protected:
  void SetUp() override {
    DrawingJobTest::SetUp();
    // Five characters: the four of the name and its terminator.
    std::copy_n(u"Desk", 5, dc->printerName);  // as the job's StartDoc names it
  }
  int32_t Ask(const std::u16string& face) { return Write(dc, FontQueryPacket(face)); }
};

TEST_F(FontQuery, AFaceOfThePrinterAnswersOneWhateverItsCase) {
  EXPECT_EQ(Ask(u"dejavu SANS"), 1);
  EXPECT_EQ(Ask(u"DejaVu Serif"), 1);
  EXPECT_EQ(Ask(u"DejaVu"), 0) << "a part of a face is not the face";
  EXPECT_EQ(Ask(u"Courier"), 0);
  EXPECT_TRUE(Reports().empty()) << "not a device font is no failure";
  Bytes short_packet = FontQueryPacket(u"DejaVu Sans");
  // The face name takes 32 characters of two bytes from offset 4, up to byte 68; 40 bytes cut it
  // short, and the query answers 0 instead of reading on.
  short_packet.resize(40);
  EXPECT_EQ(Write(dc, short_packet), 0);
}

TEST_F(FontQuery, APrinterWithoutFontsBuildsNoTableAndIsAskedAgain) {
  const std::u16string desk = dc->printerName;
  // The whole name is cleared first because the copy below takes just the five letters of Ghost;
  // the zeros left behind it are its terminator.
  std::fill(std::begin(dc->printerName), std::end(dc->printerName), u'\0');
  std::copy_n(u"Ghost", 5, dc->printerName);  // unknown to the spooler: no context
  EXPECT_EQ(Ask(u"DejaVu Sans"), 0);
  EXPECT_EQ(State(dc).DeviceFonts, nullptr);
  std::copy(desk.begin(), desk.end(), dc->printerName);
  // Needed because Desk is a letter shorter than Ghost: without it the name would read Deskt and
  // stay unknown.
  dc->printerName[desk.size()] = u'\0';
  EXPECT_EQ(Ask(u"DejaVu Sans"), 1) << "enumerated at the next query";
  EXPECT_NE(State(dc).DeviceFonts, nullptr);
}

TEST_F(FontQuery, TheQueryReadsNoMoreThanItsThirtyTwoCharacters) {
  Bytes packet = FontQueryPacket(u"");
  // Fills all 32 places, bytes 4 to 67, so that a reader looking for the terminator has to stop at
  // the field's end.
  for (size_t i = 0; i < 32; ++i) Put16(packet, 4 + 2 * i, u'x');  // no terminator in the packet
  EXPECT_EQ(Write(dc, packet), 0);
}

class PageFrame : public StartedJobTest {
 protected:
  void SetUp() override {
    StartedJobTest::SetUp();
    ASSERT_NE(dc->pageData, nullptr);
    PUBLICPAGEDATA& pd = *dc->pageData;
    // A page of 100 x 50 on a sheet of 200 x 100, with no margins on either; a test that needs
    // margins replaces the sheet.
    pd.page = PAPERFORMAT{100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pd.sheet = PAPERFORMAT{200, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  // Turns each logged call into its two end points, checking on the way that it is a polyline with
  // a pen 2 wide and no brush. The order is kept, so the tests fix the sequence of the lines as
  // well as their places.
  static std::vector<std::vector<int>> Lines() {
    std::vector<std::vector<int>> lines;
    for (const DrawCall& c : DrawCalls()) {
      EXPECT_EQ(c.style, kPolyline);
      EXPECT_TRUE(c.pen && !c.brush);
      // The plus makes a temporary copy of the value, so the macro does not bind a reference to
      // the field itself.
      EXPECT_EQ(+c.penLogical.widthX, 2);
      lines.push_back({c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y});
    }
    return lines;
  }
  DrawingLog log;
};

TEST_F(PageFrame, OffDrawsNothing) {
  dc->pageFrame = 0;
  EXPECT_EQ(DrawPageFrame(dc), 0);
  EXPECT_TRUE(DrawCalls().empty());
}

TEST_F(PageFrame, OnePageOnItsSheet) {
  dc->pageFrame = 1, dc->layoutMode = 0, dc->osVersion = 3;
  dc->pageData->sheet = PAPERFORMAT{110, 60, 0, 0, 0, 0, 5, 5, 5, 5, 0, 0};  // 100 x 50 printable
  EXPECT_EQ(DrawPageFrame(dc), 0);
  // The far edges lie on the last column and row of the 100 x 50 area, 99 and 49. Left, right and
  // bottom have two neighbouring lines each and the top has one; the upright lines start at 2,
  // below it.
  EXPECT_EQ(Lines(), (std::vector<std::vector<int>>{{0, 1, 98, 1},
                                                     {0, 48, 98, 48},
                                                     {0, 49, 98, 49},
                                                     {0, 2, 0, 48},
                                                     {1, 2, 1, 48},
                                                     {98, 2, 98, 48},
                                                     {99, 2, 99, 48}}));
  // 13 is the plain copy-pen operation, so the light grey checked next goes down as it is, without
  // mixing with what is there.
  EXPECT_EQ(DrawCalls()[0].mode.Rop2, 13);
  EXPECT_EQ(DrawCalls()[0].mode.LTextColor, 0xC0C0C0u);
}

TEST_F(PageFrame, SeveralPagesOnASheetStayOnItsPrintableArea) {
  dc->pageFrame = 1, dc->layoutMode = 16, dc->pageOriginX = 120, dc->pageOriginY = 60;
  EXPECT_EQ(DrawPageFrame(dc), 0);
  // The page's size, cut where the frame would pass the sheet's printable
  // area (198 x 98 within its frame) from the page's place (120, 60).
  EXPECT_EQ(Lines(), (std::vector<std::vector<int>>{{1, 3, 78, 3},
                                                     {1, 38, 78, 38},
                                                     {1, 39, 78, 39},
                                                     {1, 2, 1, 38},
                                                     {2, 2, 2, 38},
                                                     {78, 2, 78, 38},
                                                     {79, 2, 79, 38}}));
  dc->pageOriginX = 0, dc->pageOriginY = 0;
  // Lines reads the log from its start, so the first frame's calls have to go before the second is
  // drawn.
  DrawCalls().clear();
  EXPECT_EQ(DrawPageFrame(dc), 0);
  EXPECT_EQ(Lines()[0], (std::vector<int>{1, 3, 99, 3})) << "a page that fits keeps its own size";
}

TEST(Tiles, TheLowestTileFirst) {
  DeviceContext dc{};
  // Bits 2 and 3, so tiles 2 and 3 are still to come.
  dc.tileMaskLeft = 0x0C;
  EXPECT_EQ(NextTile(&dc), 2);
  EXPECT_EQ(dc.tileIndex, 2);
  // NextTile only finds a tile and stores it in tileIndex; ClearTile is what removes that one from
  // the mask and returns the rest, 0x0C less 0x04 being 0x08. Without the ClearTile between them,
  // two NextTile calls would name the same tile.
  EXPECT_EQ(ClearTile(&dc), 0x08u);
  EXPECT_EQ(NextTile(&dc), 3);
  EXPECT_EQ(ClearTile(&dc), 0u);
  // Bit 25 is one past the last tile, number 24, so this answer cannot be mistaken for a mask of
  // tiles that remain.
  EXPECT_EQ(ClearTile(&dc), 0x2000000u) << "none left";
  EXPECT_EQ(NextTile(&dc), 2);
  // With no tile left, the answer depends on the layout: 2 while layoutMode is 0, and 3 * 3 = 9
  // here, the first number after tiles 0 to 8.
  dc.layoutMode = 8, dc.enlargeFactor = 3;
  EXPECT_EQ(NextTile(&dc), 9) << "past a 3 x 3 poster";
  // Bit 26 lies beyond tiles 0 to 24, so the mask counts as empty although it is not zero.
  dc.tileMaskLeft = 0x4000000;
  EXPECT_EQ(NextTile(&dc), 9) << "bits past the 25th are no tiles";
}

}  // namespace
