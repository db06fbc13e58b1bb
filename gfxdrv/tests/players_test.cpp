// Drawing and brush groups written as the kernel module writes them, seen
// as the calls the mapping makes of the drawing entries and, for a few, as
// the band pixels the page then plays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/list.h"
#include "gfxdrv/tests/drawing_log.h"
#include "gfxdrv/tests/logged_error.h"
#include "gfxdrv/tests/page_fixture.h"

namespace {

using namespace gfxtest;

// Packets the stream builder does not make, laid out by their offsets.
enum : uint32_t {
  // Each value is a single bit, stored in the first word of a packet as its type.
  kStrokeAndFill = 0x2,
  kStrokePath = 0x4,
  kClipLines = 0x20,
  kLineAttrs = 0x100,
  kStretchBlt = 0x400,
  kLineTo = 0x1000,
  kCopyBits = 0x2000,
};

// Takes 16 bytes from `at`, in the order left, top, right, bottom.
void PutRect(Bytes& b, size_t at, Rect r) {
  Put32(b, at, uint32_t(r.left)), Put32(b, at + 4, uint32_t(r.top));
  Put32(b, at + 8, uint32_t(r.right)), Put32(b, at + 12, uint32_t(r.bottom));
}

// The mix fills the last four bytes, 52 to 55. Bytes not written here stay zero, as in the other
// builders.
Bytes LineToPacket(uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mix) {
  Bytes b(56);
  Put32(b, 0, kLineTo), Put32(b, 8, 1), Put32(b, 12, colour);
  Put32(b, 16, uint32_t(x1)), Put32(b, 20, uint32_t(y1)), Put32(b, 24, uint32_t(x2)), Put32(b, 28, uint32_t(y2));
  Put32(b, 52, mix);
  return b;
}

// Each rectangle follows a word set to 1: the word at 56 goes with the destination at 60, the one
// at 76 with the source at 80.
Bytes StretchBltPacket(Rect dest, Rect source) {
  Bytes b(112);
  Put32(b, 0, kStretchBlt), Put32(b, 4, 1), Put32(b, 8, 1);
  Put32(b, 56, 1), PutRect(b, 60, dest);
  Put32(b, 76, 1), PutRect(b, 80, source);
  return b;
}

// There is a source point but no source size. The size comes from the destination, as the copy in
// the blt test shows.
Bytes CopyBitsPacket(Rect dest, int32_t x, int32_t y) {
  Bytes b(40);
  Put32(b, 0, kCopyBits), Put32(b, 8, 1), PutRect(b, 12, dest);
  Put32(b, 28, 1), Put32(b, 32, uint32_t(x)), Put32(b, 36, uint32_t(y));
  return b;
}

// With `attrs` set, a line attributes packet has to follow in the group; the malformed cases put a
// clip packet there and expect 0.
Bytes StrokePathPacket(uint32_t colour, bool attrs, uint32_t mix) {
  Bytes b(40);
  Put32(b, 0, kStrokePath), Put32(b, 4, 1), Put32(b, 12, 1), Put32(b, 16, colour);
  Put32(b, 32, attrs), Put32(b, 36, mix);
  return b;
}

Bytes LineAttrsPacket(uint32_t flags, const std::vector<uint32_t>& styles) {
  // Styles start at offset 16, and there is room for at least one: none or one gives 20 bytes,
  // three give 28.
  Bytes b(styles.size() < 2 ? 20 : 16 + 4 * styles.size());
  Put32(b, 0, kLineAttrs), Put32(b, 4, flags), Put32(b, 8, uint32_t(styles.size()));
  for (size_t i = 0; i < styles.size(); ++i) Put32(b, 16 + 4 * i, styles[i]);
  return b;
}

// Lines in pixels, one record each without runs.
Bytes ClipLinesPacket(const std::vector<Rect>& lines) {
  // A 12-byte header, then 24 bytes for each line, so two lines take 60. The header repeats the
  // whole size at offset 8. The line's ends fill 16 bytes of its record and the other 8 stay zero.
  Bytes b(12 + 24 * lines.size());
  Put32(b, 0, kClipLines), Put32(b, 4, uint32_t(lines.size())), Put32(b, 8, uint32_t(b.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    PutRect(b, 12 + 24 * i, {lines[i].left * 16, lines[i].top * 16, lines[i].right * 16, lines[i].bottom * 16});
  // Line ends are stored in sixteenths of a pixel, so pixel 10 is written as 160.
  return b;
}

// The packet keeps its type word, so it is still recognised for what it is but is too short for
// it.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// Unit squares side by side in one row: Rects(20, 5) covers x from 0 to 20 and y from 5 to 6.
std::vector<Rect> Rects(int n, int top) {
  std::vector<Rect> r;
  for (int i = 0; i < n; ++i) r.push_back({i, top, i + 1, top + 1});
  return r;
}

class Players : public DrawingJobTest {
 protected:
  void SetUp() override {
    DrawingJobTest::SetUp();
    // Brush packets add their records to this list, and paints look them up in it by id.
    State(dc).Brushes = new List;
  }
  // Gives the answer of the last result only, which is what counts for a group spread over several
  // blocks. No result at all gives -1, which no test takes for the 0 of a refused group.
  int32_t Play(const StreamBuilder& b) {
    const std::vector<int32_t> r = WriteAll(dc, b.blocks());
    return r.empty() ? -1 : r.back();
  }
  BRUSHRECORD* BrushAt(uint16_t id) { return static_cast<BRUSHRECORD*>(State(dc).Brushes->Peek(id)); }

  DrawingLog log;
};

TEST_F(Players, AClipOfThirtyRectanglesInTwoPacketsPaintsEachAndEndsWithTheGroup) {
  StreamBuilder b;
  b.Packet(PaintPacket(true, 1, 0x0000FF, 0x0D0D)).Packet(ClipPacket(Rects(20, 5))).Packet(ClipPacket(Rects(10, 7)));
  b.EndGroup();
  JobDataOf(dc)->ScanPass = 1;
  EXPECT_EQ(Play(b), 1);
  ASSERT_EQ(DrawCalls().size(), 1u) << "the page scan sees the paint's bounds once";
  // The bounds join both packets: x from 0 to 20 comes from the first row, y from 5 to 8 from the
  // top of the first row and the bottom of the second.
  EXPECT_EQ((std::vector<int16_t>{DrawCalls()[0].points[0].x, DrawCalls()[0].points[0].y,
                                  DrawCalls()[0].points[1].x, DrawCalls()[0].points[1].y}),
            (std::vector<int16_t>{0, 5, 20, 8}));
  // Calls pile up from one Play to the next, so they are cleared before the drawing pass is
  // counted.
  DrawCalls().clear();
  JobDataOf(dc)->ScanPass = 0;
  EXPECT_EQ(Play(b), 1);
  ASSERT_EQ(DrawCalls().size(), 30u);
  // Calls 0 to 19 come from the first packet and 20 to 29 from the second, in the order of the
  // rectangles.
  EXPECT_EQ(DrawCalls()[19].points[0].x, 19);
  EXPECT_EQ(DrawCalls()[20].points[0].y, 7) << "the second packet's first rectangle";
  EXPECT_EQ(DrawCalls()[29].points[1].x, 10);
  EXPECT_EQ(+DrawCalls()[0].brushLogical.colour, 0x0000FFu);
  EXPECT_EQ(JobDataOf(dc)->PrecomputedScan, nullptr);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Players, BitBltAndStretchBltTakeTheMaskFirstAndTheSourceSecond) {
  // Mask and source differ in width, format and palette, so a mix-up of the two shows in the
  // checks below.
  const BitmapSpec mask{16, 1, 4, 1, {0, 0xFFFFFF}};
  const BitmapSpec source{2, 2, 4, 3, {0x000000, 0x0000FF, 0x00FF00}};
  Bytes blt = BitBltPacket(true, true, false);
  Put32(blt, 36, 1), Put32(blt, 40, 1), Put32(blt, 44, 0);  // source point (1, 0)
  StreamBuilder b;
  b.Packet(blt).Bitmap(mask, Bytes(4, 0xAA)).Bitmap(source, {1, 2, 0, 0, 0, 1, 0, 0}).EndGroup();
  EXPECT_EQ(Play(b), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  const DrawCall& c = DrawCalls()[0];
  EXPECT_TRUE(c.stretch);
  // The info is laid out as a BITMAPINFOHEADER: width at offset 4, bits per pixel at 14, colours
  // used at 32.
  EXPECT_EQ(Get32(c.info, 4), 2u) << "the source's width, not the mask's";
  EXPECT_EQ(c.info[14], 8);
  EXPECT_EQ(Get32(c.info, 32), 3u);
  EXPECT_EQ(c.bits, (Bytes{1, 2, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(c.rop, 0x00CC0020u);
  EXPECT_EQ((std::vector<int>{c.destX, c.destY, c.destW, c.destH, c.srcX, c.srcY}),
            (std::vector<int>{10, 20, 8, 1, 1, 0}));

  DrawCalls().clear();
  StreamBuilder s;
  // The mask is all 0 and the source all 2, so the bits tell which of them was drawn.
  s.Packet(StretchBltPacket({0, 0, 20, 10}, {0, 0, 2, 2})).Bitmap(mask, Bytes(4, 0)).Bitmap(source, Bytes(8, 2));
  s.EndGroup();
  EXPECT_EQ(Play(s), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(Get32(DrawCalls()[0].info, 4), 2u);
  EXPECT_EQ(DrawCalls()[0].bits, Bytes(8, 2));
  EXPECT_EQ((std::vector<int>{DrawCalls()[0].destW, DrawCalls()[0].destH, DrawCalls()[0].srcW, DrawCalls()[0].srcH}),
            (std::vector<int>{20, 10, 2, 2}));

  DrawCalls().clear();
  StreamBuilder copy;
  copy.Packet(CopyBitsPacket({5, 5, 6, 7}, 1, 0)).Bitmap(source, Bytes(8, 0)).EndGroup();
  EXPECT_EQ(Play(copy), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  // The source size follows the destination: 6 - 5 = 1 wide and 7 - 5 = 2 high, starting at x = 1.
  EXPECT_EQ((std::vector<int>{DrawCalls()[0].srcX, DrawCalls()[0].srcW, DrawCalls()[0].srcH}),
            (std::vector<int>{1, 1, 2}));
}

TEST_F(Players, BrushIdsCountTheJobsBrushPackets) {
  StreamBuilder b;
  // The ids are 0, 1 and 2 in order of arrival. The third brush has hatch 3 and colour 0x33, and
  // the paint below must find both under id 2.
  b.Single(BrushPacket(0, 0x000011, 0xFFFFFF, false)).Single(BrushPacket(1, 0x000022, 0xFFFFFF, false));
  b.Single(BrushPacket(3, 0x000033, 0xFFFFFF, false));
  EXPECT_EQ(WriteAll(dc, b.blocks()), (std::vector<int32_t>{1, 1, 1}));
  ASSERT_NE(BrushAt(2), nullptr);
  EXPECT_EQ(BrushAt(2)->kind, uint32_t{kBrushHatched});
  EXPECT_EQ(BrushAt(2)->pattern, nullptr) << "a hatch carries no pattern";
  // Unrelated groups between do not move the ids.
  StreamBuilder line;
  line.Single(LineToPacket(0x00FF00, 0, 0, 5, 5, 0x0D0D));
  EXPECT_EQ(Play(line), 1);
  StreamBuilder paint;
  // With 4 as its second argument, the paint packet's third argument is a brush id and not a
  // colour.
  paint.Packet(PaintPacket(true, 4, 2, 0x0D0D)).Packet(ClipPacket({{0, 0, 4, 4}})).EndGroup();
  DrawCalls().clear();
  EXPECT_EQ(Play(paint), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(+DrawCalls()[0].brushLogical.style, uint16_t{kHatchedBrush});
  EXPECT_EQ(+DrawCalls()[0].brushLogical.hatch, 3);
  EXPECT_EQ(+DrawCalls()[0].brushLogical.colour, 0x000033u);
  StreamBuilder missing;
  // Id 3 is one past the last brush, so the group answers 0.
  missing.Packet(PaintPacket(true, 4, 3, 0x0D0D)).Packet(ClipPacket({{0, 0, 4, 4}})).EndGroup();
  EXPECT_EQ(Play(missing), 0) << "brush 3 is not there";
}

TEST_F(Players, PatternBrushesTakeTheirColoursFromAOneBitPalette) {
  const BitmapSpec eight{8, 8, 4, 1, {0x0000FF, 0x00FF00}};
  StreamBuilder b;
  // The packet's own colours, 1 and 2, must not be used: the foreground comes from palette entry 0
  // and the background from entry 1.
  b.Packet(BrushPacket(6, 1, 2, false)).Bitmap(eight, Bytes(32, 0x55)).EndGroup();
  EXPECT_EQ(Play(b), 1);
  ASSERT_NE(BrushAt(0), nullptr);
  EXPECT_EQ(BrushAt(0)->kind, uint32_t{kBrushPattern});
  EXPECT_EQ(BrushAt(0)->foreground, 0x0000FFu);
  EXPECT_EQ(BrushAt(0)->background, 0x00FF00u);
  ASSERT_NE(BrushAt(0)->pattern, nullptr);
  EXPECT_TRUE(BrushAt(0)->pattern->ownsBits) << "a brush's pattern outlives its group";
  // A pattern smaller than 8x8 repeats to that size: the paint takes it.
  const BitmapSpec small{4, 4, 4, 1, {0, 0xFFFFFF}};
  StreamBuilder s;
  s.Packet(BrushPacket(6, 1, 2, false)).Bitmap(small, Bytes(16, 0)).EndGroup();
  // This is the job's second brush packet, so its id is 1.
  s.Packet(PaintPacket(true, 4, 1, 0x0D0D)).Packet(ClipPacket({{0, 0, 4, 4}})).EndGroup();
  EXPECT_EQ(WriteAll(dc, s.blocks()).back(), 1);
  // The calls were not cleared before this, so the single call also shows that the brush groups
  // themselves draw nothing.
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_TRUE(DrawCalls()[0].brush);
}

TEST_F(Players, ARunLengthPatternIsLoggedAsUnusable) {
  StreamBuilder b;
  b.Packet(BrushPacket(6, 1, 2, false)).Bitmap({8, 8, 8, 8, {}}, Bytes(16, 0)).EndGroup();
  b.Packet(PaintPacket(true, 4, 0, 0x0D0D)).Packet(ClipPacket({{0, 0, 4, 4}})).EndGroup();
  // The results are not looked at here; the outcome is read from the logged error.
  WriteAll(dc, b.blocks());
  gfxtest::ExpectLoggedError(-1601, u"map_surface.cpp");
}

TEST_F(Players, LinesAndStyledStrokes) {
  StreamBuilder b;
  b.Single(LineToPacket(0x0000FF, 0, 0, 65536, 0, 0x0D0D));
  EXPECT_EQ(Play(b), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].style, kPolyline);
  EXPECT_EQ(DrawCalls()[0].points.size(), 3u);
  EXPECT_EQ(+DrawCalls()[0].penLogical.colour, 0x0000FFu);

  DrawCalls().clear();
  StreamBuilder s;
  // The order matters: the stroke, then the line attributes it announced, then the clip lines that
  // hold its path.
  s.Packet(StrokePathPacket(0x00FF00, true, 0x0D0D)).Packet(LineAttrsPacket(kStyleStartsWithGap, {1, 2, 3}));
  s.Packet(ClipLinesPacket({{0, 0, 10, 0}, {10, 0, 10, 10}})).EndGroup();
  EXPECT_EQ(Play(s), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].style, kAlternatePolygon);
  // The two lines meet at (10, 0), which appears once: (0, 0), (10, 0), (10, 10).
  EXPECT_EQ(DrawCalls()[0].points.size(), 3u) << "a stroke is not closed";
  // Each style is scaled by 5, giving 5, 10, 15. An odd count is run through twice so that dashes
  // and gaps alternate. The leading 0 is an empty dash that makes the pattern start with a gap,
  // and the closing 0 brings the count to an even 8.
  EXPECT_EQ(DrawCalls()[0].penStyle, (std::vector<uint32_t>{0, 5, 10, 15, 5, 10, 15, 0}));
  EXPECT_EQ(DrawCalls()[0].mode.bkMode, kTransparent);
}

TEST_F(Players, ASourceKeepsAtMost16383PaletteEntries) {
  BitmapSpec source{2, 2, 4, 3, {}};
  // Each entry holds its own index, so the last one kept can be told by its value.
  for (uint32_t i = 0; i < 16385; ++i) source.palette.push_back(i);
  Bytes blt = BitBltPacket(true, false, false);
  Put32(blt, 36, 1);  // with a source point
  StreamBuilder b;
  b.Packet(blt).Bitmap(source, Bytes(8, 0)).EndGroup();
  EXPECT_EQ(Play(b), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  const DrawCall& c = DrawCalls()[0];
  EXPECT_EQ(Get32(c.info, 32), 16383u);
  // 40 bytes of header and 4 for each of the 16383 colours make 65572, so the two entries over the
  // limit are not in the info at all.
  ASSERT_EQ(c.info.size(), 40u + 4 * 16383);
  EXPECT_EQ(Get32(c.info, 40 + 4 * 16382), 16382u) << "the last entry kept";
}

// Groups that do not fit, name the wrong type or lie about their sizes:
// each answers 0 and none is read outside its entries.
TEST_F(Players, MalformedAndLyingGroupsAnswerZero) {
  const BitmapSpec source{2, 2, 4, 3, {0, 0xFFFFFF}};
  const auto blt = [] {
    Bytes b = BitBltPacket(true, false, false);
    Put32(b, 36, 1);
    return b;
  };
  std::vector<std::pair<const char*, StreamBuilder>> cases;
  // The reference points into `cases` and may be lost when the vector next grows, so each group is
  // completed in the same statement that adds it.
  const auto add = [&](const char* name) -> StreamBuilder& { return cases.emplace_back(name, StreamBuilder{}).second; };
  add("short paint").Single(Cut(PaintPacket(false, 1, 0, 0x0D0D), 20));
  {
    Bytes clip = ClipPacket(Rects(3, 0));
    // A clip packet has its size at offset 9 and its count at 13, neither of them aligned. One is
    // changed at a time, here the count and below the size.
    Put32(clip, 13, 4);  // four rectangles in room for three
    add("clip count past its size").Packet(PaintPacket(true, 1, 0, 0x0D0D)).Packet(clip).EndGroup();
  }
  {
    Bytes clip = ClipPacket(Rects(3, 0));
    Put32(clip, 9, 1000);
    add("clip size past the block").Packet(PaintPacket(true, 1, 0, 0x0D0D)).Packet(clip).EndGroup();
  }
  add("clip promised, none there").Single(PaintPacket(true, 1, 0, 0x0D0D));
  add("bitmap of format 9").Packet(blt()).Bitmap({2, 2, 4, 9, {}}, Bytes(8, 0)).EndGroup();
  // 4 bytes by 4 rows need 16, and 8 are given.
  add("stride x height past the data").Packet(blt()).Bitmap({2, 4, 4, 3, {}}, Bytes(8, 0)).EndGroup();
  // The 24 bytes of data are more than the one row of 4 bytes needs, so it is the stride that
  // fails.
  add("stride too small for a row").Packet(blt()).Bitmap({8, 1, 4, 5, {}}, Bytes(24, 0)).EndGroup();
  {
    Bytes header = BitmapHeader(source, 8, 1);
    Put16(header, 36, 40);  // a palette longer than the header
    // The header goes in raw, so the bit that ends the group is set by hand.
    Put32(header, 0, kBitmap | kGroupEnd);
    add("palette past the header").Packet(blt()).Break().Raw(header).Raw(Bytes(8, 0));
  }
  {
    Bytes lines = ClipLinesPacket({{0, 0, 1, 1}});
    // Five records would need 12 + 5 * 24 = 132 bytes, and the packet has 36.
    Put32(lines, 4, 5);  // five records in room for one
    add("clip lines that lie").Packet(StrokePathPacket(0, false, 0x0D0D)).Packet(lines).EndGroup();
  }
  {
    Bytes attrs = LineAttrsPacket(0, {1, 2});
    // A hundred styles would need 416 bytes, and the packet has 24.
    Put32(attrs, 8, 100);
    add("line attributes past the block").Packet(StrokePathPacket(0, true, 0x0D0D)).Packet(attrs).EndGroup();
  }
  add("line attributes of another type").Packet(StrokePathPacket(0, true, 0x0D0D)).Packet(ClipPacket(Rects(1, 0))).EndGroup();
  add("a mix of no operation").Packet(PaintPacket(true, 1, 0, 0x0D00)).Packet(ClipPacket(Rects(1, 0))).EndGroup();
  add("short brush").Single(Cut(BrushPacket(0, 0, 0, false), 12));
  for (auto& [name, b] : cases) {
    DrawCalls().clear();
    const std::vector<int32_t> results = WriteAll(dc, b.blocks());
    ASSERT_FALSE(results.empty()) << name;
    EXPECT_EQ(results.back(), 0) << name;
    EXPECT_TRUE(DrawCalls().empty()) << name;
    // All cases share one context, so a refused group must leave no entries behind for the next
    // one to pick up.
    EXPECT_EQ(State(dc).group.EntryCount, 0) << name;
  }
}

// The same groups through the real drawing entries into a page's layers.
using PlayedGroups = GroupPageTest;

TEST_F(PlayedGroups, APaintAndABlackBitBltReachTheirLayers) {
  StreamBuilder paint;
  paint.Packet(PaintPacket(true, 1, 0x0000FF, 0x0D0D)).Packet(ClipPacket({{0, 0, 10, 10}, {20, 0, 30, 10}}));
  paint.EndGroup();
  Bytes black = BitBltPacket(false, false, false);
  Put32(black, 80, 0x0000);
  PutRect(black, 20, {40, 20, 50, 30});
  StreamBuilder blt;
  blt.Single(black);
  // Each group goes through both passes before the page is played, and gives one result.
  EXPECT_EQ(BothPasses(paint.blocks()), std::vector<int32_t>{1});
  EXPECT_EQ(BothPasses(blt.blocks()), std::vector<int32_t>{1});
  PlayPage(page);
  EXPECT_EQ(Rgb(5, 5), 0x0000FFu);
  EXPECT_EQ(Rgb(25, 5), 0x0000FFu);
  EXPECT_EQ(Rgb(15, 5), 0xFFFFFFu) << "between the clip rectangles";
  // Red goes to the colour layer alone and black to the black layer alone, so at (45, 25) there is
  // ink while the colour layer stays white.
  EXPECT_FALSE(Ink(5, 5));
  EXPECT_TRUE(Ink(45, 25)) << "black in the black layer";
  EXPECT_EQ(Rgb(45, 25), 0xFFFFFFu);
}

}  // namespace
