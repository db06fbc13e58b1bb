// The block writer and the sub-packet writers, against the stream's rules.
#include <functional>
#include <string>

#include "kernel/km_packets.h"
#include "kernel/tests/km_fixture.h"
#include "platform/kgre/clip.h"
#include "platform/kgre/path.h"

namespace kmtest {
namespace {

// The stripes are 5 wide with gaps of 5 between them, so they do not touch and the clip keeps n
// rectangles.
std::vector<kgre::Rect> Stripes(int n) {
  std::vector<kgre::Rect> r;
  for (int i = 0; i < n; ++i) r.push_back({i * 10, 0, i * 10 + 5, 100});
  return r;
}

// n horizontal lines of 30 pixels, one below the other, open.
kgre::Path Lines(int n) {
  // The points form one open figure, so slanted lines join the level ones: n level lines and n - 1
  // joins, 199 lines for n = 100 and 9 for n = 5.
  std::vector<kgre::Point> pts;
  for (int i = 0; i < n; ++i) {
    pts.push_back({0, i});
    pts.push_back({30, i});
  }
  return kgre::MakePath({kgre::PolygonFigure(pts, false)});
}

// Writes a whole group: the leading packet says that one part is still to follow, and the clip, as
// the last part, passes 0. The clip counts as one part even when it needs several packets. A
// failed first write is returned at once, so no clip goes out without its lead.
int32_t WritePaint(KMDEVICE* dev, kgre::Clip* clip) {
  auto p = Lead<KM_PAINT_PACKET>(KM_PAINT);
  p.clip_present = 1;
  int32_t s = KMWritePacket(dev, &p, sizeof p, 1, true);
  return s ? s : KMWriteClip(dev, clip, 0);
}

// One writing sequence and the blocks it must produce, in order, each as its size and whether it
// carries the group-end bit.
struct GoldenCase {
  const char* name;
  // Takes the recorder as well, so that a case can make a write fail midway.
  std::function<void(KMDEVICE*, kgre::RecorderSink*)> write;
  std::vector<BlockShape> blocks;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenBlocks : public WriterTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenBlocks, Shape) {
  GetParam().write(dev, &sink);
  EXPECT_EQ(Shape(), GetParam().blocks);
  // Bytes left over would go out in front of the next group.
  EXPECT_EQ(dev->staging.used, 0u) << "a group leaves the staging buffer empty";
  Read();
}

// The sizes are worked out from the parts. A clip packet has 17 fixed bytes and 16 for a
// rectangle, up to 20 of them: 17 + 20 x 16 = 337. One rectangle gives 33, so a Paint packet of 32
// with it makes 65.
const GoldenCase kGolden[] = {
    {"GroupInTheBuffer",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       kgre::Clip c = kgre::RectClip({1, 2, 3, 4});
       EXPECT_EQ(WritePaint(d, &c), KM_OK);
     },
     {{65, true}}},
    {"GroupOverTwoBlocksEndsOnItsLast",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       kgre::Clip c = kgre::ComplexClip(Stripes(300));  // 15 packets of 337 bytes
       // Twelve clip packets after the lead make 32 + 4,044 = 4,076 bytes. A thirteenth would pass
       // 4,096, so the buffer goes out first without the bit, and the last three follow in the
       // block that ends the group.
       EXPECT_EQ(WritePaint(d, &c), KM_OK);
     },
     {{32 + 12 * 337, false}, {3 * 337, true}}},
    {"BigPacketWithMoreToFollowGoesAloneWithoutTheBit",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       auto p = Lead<KM_STROKEPATH_PACKET>(KM_STROKEPATH);
       p.path_present = p.clip_present = p.line_attrs_present = 1;
       kgre::LineAttrs la;
       kgre::Path path = Lines(100);  // 199 lines of one run: 12 + 199 x 32 bytes
       kgre::Clip c = kgre::RectClip({0, 0, 100, 100});
       EXPECT_EQ(KMWritePacket(d, &p, sizeof p, 3, true), KM_OK);
       EXPECT_EQ(KMWriteLineAttrs(d, &la, 2), KM_OK);
       // 6,380 bytes do not fit the buffer. The 40 + 20 bytes waiting there must go first to keep
       // the order, then the big packet goes by itself. As the clip is still to come, the bit
       // waits for the clip's block.
       EXPECT_EQ(KMWriteClipLines(d, &path, &c, nullptr, &la, 1), KM_OK);
       EXPECT_EQ(KMWriteClip(d, &c, 0), KM_OK);
     },
     {{60, false}, {12 + 199 * 32, false}, {33, true}}},
    {"BigPacketLastInItsGroupGoesAloneWithTheBit",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       auto p = Lead<KM_FILLPATH_PACKET>(KM_FILLPATH);
       p.path_present = 1;
       kgre::Path path = Lines(100);
       EXPECT_EQ(KMWritePacket(d, &p, sizeof p, 1, true), KM_OK);
       // Nothing follows this time, so the big packet has to carry the bit itself.
       EXPECT_EQ(KMWriteClipLines(d, &path, nullptr, nullptr, nullptr, 0), KM_OK);
     },
     {{40, false}, {12 + 199 * 32, true}}},
    {"OneChunkOf0x40000Bytes",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       std::vector<uint8_t> bits(0x40000, 0x5A);
       // The group ends with the 50-byte bitmap packet. The bitmap's bytes come after it as raw
       // blocks without the bit, at most 0x40000 bytes each.
       EXPECT_EQ(WriteCopyBits(d, &bits), KM_OK);
     },
     {{40, false}, {50, true}, {0x40000, false}}},
    {"TwoChunksOf0x40001Bytes",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       std::vector<uint8_t> bits(0x40001, 0x25);
       // One byte over the limit makes a second raw block of a single byte.
       EXPECT_EQ(WriteCopyBits(d, &bits), KM_OK);
     },
     {{40, false}, {50, true}, {0x40000, false}, {1, false}}},
    {"FortyFiveClipRectangles",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       // 45 rectangles split into 20, 20 and 5; the last packet is 17 + 5 x 16 = 97 bytes, and the
       // group still fits one block.
       kgre::Clip c = kgre::ComplexClip(Stripes(45));
       EXPECT_EQ(WritePaint(d, &c), KM_OK);
     },
     {{32 + 337 + 337 + 97, true}}},
    {"LineAttributesWithoutStyles",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       auto p = Lead<KM_STROKEPATH_PACKET>(KM_STROKEPATH);
       p.path_present = p.line_attrs_present = 1;
       // Default attributes have no styles and take 20 bytes. The path's single line takes 12 + 32
       // = 44, so the block is 40 + 20 + 44 = 104.
       kgre::LineAttrs la;
       kgre::Path path = Lines(1);
       EXPECT_EQ(KMWritePacket(d, &p, sizeof p, 2, true), KM_OK);
       EXPECT_EQ(KMWriteLineAttrs(d, &la, 1), KM_OK);
       EXPECT_EQ(KMWriteClipLines(d, &path, nullptr, nullptr, &la, 0), KM_OK);
     },
     {{40 + 20 + 44, true}}},
    {"FamilyNameOf31CharactersIsQueried",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       kgre::FontMetrics m;
       // The longest name that fits: 31 characters and a closing zero are 64 bytes, which with the
       // 4-byte head make 68.
       m.family_name = std::u16string(31, u'F');
       EXPECT_TRUE(KMQueryDeviceFont(d, &m));
     },
     {{68, true}}},
    {"FamilyNameOf32CharactersIsAnsweredUnwritten",
     [](KMDEVICE* d, kgre::RecorderSink*) {
       kgre::FontMetrics m;
       // One character more leaves no room for the closing zero, so the answer is no and the sink
       // sees no block.
       m.family_name = std::u16string(32, u'F');
       EXPECT_FALSE(KMQueryDeviceFont(d, &m));
     },
     {}},
    {"NothingGoesAfterAFailedWrite",
     [](KMDEVICE* d, kgre::RecorderSink* sink) {
       kgre::Clip c = kgre::RectClip({1, 2, 3, 4});
       EXPECT_EQ(WritePaint(d, &c), KM_OK);
       // The first group is already out, so the failure meets the second one, and the expected
       // list holds the first block alone.
       sink->FailWrite(1);
       kgre::EngSetLastError(0);
       EXPECT_EQ(WritePaint(d, &c), KM_WRITE_FAILED);
       EXPECT_TRUE(d->flags & KM_DEVICE_ERROR);
       EXPECT_EQ(kgre::EngGetLastError(), kgre::kErrorWriteFault);
       KM_SIMPLE_PACKET page{KM_STARTPAGE};
       // The error stays with the device: a new packet is refused before it reaches the sink.
       EXPECT_EQ(KMWritePacket(d, &page, sizeof page, 0, true), KM_WRITE_FAILED);
       // Even the error report is not sent, and it answers with the failed write instead of the
       // code it was given.
       EXPECT_EQ(KMReportError(d, KM_NO_MEMORY), KM_WRITE_FAILED);
     },
     {{65, true}}},
};

INSTANTIATE_TEST_SUITE_P(Writer, GoldenBlocks, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterTest, AShortWriteCountsAsFailedAndEmptiesTheBuffer) {
  auto p = Lead<KM_PAINT_PACKET>(KM_PAINT);
  p.clip_present = 1;
  // The failure is set before the first packet, which still succeeds because it is only staged. It
  // shows when the clip fills the buffer and forces a write.
  sink.ShortWrite(1);
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  kgre::Clip c = kgre::ComplexClip(Stripes(300));
  EXPECT_EQ(KMWriteClip(dev, &c, 0), KM_WRITE_FAILED);
  EXPECT_TRUE(dev->flags & KM_DEVICE_ERROR);
  // The staged bytes are dropped after the failure, so they cannot reach a later write.
  EXPECT_EQ(dev->staging.used, 0u);
  // The recorder keeps the block that was cut short; the last three clip packets are never offered
  // to it.
  EXPECT_EQ(Shape(), (std::vector<BlockShape>{{32 + 12 * 337, false}}));
}

// Packets of a group that fill the 4,096-byte buffer exactly share its
// block; one byte more than the buffer goes alone.
TEST_F(WriterTest, TheBufferTakesPacketsUpToItsLastByte) {
  // 96 + 4,000 fills the buffer to its last byte and stays one block. 96 + 4,001 is one byte too
  // many, so the 96 go first and the 4,001 wait for the closing 4, making 4,005. A packet of 4,097
  // cannot be staged at all.
  struct Case {
    std::vector<uint32_t> sizes;  // the group's packets, the last one closing it
    std::vector<BlockShape> blocks;
  } cases[] = {
      {{96, 4000, 4}, {{4096, false}, {4, true}}},
      {{96, 4001, 4}, {{96, false}, {4005, true}}},
      {{4096, 4}, {{4096, false}, {4, true}}},
      {{4097, 4}, {{4097, false}, {4, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes[1]);
    // A new recorder for each case, so that the shapes of earlier cases do not add up.
    sink = kgre::RecorderSink();
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      std::vector<uint8_t> packet(c.sizes[i]);
      packet[0] = 1;
      // Passes the number of packets still to come, which reaches 0 on the last one and closes the
      // group.
      ASSERT_EQ(KMWritePacket(dev, packet.data(), c.sizes[i], uint32_t(c.sizes.size() - 1 - i), true), KM_OK);
    }
    EXPECT_EQ(Shape(), c.blocks);
    EXPECT_EQ(dev->staging.used, 0u);
  }
}

// The options take a single byte at offset 8, so the fields behind it start at 9, 13 and 17.
// Padding added to the structure would shift them and break the reader.
TEST_F(WriterTest, ClipPacketsKeepTheirOddOffsets) {
  kgre::Clip c = kgre::RectClip({1, 2, 3, 4});
  c.options = 0x5A;
  ASSERT_EQ(WritePaint(dev, &c), KM_OK);
  ASSERT_EQ(sink.blocks.size(), 1u);
  // Skips the 32-byte Paint packet that shares the block.
  std::vector<uint8_t> clip(sink.blocks[0].begin() + 32, sink.blocks[0].end());
  uint32_t id = c.unique_id;
  // Numbers are little-endian. The 33 is the packet's own size, 17 fixed bytes and one rectangle
  // of 16.
  std::vector<uint8_t> want = {0x10, 0, 0, 0,
                               uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24),
                               0x5A,
                               33, 0, 0, 0,
                               1, 0, 0, 0,
                               1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(clip, want);
  // The group-end bit sits on the leading Paint packet, the block's first.
  EXPECT_EQ(sink.blocks[0][3], 0x80);
  EXPECT_EQ(sink.blocks[0][0], 0x00);
  EXPECT_EQ(sink.blocks[0][1], 0x08);
}

TEST_F(WriterTest, ErrorPacketFlushesPendingBytesAndGoesAlone) {
  auto p = Lead<KM_PAINT_PACKET>(KM_PAINT);
  // Announces a packet that never comes, so that the error finds an open group with bytes still
  // staged.
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMReportError(dev, -16), KM_OK);
  EXPECT_EQ(Shape(), (std::vector<BlockShape>{{32, false}, {12, true}}));
  // -16 is stored as F0 FF FF FF, and the 0x80 in the fourth byte is the group-end bit.
  EXPECT_EQ(sink.blocks[1], (std::vector<uint8_t>{0x00, 0x00, 0x04, 0x80, 0xF0, 0xFF, 0xFF, 0xFF, 0x46, 0x37, 0x28, 0x19}));
  KmStreamReader r = Read();
  // The reader sees one group, not two: the error packet closes the group left open and gives it
  // the code.
  ASSERT_EQ(r.groups().size(), 1u);
  EXPECT_EQ(r.groups()[0].error, -16);
}

TEST_F(WriterTest, FontQueryCarriesTheNameAndTheAnswerBack) {
  sink.answer = [](const uint8_t*, uint32_t) { return kgre::kFalse; };
  kgre::FontMetrics m;
  m.family_name = u"Arial";
  EXPECT_FALSE(KMQueryDeviceFont(dev, &m));
  ASSERT_EQ(sink.blocks.size(), 1u);
  const auto& b = sink.blocks[0];
  // The name starts right behind the 4-byte head, two bytes to a character, and is closed by a
  // zero.
  EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 16)),
            (std::vector<uint8_t>{0, 0, 0x40, 0x80, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0, 0, 0}));
  EXPECT_EQ(Read().font_queries(), std::vector<std::u16string>{u"Arial"});
  kgre::FailAllocation(1);
  EXPECT_FALSE(KMQueryDeviceFont(dev, &m));
  // The sink would also answer no, so the unchanged block count is what shows that the query
  // stopped at the failed allocation.
  EXPECT_EQ(sink.blocks.size(), 1u);
}

TEST_F(WriterTest, LineAttributesCarryTheirStyles) {
  const uint32_t style[3] = {3, 2, 1};
  kgre::LineAttrs la;
  la.flags = kgre::kLineStyled;
  la.style_count = 3;
  la.style = style;
  la.style_state = 7;
  auto p = Lead<KM_STROKEPATH_PACKET>(KM_STROKEPATH);
  p.line_attrs_present = 1;
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMWriteLineAttrs(dev, &la, 0), KM_OK);
  KmStreamReader r = Read();
  const Packet* a = r.groups().at(0).Of(KM_LINEATTRS).at(0);
  // 16 fixed bytes and three styles of 4 bytes each; the first is read at 16 and the last at 24.
  EXPECT_EQ(a->bytes.size(), 28u);
  EXPECT_EQ(a->U32(4), kgre::kLineStyled);
  EXPECT_EQ(a->U32(8), 3u);
  EXPECT_EQ(a->U32(12), 7u);
  EXPECT_EQ(a->U32(16), 3u);
  EXPECT_EQ(a->U32(24), 1u);
}

// A curve cannot be written as clip lines, so the group already begun is given up. That is an
// outcome of its own and not an error: the device stays usable.
TEST_F(WriterTest, CurvedPathIsAbandoned) {
  kgre::Figure f = kgre::PolygonFigure({{0, 0}, {10, 0}}, false);
  kgre::PathSegment curve;
  // A curve segment uses its three points, unlike the straight lines the writer can take.
  curve.curve = true;
  curve.p[0] = {kgre::ToFix(20), kgre::ToFix(10)};
  curve.p[1] = {kgre::ToFix(30), kgre::ToFix(10)};
  curve.p[2] = {kgre::ToFix(40), 0};
  f.segments.push_back(curve);
  kgre::Path path = kgre::MakePath({f});
  kgre::LineAttrs la;
  auto p = Lead<KM_STROKEPATH_PACKET>(KM_STROKEPATH);
  p.path_present = p.line_attrs_present = 1;
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 2, true), KM_OK);
  ASSERT_EQ(KMWriteLineAttrs(dev, &la, 1), KM_OK);
  EXPECT_EQ(KMWriteClipLines(dev, &path, nullptr, nullptr, &la, 0), KM_ABANDONED);
  // The 40 + 20 staged bytes go out without the bit, then a 4-byte packet ends the group and marks
  // it as abandoned.
  EXPECT_EQ(Shape(), (std::vector<BlockShape>{{60, false}, {4, true}}));
  EXPECT_FALSE(dev->flags & KM_DEVICE_ERROR);
  KmStreamReader r = Read();
  ASSERT_EQ(r.groups().size(), 1u);
  EXPECT_TRUE(r.groups()[0].abandoned);

  // A failed abandon write leaves the device in error.
  sink.FailWrite(1);
  // Only staged, so it succeeds; the failure waits for the write that giving up the group needs.
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 2, true), KM_OK);
  EXPECT_EQ(KMWriteClipLines(dev, &path, nullptr, nullptr, &la, 0), KM_BAD_OBJECT);
  EXPECT_TRUE(dev->flags & KM_DEVICE_ERROR);
}

TEST_F(WriterTest, ClipLinesOverSeveralPacketsKeepRecordsWhole) {
  // Nine lines across five stripes: four runs to a level line, 56 bytes a
  // record, in packets of 12 + 288 bytes of room.
  kgre::Path path = Lines(5);
  ASSERT_EQ(path.curves, 9u);
  kgre::Clip c = kgre::ComplexClip(Stripes(5));
  auto p = Lead<KM_FILLPATH_PACKET>(KM_FILLPATH);
  p.path_present = p.clip_present = 1;
  // The count of 2 takes the clip lines as one part, however many packets they fill.
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 2, true), KM_OK);
  ASSERT_EQ(KMWriteClipLines(dev, &path, &c, nullptr, nullptr, 1), KM_OK);
  ASSERT_EQ(KMWriteClip(dev, &c, 0), KM_OK);
  KmStreamReader r = Read();
  ASSERT_EQ(r.groups().size(), 1u);
  auto packets = r.groups()[0].Of(KM_CLIPLINES);
  // The five level lines alone take 5 x 56 = 280 of the 288 bytes, so the joining lines must open
  // a second packet.
  ASSERT_GT(packets.size(), 1u);
  // Each line's runs, joined over the records that carry them.
  std::vector<std::vector<int32_t>> runs;
  // No line here has a negative coordinate, so the first record is sure to open a new list.
  std::pair<int32_t, int32_t> last_a{-1, -1}, last_b{-1, -1};
  // Walks the records behind the 12-byte head. A record has 24 bytes with the line's two ends and,
  // at 20, its number of runs; 8 bytes for each run follow.
  for (const Packet* k : packets) {
    size_t at = 12;
    for (uint32_t i = 0; i < k->U32(4); ++i) {
      std::pair<int32_t, int32_t> a{k->I32(at), k->I32(at + 4)}, b{k->I32(at + 8), k->I32(at + 12)};
      // A line whose runs are split over records repeats its ends. Neighbouring lines of this path
      // differ in their ends, so equal ends mean that the same line goes on.
      if (a != last_a || b != last_b) runs.emplace_back();
      last_a = a;
      last_b = b;
      for (uint32_t j = 0; j < k->U32(at + 20); ++j) {
        runs.back().push_back(k->I32(at + 24 + 8 * j));
        runs.back().push_back(k->I32(at + 28 + 8 * j));
      }
      at += 24 + 8 * k->U32(at + 20);
    }
  }
  ASSERT_EQ(runs.size(), 9u);
  // A level line from 0 to 30: pixels 0-4, 10-14, 20-24 and 30 lie in the stripes.
  EXPECT_EQ(runs[0], (std::vector<int32_t>{0, 4, 10, 14, 20, 24, 30, 30}));
}

// A missing object or failed allocation is reported in the stream but does not stop the device, so
// each later call can still send its own error packet.
TEST_F(WriterTest, MissingObjectsAndMemorySendTheErrorPacket) {
  EXPECT_EQ(KMWriteClip(dev, nullptr, 0), KM_BAD_OBJECT);
  EXPECT_EQ(KMWriteClipLines(dev, nullptr, nullptr, nullptr, nullptr, 0), KM_BAD_OBJECT);
  EXPECT_EQ(KMWriteLineAttrs(dev, nullptr, 0), KM_BAD_OBJECT);
  EXPECT_EQ(KMWriteBitmap(dev, nullptr, nullptr, 0), KM_BAD_OBJECT);
  kgre::Path path = Lines(1);
  // Set after the path is built, so that the failure meets the writer's own allocation.
  kgre::FailAllocation(1);
  EXPECT_EQ(KMWriteClipLines(dev, &path, nullptr, nullptr, nullptr, 0), KM_NO_MEMORY);
  kgre::LineAttrs la;
  kgre::FailAllocation(1);
  EXPECT_EQ(KMWriteLineAttrs(dev, &la, 0), KM_NO_MEMORY);
  KmStreamReader r = Read();
  std::vector<int32_t> codes;
  for (const Group& g : r.groups()) codes.push_back(g.error);
  // Four missing objects give -16 and two failed allocations give -3, each in a group of its own
  // and in call order.
  EXPECT_EQ(codes, (std::vector<int32_t>{-16, -16, -16, -16, -3, -3}));
}

}  // namespace
}  // namespace kmtest
