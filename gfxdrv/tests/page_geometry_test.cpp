// Band geometry, paper-format scaling, layer descriptions and the layer
// formats of the print-mode kinds.
#include <gtest/gtest.h>

#include <cstring>

#include "gfxdrv/layer_formats.h"
#include "gfxdrv/page_geometry.h"

namespace {

// SplitBands divides the rows by the band count and rounds the height up to whole units; the last
// band takes the remainder. 3300 rows in 12 bands give 275, rounded up to 280 in units of 8, and
// 3300 - 11 * 280 leaves 220. When rounding makes fewer bands enough, the count is lowered: 5 rows
// in units of 8 need one band, not 12.
TEST(PageGeometry, SplitBandsCutsThePageIntoWholeUnits) {
  struct Case {
    uint16_t rows, unit, count_in;
    int32_t status;
    uint16_t height, count, last;
  } cases[] = {
      {3300, 8, 12, 0, 280, 12, 220},
      {100, 8, 3, 0, 40, 3, 20},
      {4400, 8, 10, 0, 440, 10, 440},  // an exact split: the last band is whole
      {5, 8, 12, 0, 8, 1, 5},          // fewer rows than bands: one unit each
      {0, 8, 12, -1600, 0, 12, 0},
      {3300, 8, 0, -1600, 0, 0, 0},
      {3300, 0, 12, -1600, 0, 12, 0},
      {65535, 65535, 1, 0, 65535, 1, 65535},
  };
  // The count goes in by pointer and may come back smaller, so each case works on its own copy. A
  // refused split must hand the count back as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.count_in);
    uint16_t count = c.count_in, height = 0, last = 0;
    EXPECT_EQ(SplitBands(c.rows, c.unit, &count, &height, &last), c.status);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(last, c.last);
  }
}

TEST(PageGeometry, ScalePaperFormatScalesEachDirectionAboveOne) {
  // The fields run width, height, the minimum margins (left, right, top, bottom), the margins in
  // the same order, then the two angles. The margins all differ, so a scaling applied to the wrong
  // one shows.
  const PAPERFORMAT f{2400, 3300, 1, 2, 3, 4, 10, 20, 30, 40, 90, 270};
  PAPERFORMAT x2 = f;
  ScalePaperFormat(&x2, 2, 1);
  EXPECT_EQ(x2.width, 4800);
  EXPECT_EQ(x2.minLeft, 2);
  EXPECT_EQ(x2.minRight, 4);
  EXPECT_EQ(x2.left, 20);
  EXPECT_EQ(x2.right, 40);
  EXPECT_EQ(x2.height, 3300);
  EXPECT_EQ(x2.minTop, 3);
  EXPECT_EQ(x2.top, 30);
  PAPERFORMAT y3 = f;
  // A factor of 0 leaves its direction as it is, just as 1 does; the width stays 2400 instead of
  // becoming 0.
  ScalePaperFormat(&y3, 0, 3);
  EXPECT_EQ(y3.width, 2400);
  EXPECT_EQ(y3.height, 9900);
  EXPECT_EQ(y3.minTop, 9);
  EXPECT_EQ(y3.minBottom, 12);
  EXPECT_EQ(y3.top, 90);
  EXPECT_EQ(y3.bottom, 120);
  EXPECT_EQ(y3.portraitAngle, 90);
  EXPECT_EQ(y3.landscapeAngle, 270);
}

TEST(PageGeometry, LayerStuffDescribesThePrintableAreaAndTheCellMultipliers) {
  // The printable area is the sheet less its margins: 2550 - 75 - 75 = 2400 columns and 3300 - 36
  // - 150 = 3114 rows.
  LayerGeometry g{{2550, 3300, 0, 0, 0, 0, 75, 75, 36, 150, 0, 90}, 600, 300, 300, 300, true, 12, kLayerSpooled};
  PAGESTUFFtag s;
  // Filling with 0xEE first makes the zeros expected below prove that FillLayerStuff wrote those
  // fields.
  std::memset(&s, 0xEE, sizeof s);
  FillLayerStuff(&s, g);
  EXPECT_EQ(s.xRes, 600);
  EXPECT_EQ(s.yRes, 300);
  EXPECT_EQ(s.printableWidth, 2400);
  EXPECT_EQ(s.printableLength, 3114);
  EXPECT_EQ(s.pageWidth, 2400);
  EXPECT_EQ(s.pageLength, 3114);
  EXPECT_EQ(s.originColumn, 0);
  EXPECT_EQ(s.originRow, 0);
  EXPECT_EQ(s.cellMultX, 4) << "600 over 300, doubled for hatches";
  EXPECT_EQ(s.cellMultY, 2);
  EXPECT_EQ(s.styleScaleX, 4);
  EXPECT_EQ(s.styleScaleY, 2);
  const uint32_t matrix = s.matrix[0];  // packed: read by value
  EXPECT_EQ(matrix, 0u);
  EXPECT_EQ(s.bandCount, 12);
  EXPECT_EQ(s.drawXRes, 300);
  EXPECT_EQ(s.scale, 100);
  EXPECT_EQ(s.paletteMatch, 0);
  EXPECT_EQ(s.flags, kLayerSpooled);
  g.scaleHatch = false;
  FillLayerStuff(&s, g);
  EXPECT_EQ(s.cellMultX, 2);
  EXPECT_EQ(s.cellMultY, 1);
  // A turned page is cut along its width, so its rows are the 2400 printable columns.
  EXPECT_EQ(LayerRows(g.format, false), 3114);
  EXPECT_EQ(LayerRows(g.format, true), 2400);
}

// A wanted format lists code, bits per pixel, planes, render kind and colour model. Kind 0 and a
// refused kind both give code 12 with zeros; only the status tells them apart. Black kinds 1 and 2
// need equal resolutions in both directions, as 600 x 300 and 300 x 600 are refused.
TEST(LayerFormats, TheTableOfPrintModeKinds) {
  struct Case {
    bool black;
    uint16_t kind, x, y;
    bool external;
    int32_t status;
    LayerFormat want;
  } cases[] = {
      {true, 0, 300, 300, false, 0, {12, 0, 0, 0, 0}},
      {true, 1, 300, 300, false, 0, {0, 1, 1, 0, 1}},
      {true, 1, 600, 600, false, 0, {8, 1, 1, 0, 1}},
      {true, 2, 300, 300, false, 0, {2, 8, 1, 10, 3}},
      {true, 2, 600, 600, false, 0, {10, 8, 1, 10, 3}},
      {true, 1, 600, 300, false, -1600, {12, 0, 0, 0, 0}},
      {true, 2, 300, 600, false, -1600, {12, 0, 0, 0, 0}},
      {true, 3, 300, 300, false, -1600, {12, 0, 0, 0, 0}},
      {false, 0, 0, 0, true, 0, {12, 0, 0, 0, 0}},
      {false, 1, 0, 0, true, 0, {1, 1, 3, 4, 2}},
      {false, 2, 0, 0, true, 0, {2, 8, 1, 10, 3}},
      {false, 64, 0, 0, true, 0, {3, 8, 3, 0xFFFF0001, 4}},
      {false, 64, 0, 0, false, 0, {3, 8, 3, 15, 4}},
      {false, 3, 0, 0, true, -1600, {12, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.black ? "black " : "colour ") << c.kind << " at " << c.x << "x" << c.y);
    LayerFormat f;
    // The code starts at a value no row expects, so the refused rows show that the format is
    // overwritten on failure too.
    f.code = 99;
    EXPECT_EQ(c.black ? BlackLayerFormat(c.kind, c.x, c.y, &f) : ColourLayerFormat(c.kind, c.external, &f), c.status);
    EXPECT_EQ(f.code, c.want.code);
    EXPECT_EQ(f.bitsPerPixel, c.want.bitsPerPixel);
    EXPECT_EQ(f.planes, c.want.planes);
    EXPECT_EQ(f.renderKind, c.want.renderKind);
    EXPECT_EQ(f.colourModel, c.want.colourModel);
  }
}

}  // namespace
