// The test reader itself: streams broken by hand are refused, naming the
// block that broke a rule.
#include <string>

#include "kernel/km_packets.h"
#include "kernel/tests/km_fixture.h"
#include "platform/kgre/clip.h"
#include "platform/kgre/path.h"

namespace kmtest {
namespace {

using Blocks = std::vector<std::vector<uint8_t>>;

// One way to break a stream: write produces a valid one, mend edits a copy of its blocks, and
// error is the exact message expected.
struct BrokenCase {
  const char* name;
  std::function<void(KMDEVICE*)> write;
  std::function<void(Blocks*)> mend;  // the hand that breaks the stream
  std::string error;
};

// Lets the test framework show the case by name.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenStreams : public WriterTest, public ::testing::WithParamInterface<BrokenCase> {};

// Rectangles are 1 by 1, side by side. A clip packet holds at most 20, so 300 of them need a run
// of several packets.
void PaintWithClip(KMDEVICE* d, int rects) {
  auto p = Lead<KM_PAINT_PACKET>(KM_PAINT);
  p.clip_present = 1;
  std::vector<kgre::Rect> r;
  for (int i = 0; i < rects; ++i) r.push_back({i, 0, i + 1, 1});
  kgre::Clip c = kgre::ComplexClip(r);
  ASSERT_EQ(KMWritePacket(d, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMWriteClip(d, &c, 0), KM_OK);
}

void CopyBits(KMDEVICE* d, uint32_t bytes) {
  static std::vector<uint8_t> bits;
  bits.assign(bytes, 1);
  ASSERT_EQ(WriteCopyBits(d, &bits), KM_OK);
}

// Leading packet and line attributes, clip lines too large to share a
// block, then the clip alone.
void StrokeWithClip(KMDEVICE* d) {
  auto p = Lead<KM_STROKEPATH_PACKET>(KM_STROKEPATH);
  p.path_present = p.clip_present = p.line_attrs_present = 1;
  kgre::LineAttrs la;
  std::vector<kgre::Point> pts;
  for (int i = 0; i < 100; ++i) pts.insert(pts.end(), {{0, i}, {30, i}});
  kgre::Path path = kgre::MakePath({kgre::PolygonFigure(pts, false)});
  kgre::Clip c = kgre::RectClip({0, 0, 100, 100});
  // The counts 3, 2, 1 and 0 in these four calls match the sub-packets still to be written after
  // each.
  ASSERT_EQ(KMWritePacket(d, &p, sizeof p, 3, true), KM_OK);
  ASSERT_EQ(KMWriteLineAttrs(d, &la, 2), KM_OK);
  ASSERT_EQ(KMWriteClipLines(d, &path, &c, nullptr, &la, 1), KM_OK);
  ASSERT_EQ(KMWriteClip(d, &c, 0), KM_OK);
}

// The type word is little-endian, so its top bit is 0x80 of byte 3.
void SetEndBit(std::vector<uint8_t>* b) { (*b)[3] |= 0x80; }

TEST_P(BrokenStreams, AreRefused) {
  GetParam().write(dev);
  Blocks blocks = sink.blocks;
  {
    // The untouched stream must pass first; otherwise a refusal below could come from the writer
    // and not from the mend.
    KmStreamReader whole;
    for (const auto& b : blocks) whole.Feed(b.data(), b.size());
    ASSERT_TRUE(whole.Finish()) << "unbroken: " << whole.error();
  }
  GetParam().mend(&blocks);
  KmStreamReader r;
  // Feed's answers can be ignored because the reader keeps its first error and Finish reports it.
  for (const auto& b : blocks) r.Feed(b.data(), b.size());
  EXPECT_FALSE(r.Finish());
  EXPECT_EQ(r.error(), GetParam().error);
}

// The offsets follow from the packet sizes. Paint takes 32 bytes, so 32 + 9 is the clip's size
// field (49 becomes 65) and byte 35 is the top of its type word. Cutting to 60 leaves 28 of the
// clip's 49 bytes. In the StrokePath case the line attributes share block 0, leaving clip lines
// and clip as the 2 missing.
const BrokenCase kBroken[] = {
    {"WrongClipSizeField", [](KMDEVICE* d) { PaintWithClip(d, 2); },
     [](Blocks* b) { (*b)[0][32 + 9] += 16; }, "block 0: clip packet size field 65 for 2 rectangles"},
    {"MissingChunk",
     [](KMDEVICE* d) {
       // 0x40001 bytes give blocks for lead, header, 262144 bytes and 1 byte. With block 3 erased,
       // the 4-byte page packet stands where that single byte belongs.
       CopyBits(d, 0x40001);
       KM_SIMPLE_PACKET page{KM_STARTPAGE};
       KMWritePacket(d, &page, sizeof page, 0, true);
     },
     [](Blocks* b) { b->erase(b->begin() + 3); }, "block 3: bitmap data block of 4 bytes where 1 belong"},
    {"StreamEndsBeforeTheData", [](KMDEVICE* d) { CopyBits(d, 10); }, [](Blocks* b) { b->pop_back(); },
     "block 2: stream ends inside a CopyBits group"},
    {"EndBitInsideAGroup", [](KMDEVICE* d) { StrokeWithClip(d); }, [](Blocks* b) { SetEndBit(&(*b)[0]); },
     "block 0: StrokePath group ended with 2 sub-packets missing"},
    {"EndBitEndsAClipRunEarly", [](KMDEVICE* d) { PaintWithClip(d, 300); }, [](Blocks* b) { SetEndBit(&(*b)[0]); },
     "block 1: clip packet outside a group"},
    {"EndBitOnALaterPacketOfTheBlock", [](KMDEVICE* d) { PaintWithClip(d, 2); },
     [](Blocks* b) { (*b)[0][35] |= 0x80; }, "block 0: group-end bit on a packet that does not start the block"},
    {"EndBitMissing", [](KMDEVICE* d) { PaintWithClip(d, 2); },
     [](Blocks* b) {
       (*b)[0][3] &= 0x7F;
       // With the end bit cleared the first Paint group stays open, so the copy's leading packet
       // arrives inside it.
       b->push_back(b->front());
     },
     "block 1: Paint packet inside an open Paint group"},
    {"PacketRunsPastItsBlock", [](KMDEVICE* d) { PaintWithClip(d, 2); }, [](Blocks* b) { (*b)[0].resize(60); },
     "block 0: clip packet of 49 bytes runs past the block"},
    {"EmptyWrite", [](KMDEVICE* d) { PaintWithClip(d, 2); }, [](Blocks* b) { b->insert(b->begin(), std::vector<uint8_t>()); },
     "block 0: an empty write"},
    {"BadPresentFlag", [](KMDEVICE* d) { PaintWithClip(d, 2); }, [](Blocks* b) { (*b)[0][4] = 2; },
     "block 0: Paint present flag at 4 is 2"},
    {"ChunkCountDisagrees", [](KMDEVICE* d) { CopyBits(d, 0x40001); }, [](Blocks* b) { (*b)[1][38] = 3; },
     "block 1: bitmap of 262145 bytes announces 3 chunks"},
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Reader, BrokenStreams, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KmStreamReaderTest, ErrorPacketDropsTheOpenGroupAndItsData) {
  // A bitmap header announcing data, then an error packet in its place.
  std::vector<uint8_t> copybits(40, 0);
  // Type 0x2000 without the end bit; the clip flag at offset 4 is 0, so only the bitmap is
  // awaited.
  copybits[1] = 0x20;
  std::vector<uint8_t> header(50, 0);
  header[0] = 0x80;
  header[3] = 0x80;
  // Announces 10 bytes in one chunk (offset 38). The palette count at 36 stays 0, which calls for
  // a 50-byte header.
  header[12] = 10;
  header[38] = 1;
  // Bytes 4 to 7 are -3 in little-endian. The block is 12 bytes where 10 of data are due, and must
  // still be taken as an error.
  std::vector<uint8_t> error = {0x00, 0x00, 0x04, 0x80, 0xFD, 0xFF, 0xFF, 0xFF, 0x46, 0x37, 0x28, 0x19};
  std::vector<uint8_t> page = {0x00, 0x80, 0x00, 0x80};
  KmStreamReader r;
  for (const auto* b : {&copybits, &header, &error, &page}) r.Feed(b->data(), b->size());
  ASSERT_TRUE(r.Finish()) << r.error();
  // The dropped CopyBits group leaves no entry, so the error comes first and the page second.
  ASSERT_EQ(r.groups().size(), 2u);
  EXPECT_EQ(r.groups()[0].error, -3);
  EXPECT_EQ(r.groups()[1].lead, uint32_t(KM_STARTPAGE));
}

TEST(KmStreamReaderTest, BrushGroupsAreNumberedInOrderOfArrival) {
  std::vector<uint8_t> brush(20, 0);
  // Type 0x200, with the end bit set in byte 3. The zero words ask for no bitmap, so a single
  // block opens and closes a group and the third gets number 2.
  brush[1] = 0x02;
  brush[3] = 0x80;
  KmStreamReader r;
  for (int i = 0; i < 3; ++i) r.Feed(brush.data(), brush.size());
  ASSERT_TRUE(r.Finish()) << r.error();
  EXPECT_EQ(r.groups()[2].brush_id, 2);
}

}  // namespace
}  // namespace kmtest
