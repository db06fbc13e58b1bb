/*
 * Tests the pixel, line and scan-row entries, the making and releasing of brushes, and the
 * capability record. Drawing tests use the fixture's band of 12 x 4 pixels with 100 in every
 * channel, so an untouched pixel reads 0x646464, and they compare single pixels or the whole band
 * before and after. Brushes come from Realise, and PatternAt reads their expanded pixels without
 * going through a drawing entry. A brush that owns a pattern is released by passing it back to
 * RPRealizeBrush as the logical brush.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/win/global_memory.h"
#include "plugins/rastx/render24_brush.h"
#include "plugins/rastx/tests/band_fixture.h"

namespace {

using Primitives = BandTest;

TEST_F(Primitives, EachDestinationPenCodeCombinesEveryChannelOnItsOwn) {
  // D = 10, P = 200 in every channel.
  const std::pair<uint8_t, int> table[] = {
      {0x00, 0},   {0x05, 55},  {0x0A, 10},  {0x0F, 55},  {0x50, 200}, {0x55, 245}, {0x5A, 190}, {0x5F, 245},
      {0xA0, 10},  {0xA5, 65},  {0xAA, 10},  {0xAF, 55},  {0xF0, 200}, {0xF5, 245}, {0xFA, 200}, {0xFF, 255},
  };
  for (const auto& [rop, expected] : table) {
    // The code before has overwritten the pixel, so D is set again each time.
    Set(2, 3, 0x0A0A0A);
    ASSERT_EQ(RPPixel(&dc_, header(), 3, 2, 0xC8C8C8, rop), 0);
    // The factor repeats the byte in all three channels: 55 is 0x37 and becomes 0x373737.
    EXPECT_EQ(Get(2, 3), uint32_t(expected) * 0x010101u) << std::hex << int(rop);
  }
  // Channels stay apart: red 10 against 200, green 200 against 10.
  Set(0, 0, 0x0000C80A);
  // The distance is 190 = 0xBE both ways round, and blue stays 0. A subtraction on the whole
  // colour would borrow from one channel to the next.
  RPPixel(&dc_, header(), 0, 0, 0x00000AC8, 0x5A);
  EXPECT_EQ(Get(0, 0), 0x0000BEBEu);
}

// Only the unknown code is reported as a failure, and it is found before the position is looked
// at; positions outside the band return 0.
TEST_F(Primitives, PixelOutsideTheBandOrWithAnotherCodeDrawsNothing) {
  const auto before = Bits();
  EXPECT_EQ(RPPixel(&dc_, header(), 3, 1, 0x123456, 0x66), -1622);
  EXPECT_EQ(RPPixel(&dc_, header(), 12, 1, 0x123456, 0xF0), 0);
  EXPECT_EQ(RPPixel(&dc_, header(), 0, 4, 0x123456, 0xF0), 0);
  EXPECT_EQ(RPPixel(&dc_, header(), 0, -1, 0x123456, 0xF0), 0);
  DeviceContext stranger;  // no size mark
  // The band pointer alone is not enough: MakeBand also sets sizeMark in dc_, and a context
  // without it draws nothing.
  stranger.colourBand = band_.get();
  EXPECT_EQ(RPPixel(&stranger, header(), 0, 0, 0x123456, 0xF0), 0);
  EXPECT_EQ(Bits(), before);
}

TEST_F(Primitives, LineRunsSlicesAndStaysInsideTheBand) {
  // Two pixels, one full slice of two (the error is negative), two more;
  // each run ends with a step down.
  SliceLine line{};
  line.x0 = 0;
  line.y0 = 0;
  line.runStepX = 1;
  line.adjustY = 1;
  line.errorStart = -1;
  line.firstRun = 2;
  line.slices = 1;
  line.wholeRun = 2;
  line.lastRun = 2;
  // The first run covers columns 0 and 1 and leaves the cursor at column 2; the adjustment then
  // only goes down, so the next run starts at row 1, column 2.
  ASSERT_EQ(RPDrawLine(&dc_, header(), &line, 0, 0, 0xF0, 0x000000), 0);
  std::set<std::pair<int, int>> drawn;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 12; ++c)
      if (Get(r, c) == 0) drawn.insert({r, c});
  EXPECT_EQ(drawn, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}));

  // A slice with a non-negative error is one pixel longer; positions that
  // would leave the band stay on its edge.
  MakeBand(12, 4, 100);
  line = SliceLine{};
  line.x0 = 9;
  line.y0 = 2;
  line.runStepX = 1;
  line.adjustY = 1;
  line.errorStart = 0;
  line.slices = 2;
  line.wholeRun = 1;
  line.errorAddNonNegative = -5;
  // Error 0 makes the first slice 2 pixels long, at columns 9 and 10 of row 2. The error is then
  // -5, so the second slice is 1 pixel at row 3, column 11, and the step after it stays on column
  // 11.
  ASSERT_EQ(RPDrawLine(&dc_, header(), &line, 0, 0, 0xF0, 0x000000), 0);
  drawn.clear();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 12; ++c)
      if (Get(r, c) == 0) drawn.insert({r, c});
  EXPECT_EQ(drawn, (std::set<std::pair<int, int>>{{2, 9}, {2, 10}, {3, 11}}));

  // Nothing to draw, or a code outside the sixteen.
  MakeBand(12, 4, 100);
  const auto before = Bits();
  line = SliceLine{};
  EXPECT_EQ(RPDrawLine(&dc_, header(), &line, 0, 0, 0xF0, 0), 0);
  line.firstRun = 3;
  line.runStepX = 1;
  // 0xAA is one of the sixteen and runs through the line, but it writes D back; 0xCC is refused,
  // also with result 0.
  EXPECT_EQ(RPDrawLine(&dc_, header(), &line, 0, 0, 0xAA, 0), 0);
  EXPECT_EQ(RPDrawLine(&dc_, header(), &line, 0, 0, 0xCC, 0), 0);
  EXPECT_EQ(Bits(), before);
}

// Takes the logical brush by value so that a test can write it as a braced list. The caller
// releases the brush if it got a pattern.
RPBRUSH Realise(DeviceContext* dc, RPLOGBRUSH logical, uint8_t xs, uint8_t ys, uint32_t origin = 0,
                uint32_t background = 0xFFFFFF) {
  RPBRUSH b{};
  EXPECT_EQ(RPRealizeBrush(dc, &logical, &b, origin, xs, ys, 0, background), int32_t(sizeof(RPBRUSH)));
  return b;
}

// Row and column count from the pattern's own corner; the brush's origin is not applied. A pattern
// row is three planes of patternWidth bytes, the low byte of the colour first.
uint32_t PatternAt(const RPBRUSH& b, int row, int column) {
  const uint8_t* r = b.pattern + size_t(row) * 3 * size_t(b.patternWidth);
  return uint32_t(r[column]) | uint32_t(r[b.patternWidth + column]) << 8 | uint32_t(r[2 * b.patternWidth + column]) << 16;
}

TEST_F(Primitives, BrushSizeQueryAndReleases) {
  // With neither a logical brush nor a result the call returns the size a brush needs; with only a
  // result it returns 0 and leaves that brush as it was.
  EXPECT_EQ(RPRealizeBrush(&dc_, nullptr, nullptr, 0, 1, 1, 0, 0), int32_t(sizeof(RPBRUSH)));
  RPBRUSH untouched{};
  untouched.colour = 77;
  EXPECT_EQ(RPRealizeBrush(&dc_, nullptr, &untouched, 0, 1, 1, 0, 0), 0);
  EXPECT_EQ(untouched.colour, 77u);

  // The low word of the origin is x and the high word y.
  RPBRUSH solid = Realise(&dc_, {kBrushSolid, 0x112233, 0}, 1, 1, 0x00050003);
  EXPECT_EQ(solid.originX, 3);
  EXPECT_EQ(solid.originY, 5);
  EXPECT_EQ(solid.pattern, nullptr);
  EXPECT_EQ(RPRealizeBrush(&dc_, &solid, nullptr, 0, 0, 0, 0, 0), 0);

  // A monochrome pattern brush owns its pattern and its copy of the bits.
  uint8_t bits[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  const win::HGlobal h = GlobalHeader(Header(bits, 8, 2, 4, 1, 1));
  RPBRUSH pattern = Realise(&dc_, {kBrushPattern, 0x0000FF, int16_t(h)}, 1, 1);
  ASSERT_NE(pattern.pattern, nullptr);
  ASSERT_NE(pattern.monoCopy, nullptr);
  EXPECT_EQ(PatternAt(pattern, 0, 0), 0x0000FFu);  // a 1 bit: the brush colour
  EXPECT_EQ(PatternAt(pattern, 0, 1), 0xFFFFFFu);  // a 0 bit: the background
  // Releasing writes to the brush passed in: both pointers are null afterwards, so it no longer
  // refers to the freed memory.
  EXPECT_EQ(RPRealizeBrush(&dc_, &pattern, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(pattern.pattern, nullptr);
  EXPECT_EQ(pattern.monoCopy, nullptr);
  win::GlobalFree(h);
}

TEST_F(Primitives, HatchCellsFollowTheRuleForEverySize) {
  // Scales 2 and 1: a 16 x 8 pattern whose diagonal takes two columns a row.
  RPBRUSH b = Realise(&dc_, {kBrushHatched, 0x000000, 2}, 2, 1);
  ASSERT_EQ(b.patternWidth, 16);
  ASSERT_EQ(b.patternHeight, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c)
      ASSERT_EQ(PatternAt(b, r, c), (c == 2 * r || c == 2 * r + 1) ? 0u : 0xFFFFFFu) << r << "," << c;
  RPRealizeBrush(&dc_, &b, nullptr, 0, 0, 0, 0, 0);

  // Single cells worked out from the rule. For style 3 at 32 x 16, row 15 starts at 15 x 32 / 16 =
  // 30, and columns 30 and 31 mirror to 1 and 0.
  struct Cell {
    int style, width, height, row, column;
    bool set;
  } cells[] = {
      {0, 8, 8, 0, 5, true},    {0, 8, 8, 1, 5, false},   {1, 16, 8, 7, 0, true},  {1, 16, 8, 7, 1, false},
      {2, 8, 8, 3, 3, true},    {2, 8, 8, 3, 4, false},   {3, 8, 8, 0, 7, true},   {3, 8, 8, 0, 0, false},
      {3, 32, 16, 15, 0, true}, {3, 32, 16, 15, 1, true}, {4, 32, 32, 31, 0, true}, {4, 32, 32, 0, 31, true},
      {4, 32, 32, 5, 5, false}, {5, 16, 16, 4, 4, true},  {5, 16, 16, 4, 11, true}, {5, 16, 16, 4, 5, false},
      // A size outside the five listed: 8 wide and 16 high, one column a
      // row, every column twice.
      {2, 8, 16, 3, 1, true},   {2, 8, 16, 3, 2, false},
  };
  for (const Cell& c : cells)
    EXPECT_EQ(render24::HatchBit(c.style, c.row, c.column, c.width, c.height), c.set)
        << c.style << " " << c.width << "x" << c.height << " (" << c.row << "," << c.column << ")";
}

TEST_F(Primitives, UnusableHatchesAndPatternsGiveSolidBrushes) {
  const win::HGlobal small = win::GlobalAlloc(win::kGhnd, 4);
  uint8_t bits[64] = {};
  const win::HGlobal unaccepted = GlobalHeader(Header(bits, 8, 8, 8, 1, 4));  // not an accepted format
  // Two styles outside 0 to 5, no bitmap, a block too small for a header, a format that is not
  // accepted and a handle that was not allocated. Realising still succeeds in each case; the brush
  // then has no pattern and keeps its colour.
  const RPLOGBRUSH logicals[] = {{kBrushHatched, 0x42, 6},           {kBrushHatched, 0x42, -1},
                                 {kBrushPattern, 0x42, 0},           {kBrushPattern, 0x42, int16_t(small)},
                                 {kBrushPattern, 0x42, int16_t(unaccepted)}, {kBrushPattern, 0x42, 0x7FFF}};
  for (const RPLOGBRUSH& l : logicals) {
    RPBRUSH b = Realise(&dc_, l, 1, 1);
    EXPECT_EQ(b.patternWidth, 0) << l.style << " " << l.hatch;
    EXPECT_EQ(b.pattern, nullptr);
    EXPECT_EQ(b.colour, 0x42u);
  }
  win::GlobalFree(small);
  win::GlobalFree(unaccepted);
}

TEST_F(Primitives, PatternOfAtMost32767PixelsASide) {
  // One-row monochrome bitmaps: 4681 pixels at scale 7 make 32767 columns
  // (kept), 4096 at scale 8 make 32768 (too wide: a solid brush). The
  // one-column bitmaps do the same for the height.
  std::vector<uint8_t> bits(4681, 0xFF);
  struct Case {
    uint16_t width, height, widthBytes;
    uint8_t xs, ys;
    int16_t patternWidth, patternHeight;
  } cases[] = {
      {4681, 1, 586, 7, 1, 32767, 1}, {4096, 1, 512, 8, 1, 0, 0},
      {1, 4681, 1, 1, 7, 1, 32767},   {1, 4096, 1, 1, 8, 0, 0},
  };
  for (const Case& c : cases) {
    const win::HGlobal h = GlobalHeader(Header(bits.data(), c.width, c.height, c.widthBytes, 1, 1));
    RPBRUSH b = Realise(&dc_, {kBrushPattern, 0x0000FF, int16_t(h)}, c.xs, c.ys);
    EXPECT_EQ(b.patternWidth, c.patternWidth) << c.width << "x" << c.height;
    EXPECT_EQ(b.patternHeight, c.patternHeight) << c.width << "x" << c.height;
    if (c.patternWidth) {
      ASSERT_NE(b.pattern, nullptr);
      // Every bit is 1, so the last pixel has the brush colour if the expansion reached the far
      // end of the pattern.
      EXPECT_EQ(PatternAt(b, c.patternHeight - 1, c.patternWidth - 1), 0x0000FFu);
    } else {
      EXPECT_EQ(b.pattern, nullptr);
    }
    RPRealizeBrush(&dc_, &b, nullptr, 0, 0, 0, 0, 0);
    win::GlobalFree(h);
  }
}

TEST_F(Primitives, ColourPatternIsRepeatedByItsScales) {
  // 2 x 2 pixels of three planes, rows holding red, green and blue planes.
  uint8_t bits[2 * 3 * 4] = {};
  const uint32_t colours[2][2] = {{0x010203, 0x040506}, {0x070809, 0x0A0B0C}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k) bits[(r * 3 + k) * 4 + c] = uint8_t(colours[r][c] >> (8 * k));
  const win::HGlobal h = GlobalHeader(Header(bits, 2, 2, 4, 3, 8));
  // Each source pixel becomes 3 columns by 2 rows: the pattern's pixel (3, 5) comes from source
  // row 3 / 2 = 1 and column 5 / 3 = 1.
  RPBRUSH b = Realise(&dc_, {kBrushPattern, 0, int16_t(h)}, 3, 2);
  ASSERT_EQ(b.patternWidth, 6);
  ASSERT_EQ(b.patternHeight, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(PatternAt(b, r, c), colours[r / 2][c / 3]) << r << "," << c;
  // A pattern of three planes has its own colours, so no monochrome copy is kept for it.
  EXPECT_EQ(b.monoCopy, nullptr);
  RPRealizeBrush(&dc_, &b, nullptr, 0, 0, 0, 0, 0);
  win::GlobalFree(h);
}

TEST_F(Primitives, ScanRowsTakeThePatternFromTheOriginAndStayInTheBand) {
  RPBRUSH b = Realise(&dc_, {kBrushHatched, 0x000000, 1}, 1, 1, 0x00010002);  // column 0 of each 8: origin x 2, y 1
  RPSPAN spans[3] = {};
  spans[0] = {1, -3, 20, {}};   // cut to the band's 12 columns
  spans[1] = {2, 4, 4, {}};     // empty
  spans[2] = {9, 0, 5, {}};     // below the band
  ASSERT_EQ(RPFillScanRows(&dc_, header(), 3, spans, &b, 0, 0, 0xF0), 0);
  // Columns 2 and 10 are the ones 0 and 8 right of the origin, so only they show the hatch line;
  // the others have the background colour.
  for (int c = 0; c < 12; ++c) EXPECT_EQ(Get(1, c), (c - 2) % 8 == 0 ? 0u : 0xFFFFFFu) << c;
  for (int c = 0; c < 12; ++c) EXPECT_EQ(Get(2, c), 0x646464u) << c;
  // Without a brush P is 0.
  spans[0] = {0, 0, 3, {}};
  // 0xFA is the larger of D and P: with P = 0 the pixel keeps 100. The 0x123456 passed here is not
  // taken as the pen colour, as the next call shows by drawing 0.
  ASSERT_EQ(RPFillScanRows(&dc_, header(), 1, spans, nullptr, 0x123456, 0, 0xFA), 0);
  EXPECT_EQ(Get(0, 0), 0x646464u);
  ASSERT_EQ(RPFillScanRows(&dc_, header(), 1, spans, nullptr, 0x123456, 0, 0xF0), 0);
  EXPECT_EQ(Get(0, 2), 0u);
  // The end of a span is not part of it, so column 3 stays untouched.
  EXPECT_EQ(Get(0, 3), 0x646464u);
  const auto before = Bits();
  EXPECT_EQ(RPFillScanRows(&dc_, header(), 1, spans, &b, 0, 0, 0xAA), 0);
  EXPECT_EQ(Bits(), before);
  RPRealizeBrush(&dc_, &b, nullptr, 0, 0, 0, 0, 0);
}

TEST_F(Primitives, CapabilitiesAndTheStretchStub) {
  RPCAPS caps{};
  // A value other than 0, so the check shows that the call overwrites the flags.
  caps.flags = 9;
  EXPECT_EQ(RPGetCapabilities(&caps), &caps);
  EXPECT_EQ(caps.flags, 0);
  EXPECT_EQ(caps.realizeBrush, &RPRealizeBrush);
  EXPECT_EQ(caps.pixel, &RPPixel);
  EXPECT_EQ(caps.line, &RPDrawLine);
  EXPECT_EQ(caps.scanRows, &RPFillScanRows);
  EXPECT_EQ(caps.blit, &RPBitBlt);
  EXPECT_EQ(caps.stretch, &RPStretchDIBits);
  // The stub returns 1 whatever it is given, even without a context.
  EXPECT_EQ(RPStretchDIBits(nullptr), 1);
  EXPECT_EQ(RPStretchDIBits(&dc_, 1, 2, nullptr), 1);
}

}  // namespace
