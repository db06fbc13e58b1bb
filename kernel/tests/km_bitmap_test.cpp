// Bitmap sub-packets: palettes, colour order, 16-bit layouts, failures.
#include <string>

#include "kernel/km_packets.h"
#include "kernel/tests/km_fixture.h"
#include "platform/kgre/xlate.h"

namespace kmtest {
namespace {

// One surface format and translation, with the header fields the bitmap packet must then carry.
struct BitmapCase {
  const char* name;
  uint32_t format;
  std::function<kgre::Translation()> xlate;  // null: none
  uint32_t header_bytes;
  std::vector<uint32_t> palette;
  uint32_t color_order;
  uint16_t layout;
};

// GoogleTest finds this by its name and signature and shows the case name in messages in place of
// the raw bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class BitmapHeaders : public WriterTest, public ::testing::WithParamInterface<BitmapCase> {};

// Sixteen even steps of grey, except that entry 5 becomes 0x555555 + 0x40 = 0x555595. That one
// coloured entry gives the palette a colour order to detect; a purely grey one is expected to
// report 0.
std::vector<uint32_t> Grey16() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 0x111111 + (i == 5 ? 0x40 : 0));
  return p;
}

// Sends a CopyBits packet and a bitmap as one group and checks the bitmap header field by field at
// its byte offsets, so a shifted member shows up here.
TEST_P(BitmapHeaders, Fields) {
  const BitmapCase& c = GetParam();
  std::vector<uint8_t> bits(64 * 4, 0x3C);
  kgre::Surface s;
  s.size = {16, 4};
  s.bit_bytes = uint32_t(bits.size());
  s.bits = bits.data();
  // Negative on purpose: the header must carry the row length without its sign, 64 at offset 16.
  s.delta = -64;
  s.unique_id = 77;
  s.format = c.format;
  s.flags = kgre::kBmfTopDown;
  kgre::Translation x;
  if (c.xlate) x = c.xlate();
  auto p = Lead<KM_COPYBITS_PACKET>(KM_COPYBITS);
  // A following value of 1 leaves the group open for the bitmap, which then closes it with 0.
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMWriteBitmap(dev, &s, c.xlate ? &x : nullptr, 0), KM_OK);
  KmStreamReader r = Read();
  const Packet* h = r.groups().at(0).Of(KM_BITMAP).at(0);
  EXPECT_EQ(h->bytes.size(), c.header_bytes);
  EXPECT_EQ(h->U32(4), 16u);
  EXPECT_EQ(h->U32(8), 4u);
  EXPECT_EQ(h->U32(12), 256u);
  EXPECT_EQ(h->U32(16), 64u);
  EXPECT_EQ(h->U32(20), 77u);
  EXPECT_EQ(h->U32(24), c.format);
  EXPECT_EQ(h->U16(28), c.layout);
  EXPECT_EQ(h->U16(30), kgre::kBmfTopDown);
  EXPECT_EQ(h->U32(32), c.color_order);
  // The number of data chunks: the 256 bytes go in one.
  EXPECT_EQ(h->U32(38), 1u);
  std::vector<uint32_t> palette;
  // Entries start at byte 42, and the count sits at offset 36. The header has room for at least
  // two entries, hence 42 + 8 = 50 bytes even with none; 16 entries make 42 + 64 = 106.
  for (uint32_t i = 0; i < h->U16(36); ++i) palette.push_back(h->U32(42 + 4 * i));
  EXPECT_EQ(palette, c.palette);
  EXPECT_EQ(h->data, bits);
}

const BitmapCase kBitmaps[] = {
    {"NoTranslation", kgre::kBmf8Bpp, nullptr, 50, {}, 0, 0},
    {"TwoEntryIndexed", kgre::kBmf1Bpp, [] { return kgre::IndexedTranslation({0x0000FF, 0xFF0000}); }, 50,
     {0x0000FF, 0xFF0000}, 1, 0},
    {"OneEntryIndexedKeepsTheFiftyByteHeader", kgre::kBmf1Bpp, [] { return kgre::IndexedTranslation({0x102030}); },
     50, {0x102030}, 1, 0},
    {"SixteenEntryIndexed", kgre::kBmf4Bpp, [] { return kgre::IndexedTranslation(Grey16()); }, 42 + 64, Grey16(),
     1, 0},
    {"IndexedTranslatedInTheOtherOrder", kgre::kBmf1Bpp,
     [] {
       kgre::Translation x = kgre::IndexedTranslation({0x0000FF, 0xFF0000});
       // Only the table is swapped. The palette sent must still be the original one, while the
       // order changes from the 1 of TwoEntryIndexed to 0.
       x.table = {0xFF0000, 0x0000FF};
       return x;
     },
     50, {0x0000FF, 0xFF0000}, 0, 0},
    {"GreyPaletteHasNoOrder", kgre::kBmf1Bpp, [] { return kgre::IndexedTranslation({0, 0xFFFFFF}); }, 50,
     {0, 0xFFFFFF}, 0, 0},
    {"TableOfANonIndexedSource", kgre::kBmf8Bpp,
     [] {
       kgre::Translation x;
       x.flags = kgre::kXlateTable;
       x.entries = 3;
       // The table holds one colour more than entries says. Three are sent, so the header has 42 +
       // 12 = 54 bytes and the fourth colour must not appear.
       x.table = {0x112233, 0x445566, 0x778899, 0xAABBCC};
       return x;
     },
     42 + 12, {0x112233, 0x445566, 0x778899}, 1, 0},
    {"SixteenBitsWithoutTranslation", kgre::kBmf16Bpp, nullptr, 50, {}, 0, 1},
    {"SixteenBitsFiveFiveFive", kgre::kBmf16Bpp, [] { return kgre::BitfieldTranslation(0x7C00, 0x3E0, 0x1F); }, 50,
     {}, 0, 1},
    {"SixteenBitsRedTopSixBits", kgre::kBmf16Bpp, [] { return kgre::BitfieldTranslation(0xFC00, 0x3E0, 0x1F); }, 50,
     {}, 0, 2},
    {"SixteenBitsFiveSixFive", kgre::kBmf16Bpp, [] { return kgre::BitfieldTranslation(0xF800, 0x7E0, 0x1F); }, 50,
     {}, 0, 3},
    {"SixteenBitsFourFourFour", kgre::kBmf16Bpp, [] { return kgre::BitfieldTranslation(0xF, 0xF0, 0xF00); }, 50, {},
     0, 4},
    {"RgbSource", kgre::kBmf24Bpp, [] { return kgre::Translation(); }, 50, {}, 1, 0},
    {"BgrSource", kgre::kBmf24Bpp,
     [] {
       kgre::Translation x;
       // The sole difference from RgbSource, and it must turn the order from 1 to 0.
       x.src_type = kgre::kPalBgr;
       return x;
     },
     50, {}, 0, 0},
};

// GoogleTest builds the test names from these strings, so a new case needs a unique name of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Writer, BitmapHeaders, ::testing::ValuesIn(kBitmaps),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid 16 by 16 surface of 8 bits per pixel, which each test spoils in one respect before it
// calls Expect.
class BitmapFailures : public WriterTest {
 protected:
  void SetUp() override {
    // The base class has to be set up first; the rest only fills in the surface.
    WriterTest::SetUp();
    bits.assign(256, 0);
    s.size = {16, 16};
    s.bit_bytes = 256;
    s.bits = bits.data();
    s.delta = 16;
    s.format = kgre::kBmf8Bpp;
  }
  // The blocks after the CopyBits packet: what went, and the code sent.
  void Expect(int32_t status, int32_t code) {
    // A packet is left pending on purpose, to show that a failure does not lose what was gathered
    // before it.
    auto p = Lead<KM_COPYBITS_PACKET>(KM_COPYBITS);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
    // The status is what the caller of KMWriteBitmap gets, the code what the receiver reads. The
    // tests pass the code as a literal number, so a change of the value on the wire is noticed.
    EXPECT_EQ(KMWriteBitmap(dev, &s, &x, 0), status);
    // The pending CopyBits packet goes out first, then the error packet
    // alone, and nothing of the bitmap.
    EXPECT_EQ(Shape(), (std::vector<BlockShape>{{40, false}, {12, true}}));
    KmStreamReader r;
    for (const auto& b : sink.blocks) r.Feed(b.data(), b.size());
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.groups().size(), 1u);
    EXPECT_EQ(r.groups()[0].error, code);
  }
  std::vector<uint8_t> bits;
  kgre::Surface s;
  kgre::Translation x;
};

TEST_F(BitmapFailures, EntryCountWithoutTableIsInconsistent) {
  // Four entries are announced while the table stays empty, which must be refused before any
  // header goes out.
  x.entries = 4;
  Expect(KM_BAD_OBJECT, -16);
}

TEST_F(BitmapFailures, HeaderAllocationFails) {
  x = kgre::IndexedTranslation(Grey16());
  kgre::FailAllocation(1);
  Expect(KM_NO_MEMORY, -3);
}

// The header counts palette entries in 16 bits: 65536 cannot be sent,
// 65535 can.
TEST_F(BitmapFailures, PaletteOfMoreThan65535EntriesIsRefused) {
  // 65536 would wrap to 0 in the 16-bit count.
  x.table.assign(65536, 0x808080);
  x.entries = 65536;
  Expect(KM_NO_MEMORY, -3);
  // The error packet ended the first group without marking the device as failed, so the same
  // device can start a new group and take the largest palette allowed.
  x.table.resize(65535);
  x.entries = 65535;
  auto p = Lead<KM_COPYBITS_PACKET>(KM_COPYBITS);
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  EXPECT_EQ(KMWriteBitmap(dev, &s, &x, 0), KM_OK);
}

TEST_F(BitmapFailures, ChunkAllocationFails) {
  // Unlike in the header test the translation has no entries here, yet the failed first allocation
  // must lead to the same two blocks.
  kgre::FailAllocation(1);
  Expect(KM_NO_MEMORY, -3);
}

TEST_F(WriterTest, TwoColourOverrideSendsItsColoursAndOneBlock) {
  // 0x40000 + 8 = 262152 bytes, at 8 bytes per row 32769 rows.
  std::vector<uint8_t> bits(0x40000 + 8, 0x70);
  kgre::Surface s;
  s.size = {64, int32_t(bits.size() / 8)};
  s.bit_bytes = uint32_t(bits.size());
  s.bits = bits.data();
  s.delta = -8;
  s.format = kgre::kBmf1Bpp;
  dev->override_on = 1;
  dev->override_colors[0] = 0x123456;
  dev->override_colors[1] = 0xFFFFFF;
  // Sixteen entries that must not reach the stream: while the override is on, its two colours
  // replace the translation's palette.
  kgre::Translation x = kgre::IndexedTranslation(Grey16());
  auto p = Lead<KM_BITBLT_PACKET>(KM_BITBLT);
  p.source_present = 1;
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMWriteBitmap(dev, &s, &x, 0), KM_OK);
  // The group-end bit sits on the 50-byte header although the bits come after it, since raw data
  // is no packet and has no type word to carry the bit.
  EXPECT_EQ(Shape(), (std::vector<BlockShape>{{88, false}, {50, true}, {bits.size(), false}}));
  KmStreamReader r = Read();
  const Packet* h = r.groups().at(0).Of(KM_BITMAP).at(0);
  EXPECT_EQ(h->U16(36), 2u);
  EXPECT_EQ(h->U32(42), 0x123456u);
  EXPECT_EQ(h->U32(46), 0xFFFFFFu);
  EXPECT_EQ(h->U32(32), 1u);
  // Despite their size the bits count as a single chunk, matching the one data block above.
  EXPECT_EQ(h->U32(38), 1u);
}

// A surface without pixels still needs its header, which completes the group; it announces 0
// chunks and no data block follows.
TEST_F(WriterTest, EmptyBitmapHasNoChunks) {
  kgre::Surface s;
  s.size = {0, 0};
  s.format = kgre::kBmf1Bpp;
  auto p = Lead<KM_COPYBITS_PACKET>(KM_COPYBITS);
  ASSERT_EQ(KMWritePacket(dev, &p, sizeof p, 1, true), KM_OK);
  ASSERT_EQ(KMWriteBitmap(dev, &s, nullptr, 0), KM_OK);
  EXPECT_EQ(Shape(), (std::vector<BlockShape>{{40, false}, {50, true}}));
  KmStreamReader r = Read();
  EXPECT_EQ(r.groups().at(0).Of(KM_BITMAP).at(0)->U32(38), 0u);
}

}  // namespace
}  // namespace kmtest
