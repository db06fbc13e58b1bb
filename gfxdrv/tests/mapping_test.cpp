// The conversions of the drawing-call mapping, and what the mapping hands
// the drawing entries for records built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/common/rop3.h"
#include "engine/dev_cont.h"
#include "gfxdrv/map_surface.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/tests/drawing_log.h"

namespace {

using namespace gfxtest;

// Sixteen units make a pixel, so 24 is 1.5 and gives 2, while 23 is 1.4375 and gives 1. The
// negative cases matter because adding 8 and shifting right by 4 would turn -24 into -1 instead of
// -2.
TEST(MappingConversions, FixedPointHalvesGoAwayFromZero) {
  const struct {
    int32_t fix, pixels;
  } cases[] = {{24, 2}, {-24, -2}, {23, 1}, {8, 1}, {7, 0}, {-8, -1}, {-7, 0}, {32, 2}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(FixToInt(c.fix), c.pixels) << c.fix;
  // Values beyond 16 bits stop at the limit. A plain cast would wrap 40000 to -25536 and throw the
  // point to the other side of the page.
  EXPECT_EQ(ClampToShort(40000), 32767);
  EXPECT_EQ(ClampToShort(-40000), -32768);
  EXPECT_EQ(ClampToShort(-5), -5);
}

TEST(MappingConversions, MixesGiveRop2AndBackgroundMode) {
  DRAWMODE m{};
  // The low byte is the Rop2, here 0x0D or 13. The high byte sets the background: 0x0B, which
  // leaves the destination alone, gives transparent, and 0x0D gives opaque.
  ASSERT_TRUE(MixToDrawMode(0x0B0D, &m));
  EXPECT_EQ(m.Rop2, 13);
  EXPECT_EQ(m.bkMode, kTransparent);
  ASSERT_TRUE(MixToDrawMode(0x0D0D, &m));
  EXPECT_EQ(m.Rop2, 13);
  EXPECT_EQ(m.bkMode, kOpaque);
  ASSERT_TRUE(MixToDrawMode(0x0B01, &m));
  EXPECT_EQ(m.Rop2, 1);
  // The valid Rop2 range is 1 to 16, so both neighbours of the range are refused through the
  // return value.
  EXPECT_FALSE(MixToDrawMode(0x0D00, &m)) << "Rop2 0 is no operation";
  EXPECT_FALSE(MixToDrawMode(0x0D11, &m)) << "nor is 17";
}

// The flags follow from the bits of the operation byte. The pattern matters when its two nibbles
// differ, and the source when the two bit pairs inside a nibble differ. 0x5A has nibbles 0101 and
// 1010, so it uses the pattern, but the pairs in each are equal, so it uses no source.
TEST(MappingConversions, Rop4PicksTheTablesCode) {
  const struct {
    uint32_t rop4, code;
    bool source, pattern;
  } cases[] = {
      {0x0000, 0x00000042, false, false}, {0xFFFF, 0x00FF0062, false, false}, {0xCCCC, 0x00CC0020, true, false},
      {0xF0F0, 0x00F00021, false, true},  {0x5A5A, 0x005A0049, false, true},  {0x5555, 0x00550009, false, false},
      {0xAAAA, 0x00AA0029, false, false}, {0xB8B8, 0x00B8074A, true, true},   {0xE2E2, 0x00E20746, true, true},
      {0x3333, 0x00330008, true, false},  {0x0F0F, 0x000F0001, false, true},  {0x8888, 0x008800C6, true, false},
      {0x6666, 0x00660046, true, false},  {0xEEEE, 0x00EE0086, true, false},  {0x4444, 0x00440328, true, false},
      {0xC0C0, 0x00C000CA, true, true},   {0xBBBB, 0x00BB0226, true, false},  {0xFBFB, 0x00FB0A09, true, true},
      {0x1111, 0x001100A6, true, false},
  };
  for (const auto& c : cases) {
    const RasterOp op = DecodeRop4(c.rop4);
    EXPECT_EQ(op.code, c.code) << std::hex << c.rop4;
    EXPECT_EQ(op.usesSource, c.source) << std::hex << c.rop4;
    EXPECT_EQ(op.usesPattern, c.pattern) << std::hex << c.rop4;
    EXPECT_EQ(op.usesSource, kRop3Table[op.rop3].usesSource) << "agrees with the expression";
    EXPECT_EQ(op.usesPattern, kRop3Table[op.rop3].usesPattern);
  }
  // The table above repeats the same byte in both halves, so only this value tells which byte is
  // read: 0xCC, not 0x34 or 0x12.
  EXPECT_EQ(DecodeRop4(0x12CC34).rop3, 0xCC) << "byte 1 of the ROP4 picks";
  // For operations without a source the pattern plays the pen: 0xF0 copies it (13), 0x5A
  // exclusive-ors it (7), and 0x55 inverts the destination (6).
  EXPECT_EQ(RasterOpOf(0xF0).rop2, 13);
  EXPECT_EQ(RasterOpOf(0x5A).rop2, 7);
  EXPECT_EQ(RasterOpOf(0x55).rop2, 6);
}

TEST(MappingConversions, FormatsOfTheBitmapHeader) {
  // The index is the format code. Codes 7 and 8 are the run-length forms of 4 and 8 bits, with
  // compression 2 and 1 as in a bitmap header. Codes 0 and 9 lie outside the known formats and
  // give 0.
  const uint16_t bits[] = {0, 1, 4, 8, 16, 24, 32, 4, 8, 0};
  const uint32_t compression[] = {0, 0, 0, 0, 0, 0, 0, 2, 1, 0};
  for (uint32_t f = 0; f < 10; ++f) {
    EXPECT_EQ(FormatBits(f), bits[f]) << f;
    EXPECT_EQ(FormatCompression(f), compression[f]) << f;
  }
}

TEST(MappingConversions, SegmentsComeIntoThe16BitRange) {
  // Four points is the most a segment can need: two ends clamped into range and two crossings of
  // the box.
  CVPOINT p[4];
  // The start is in range and stays. The line leaves the box at 32767, and the end 65536 is
  // clamped to 32767 as well, so the last two points coincide.
  ASSERT_EQ(ClipLineTo16(0, 0, 65536, 0, p), 3u);
  EXPECT_EQ((std::vector<int16_t>{p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y}),
            (std::vector<int16_t>{0, 0, 32767, 0, 32767, 0}));
  ASSERT_EQ(ClipLineTo16(10, 20, 30, 40, p), 2u);
  EXPECT_EQ(p[1].x, 30);
  // Both ends outside, through the box: both crossings, nearer one first.
  ASSERT_EQ(ClipLineTo16(40000, 100, -40000, 100, p), 4u);
  EXPECT_EQ((std::vector<int16_t>{p[0].x, p[1].x, p[2].x, p[3].x}),
            (std::vector<int16_t>{32767, 32767, -32768, -32768}));
  EXPECT_EQ(p[1].y, 100);
  // Both ends outside and the segment passes the box by: the ends alone.
  EXPECT_EQ(ClipLineTo16(40000, 40000, 50000, 30000, p), 2u);
  // A slanted crossing is rounded to the nearest pixel.
  ASSERT_EQ(ClipLineTo16(0, 0, 65535, 3, p), 3u);
  EXPECT_EQ(p[1].x, 32767);
  EXPECT_EQ(p[1].y, 1) << "3 x 32767 / 65535 = 1.49998";
}

TEST(MappingConversions, PenStylesFromLineAttributes) {
  // 16 bytes of header, then the entries.
  std::vector<uint8_t> packet(16 + 12, 0);
  const auto put = [&](size_t at, uint32_t v) { std::memcpy(packet.data() + at, &v, 4); };
  // The style flags sit at byte 4, the entry count at 8 and the entries 1, 2, 3 from byte 16.
  put(0, 0x100), put(4, kStyleStartsWithGap), put(8, 3), put(16, 1), put(20, 2), put(24, 3);
  PenStyleRecord r;
  ASSERT_TRUE(BuildPenStyle(LineAttrs{packet.data()}, &r));
  // Each entry comes out times 5. Three is an odd count, so the list is run through twice to keep
  // dashes and gaps alternating. The zero-length dash in front makes the line begin with a gap,
  // and the closing zero brings the count to an even 8. The period is 2 x (5 + 10 + 15) = 60.
  EXPECT_EQ(r.entries, (std::vector<uint32_t>{0, 5, 10, 15, 5, 10, 15, 0}));
  EXPECT_EQ(r.style.count, 8);
  EXPECT_EQ(r.style.period, 60);
  // Without the gap flag and with an even count the entries are only scaled, with no doubling and
  // no zeros.
  put(4, 0), put(8, 2);
  ASSERT_TRUE(BuildPenStyle(LineAttrs{packet.data()}, &r));
  EXPECT_EQ(r.entries, (std::vector<uint32_t>{5, 10}));
  put(8, 0);
  EXPECT_FALSE(BuildPenStyle(LineAttrs{packet.data()}, &r)) << "no entries, no record";
}

// A clip-lines packet of records (x1, y1, x2, y2 in pixels, no runs).
std::vector<uint8_t> ClipLines(const std::vector<std::array<int32_t, 4>>& lines) {
  // A 12-byte header is followed by 24 bytes a line: four coordinates of 4 bytes, then 8 bytes
  // left zero.
  std::vector<uint8_t> b(12 + 24 * lines.size(), 0);
  const auto put = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  put(0, 0x20), put(4, uint32_t(lines.size())), put(8, uint32_t(b.size()));
  // Coordinates go in as sixteenths of a pixel, so 10 is stored as 160.
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t k = 0; k < 4; ++k) put(12 + 24 * i + 4 * k, uint32_t(lines[i][k] * 16));
  return b;
}

TEST(MappingCalls, TwoOpenTrianglesFillAsTwoClosedPolygons) {
  DrawingLog log;
  DeviceContext dc{};
  // A line that begins where the one before ended continues its figure. The third begins at (20,
  // 20), not at (5, 8), and so opens the second triangle.
  const auto packet = ClipLines({{0, 0, 10, 0}, {10, 0, 5, 8}, {20, 20, 30, 20}, {30, 20, 25, 28}});
  // The list points into packet, which must outlive the calls below.
  CLIPLINESLIST lines{4, 1, {packet.data()}};
  dc.closeFigures = 1;
  BRUSHRECORD red{0x0000FF, kBrushSolid, 0, 0, 0, nullptr, nullptr};
  EXPECT_EQ(MapFillPath(&dc, &lines, nullptr, &red, nullptr, 0x0D0D, 0), 1);
  // The fill uses up the request to close figures. If it stayed set, the later stroke would be
  // closed too.
  EXPECT_EQ(dc.closeFigures, 0u);
  ASSERT_EQ(DrawCalls().size(), 2u);
  for (const DrawCall& c : DrawCalls()) {
    EXPECT_EQ(c.style, kAlternatePolygon);
    // Two joined lines give three points, and closing the figure adds the first one again.
    ASSERT_EQ(c.points.size(), 4u);
    EXPECT_EQ(c.points.front().x, c.points.back().x);
    EXPECT_EQ(c.points.front().y, c.points.back().y);
  }
  EXPECT_EQ(DrawCalls()[1].points[1].x, 30);
  DrawCalls().clear();
  // A stroke alone keeps the figures open and goes as an alternate polygon.
  EXPECT_EQ(MapStrokePath(&dc, &lines, nullptr, &red.solidColour, nullptr, nullptr, 0x0D0D), 1);
  ASSERT_EQ(DrawCalls().size(), 2u);
  EXPECT_EQ(DrawCalls()[0].points.size(), 3u);
}

TEST(MappingCalls, BlackAndWhiteRopsPaintWithoutABrushAndSourceRopsNeedTheirSource) {
  DrawingLog log;
  DeviceContext dc{};
  const KM_RECT dest{1, 2, 3, 4};
  const KM_POINT at{0, 0};
  // Operations 0x0000 and 0xFFFF read neither source nor pattern, so all of those arguments may be
  // null.
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0x0000, 0), 1);
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0xFFFF, 0), 1);
  ASSERT_EQ(DrawCalls().size(), 2u);
  for (const DrawCall& c : DrawCalls()) {
    EXPECT_EQ(c.style, kRectangle);
    EXPECT_EQ(c.mode.Rop2, 13);
    EXPECT_EQ((std::vector<int16_t>{c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y}),
              (std::vector<int16_t>{1, 2, 3, 4}));
  }
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, &at, nullptr, nullptr, nullptr, 0xCCCC, 0), 0)
      << "no source";
  BITMAPDESC src{};
  src.format = 1;
  EXPECT_EQ(MapBitBlt(&dc, &src, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0xCCCC, 0), 0)
      << "no source point";
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0xF0F0, 0), 0)
      << "a pattern operation without its brush";
  // The same operation succeeded above, so the missing destination alone makes it fail.
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0000, 0), 0)
      << "no destination";
  // The refused calls above drew nothing before returning 0.
  EXPECT_EQ(DrawCalls().size(), 2u);
  // Keeping the destination draws transparent.
  BRUSHRECORD red{0x0000FF, kBrushSolid, 0, 0, 0, nullptr, nullptr};
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &red, nullptr, 0x5A5A, 0), 1);
  EXPECT_EQ(DrawCalls().back().mode.Rop2, 7);
  EXPECT_EQ(DrawCalls().back().mode.bkMode, kOpaque);
  // 0xAAAA gives back the destination and needs no brush. The call still reaches the drawing entry
  // rather than being dropped.
  EXPECT_EQ(MapBitBlt(&dc, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0xAAAA, 0), 1);
  EXPECT_EQ(DrawCalls().back().mode.bkMode, kTransparent);
}

TEST(MappingSurfaces, SixteenBitLayouts) {
  // The layouts split 0x8421 into blue, green and red bits, low bits first: 5-5-6 for 2, 5-6-5 for
  // 3, 6-5-5 for 4, and 5-5-5 with the top bit ignored for 1. Each part is scaled to 255 and cut:
  // 33 of 63 gives 133, 16 of 31 gives 131 and 1 of 31 gives 8.
  const struct {
    uint16_t layout;
    uint8_t b0, b1, b2;
  } cases[] = {{2, 8, 8, 133}, {3, 8, 133, 131}, {4, 133, 131, 131}, {1, 8, 8, 8}};
  for (const auto& c : cases) {
    uint8_t pixel[4] = {0x21, 0x84, 0, 0};  // 0x8421
    BITMAPDESC s{};
    s.width = 1, s.height = 1, s.dataBytes = 4, s.bits = pixel, s.stride = 4, s.format = 4;
    s.colourLayout = c.layout;
    // Starting from true shows that the conversion clears the flag itself on success.
    bool failed = true;
    OwnedBitmapDesc made = ConvertSurfaceTo24(&s, &failed);
    ASSERT_FALSE(failed);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->format, 5u);
    // One pixel takes 3 bytes, and rows are padded to a multiple of 4.
    EXPECT_EQ(made->stride, 4u);
    EXPECT_EQ((std::vector<uint8_t>(made->bits, made->bits + 3)), (std::vector<uint8_t>{c.b0, c.b1, c.b2}))
        << "layout " << c.layout;
  }
}

TEST(MappingSurfaces, ATopFirstSixteenBitSourceIsDrawnUpright) {
  DrawingLog log;
  DeviceContext dc{};
  // Two rows of one 5-5-5 pixel: pure red on top, pure blue below.
  uint8_t bits[8] = {0x00, 0x7C, 0, 0, 0x1F, 0x00, 0, 0};
  BITMAPDESC s{};
  s.width = 1, s.height = 2, s.dataBytes = 8, s.bits = bits, s.stride = 4, s.format = 4, s.colourLayout = 1;
  s.bitmapFlags = kTopRowFirst;
  const KM_RECT dest{0, 0, 1, 2};
  const KM_POINT at{0, 0};
  ASSERT_EQ(MapBitBlt(&dc, &s, nullptr, nullptr, &dest, &at, nullptr, nullptr, nullptr, 0xCCCC, 0), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  const DrawCall& c = DrawCalls()[0];
  EXPECT_EQ(c.rop, 0x00CC0020u);
  EXPECT_EQ(c.info[14], 24) << "24 bits a pixel";
  ASSERT_EQ(c.bits.size(), 8u);
  // Bottom row first, each pixel blue, green, red.
  EXPECT_EQ((std::vector<uint8_t>(c.bits.begin(), c.bits.begin() + 3)), (std::vector<uint8_t>{255, 0, 0}));
  // The second row starts at byte 4 because its 3 bytes of pixel are padded.
  EXPECT_EQ((std::vector<uint8_t>(c.bits.begin() + 4, c.bits.begin() + 7)), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(c.destW, 1);
  EXPECT_EQ(c.destH, 2);
}

TEST(MappingSurfaces, RedFirstColoursAreExchangedAndThirtyTwoBitsPacked) {
  uint8_t bits[8] = {1, 2, 3, 9, 4, 5, 6, 9};
  BITMAPDESC s{};
  s.width = 2, s.height = 1, s.dataBytes = 8, s.bits = bits, s.stride = 8, s.format = 6, s.identity = 1;
  bool failed = true;
  // A null result does not mean failure. The caller's own surface and bits have been changed, and
  // only the failed flag tells the two apart.
  EXPECT_EQ(ConvertSurfaceTo24(&s, &failed), nullptr) << "packed in place";
  EXPECT_EQ(s.format, 5u);
  EXPECT_EQ(s.stride, 8u);
  // The mark is cleared with the exchange, so a second pass would not swap red and blue back.
  EXPECT_EQ(s.identity, 0u);
  // The fourth byte of each pixel, 9, is dropped, and 1, 2, 3 becomes 3, 2, 1. Six bytes remain,
  // padded to the stride of 8.
  EXPECT_EQ((std::vector<uint8_t>(bits, bits + 6)), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(MappingSurfaces, PatternsOfEightByEightAndSmallerRepeated) {
  // An 8-bit 8x8 surface, bottom row first, whose top row is palette
  // entry 1 (red) and the rest entry 0 (white).
  std::vector<uint8_t> bits(64, 0);
  // With the bottom row first, bytes 56 to 63 are the top row.
  std::fill(bits.begin() + 56, bits.end(), 1);
  uint32_t palette[2] = {0xFFFFFF, 0xFF0000};  // red in bits 16-23
  BITMAPDESC s{};
  s.width = 8, s.height = 8, s.dataBytes = 64, s.bits = bits.data(), s.stride = 8, s.format = 3;
  s.paletteCount = 2, s.palette = palette;
  auto p = CreatePatternBitmap(&s);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->header.planes, 3);
  // Row takes the row and then the plane. Row 0 is the top one whatever the source's order, and
  // red fills plane 0 while planes 1 and 2 stay empty.
  EXPECT_EQ(p->Row(0, 0)[0], 0xFF);
  EXPECT_EQ(p->Row(0, 1)[0], 0x00);
  EXPECT_EQ(p->Row(0, 2)[0], 0x00);
  EXPECT_EQ(p->Row(1, 1)[0], 0xFF) << "white below";

  // Smaller surfaces repeat to 8 x 8: a 2 x 2 one whose bottom row is red,
  // white, and a one-bit one of 3 x 1.
  uint8_t small[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  s.width = 2, s.height = 2, s.dataBytes = 8, s.bits = small, s.stride = 4;
  p = CreatePatternBitmap(&s);
  ASSERT_NE(p, nullptr);
  for (uint32_t row = 0; row < 8; ++row)
    for (uint32_t x = 0; x < 8; ++x) {
      // The source's bottom row lands on the odd rows, and its first pixel on the even columns.
      const bool red = row % 2 == 1 && x % 2 == 0;
      EXPECT_EQ(p->Row(row, 1)[x], red ? 0x00 : 0xFF) << row << "," << x;
      // Red and white both have full red, so plane 0 cannot tell them apart and is 0xFF
      // throughout.
      EXPECT_EQ(p->Row(row, 0)[x], 0xFF) << row << "," << x;
    }
  uint8_t three[4] = {0xA0, 0, 0, 0};  // 1 0 1
  s.width = 3, s.height = 1, s.dataBytes = 4, s.bits = three, s.stride = 4, s.format = 1, s.paletteCount = 0;
  p = CreatePatternBitmap(&s);
  ASSERT_NE(p, nullptr);
  for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(p->Row(row, 0)[0], 0xB6) << "101 101 10, row " << row;
  s.height = 0;
  EXPECT_EQ(CreatePatternBitmap(&s), nullptr) << "an empty surface";
}

}  // namespace
