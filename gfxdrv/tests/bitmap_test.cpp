// StretchDIBitsWin16: refusals, the cut of an overrunning source, and the
// strips of one image joined before they are recorded.
#include <gtest/gtest.h>

#include <vector>

#include "gfxdrv/bitmap_record.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/output_entries.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/realize.h"
#include "gfxdrv/tests/page_fixture.h"

namespace {

using namespace gfxtest;

constexpr uint32_t kSrcCopy = 0x00CC0020, kNotSrcCopy = 0x00330008;

// A bottom-up DIB of 8 columns: each row one byte (padded to 4) of the
// given value; colour 0 black, colour 1 white.
struct Dib {
  // 40 bytes of header and two palette entries of four bytes each; the zero fill already makes
  // colour 0 black.
  std::vector<uint8_t> info = std::vector<uint8_t>(48, 0);
  std::vector<uint8_t> bits;
  Dib(int32_t rows, uint8_t value, uint16_t bit_count = 1) {
    StoreField<uint32_t>(info.data(), 40);
    StoreField<int32_t>(info.data() + 4, 8);
    // A positive height is what makes the rows run bottom-up.
    StoreField<int32_t>(info.data() + 8, rows);
    StoreField<uint16_t>(info.data() + 12, 1);
    StoreField<uint16_t>(info.data() + 14, bit_count);
    info[44] = info[45] = info[46] = 0xFF;
    // A row is four bytes whatever bit_count says, which is enough for 8 columns at one bit only.
    // A test that wants a valid image at a greater depth has to enlarge bits itself.
    for (int32_t r = 0; r < rows; ++r) bits.insert(bits.end(), {value, 0, 0, 0});
  }
};

class Bitmaps : public PagePlayTest {
 protected:
  void SetUp() override {
    PagePlayTest::SetUp();
    page = NewPage(1, 120, 4);
    ResetPageColours(dc);
    JobDataOf(dc)->head.bandState = 2;
  }
  // Sends the bitmap twice, as a job does: once with ScanPass set, for the page scan, and once to
  // draw it. Only the drawing call's result is returned; scan_too is false for a test that has
  // made the scan call on its own.
  uint16_t Draw(const Dib& d, int16_t y, int16_t h, uint16_t src_y, uint16_t src_h, uint32_t rop = kSrcCopy,
                bool scan_too = true) {
    DRAWMODE m = Opaque();
    DDIJOBDATA* job = JobDataOf(dc);
    if (scan_too) {
      job->ScanPass = 1;
      StretchDIBitsWin16(dc, 0, 0, y, 8, h, 0, src_y, 8, src_h, d.bits.data(), uint32_t(d.bits.size()),
                         d.info.data(), nullptr, rop, nullptr, &m, nullptr, 0);
      // Has to be back at 0 before the next call, or that one would count as scanning too and draw
      // nothing.
      job->ScanPass = 0;
    }
    return StretchDIBitsWin16(dc, 0, 0, y, 8, h, 0, src_y, 8, src_h, d.bits.data(), uint32_t(d.bits.size()),
                              d.info.data(), nullptr, rop, nullptr, &m, nullptr, 0);
  }
  // The order matters: strips still held are not in the recording until they are flushed, and the
  // recorders must be closed before the page is rendered from them.
  void Play() {
    FlushDibStrips(dc);
    ASSERT_EQ(page->CloseRecorders(dc), 0);
    ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  }
  // The first byte of a row holds the Dib's 8 columns, with a clear bit for ink: 0x00 is eight
  // black pixels, 0xFF blank paper, 0x0F black on the left half only.
  static uint8_t Row(int y) { return Played().black.rows[size_t(y) * Played().black.widthBytes]; }
  DDIPage* page = nullptr;
};

// The page scan is told which bitmaps leave the destination showing: all
// but seven raster operations, and the two text operations only for a
// one-bit text bitmap.
TEST_F(Bitmaps, RasterOperationsThatKeepTheDestinationAreMarked) {
  struct Case {
    uint32_t rop;
    uint32_t text;
    uint16_t bits;
    uint8_t keeps;
  };
  // The two text operations, 0x00B8074A and 0x00E20746, give 0 only with text set and one bit per
  // pixel; changing either condition gives 1. 0x00FF0061 and 0x00E20747 are one off from listed
  // codes, so a comparison of the high word alone would fail here.
  const Case cases[] = {
      {0x00000042, 0, 1, 0}, {0x000F0001, 0, 1, 0}, {0x00330008, 0, 1, 0}, {0x00AA0029, 0, 1, 0},
      {0x00CC0020, 0, 1, 0}, {0x00F00021, 0, 1, 0}, {0x00FF0062, 0, 1, 0}, {0x00CC0020, 1, 8, 0},
      {0x00B8074A, 1, 1, 0}, {0x00E20746, 1, 1, 0}, {0x00B8074A, 0, 1, 1}, {0x00E20746, 0, 1, 1},
      {0x00B8074A, 1, 8, 1}, {0x00E20746, 1, 8, 1}, {0x00660046, 0, 1, 1}, {0x008800C6, 0, 1, 1},
      {0x00EE0086, 1, 1, 1}, {0x00550009, 0, 1, 1}, {0x00FF0061, 0, 1, 1}, {0x00E20747, 1, 1, 1},
  };
  uint16_t n = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rop << " " << c.text << " " << c.bits);
    page = NewPage(n++, 120, 4);
    Dib d(8, 0x55, c.bits);
    // With the count left at zero, an eight-bit header means 256 colours, far more palette than
    // the 48 bytes of info hold.
    StoreField<uint32_t>(d.info.data() + 32, 2);  // two colours, also at eight bits
    // Eight rows of eight bytes, what 8 columns need at eight bits per pixel; the one-bit cases
    // use less of it.
    d.bits.resize(8 * 8);
    DRAWMODE m = Opaque();
    DibCall call{0, 0, 0, 8, 8, 0, 0, 8, 8, d.bits.data(), uint32_t(d.bits.size()), d.info.data(), nullptr,
                 c.rop, nullptr, &m, nullptr, c.text};
    // Called without an area and then with one, so both forms are exercised; the flag can only be
    // read from the second.
    RegisterBitmapArea(page, dc, call, nullptr);
    PSIOBJECT area{};
    RegisterBitmapArea(page, dc, call, &area);
    EXPECT_EQ(area.flags[kPSIDestination], c.keeps);
  }
}

// A colour bitmap over black text knocks the text out of the black layer
// (TreatBlack) for nine raster operations only.
TEST_F(Bitmaps, NineRasterOperationsKnockBlackTextOutUnderAColourBitmap) {
  Dib red(8, 0x55);
  // Palette entries run blue, green, red, so the third byte makes colour 0 red. Column 4 of 0x55
  // is a clear bit, which puts red over the pixel checked below.
  red.info[40] = 0, red.info[41] = 0, red.info[42] = 0xFF;  // colour 0 red
  const uint32_t knocking[] = {0x00000042, 0x000F0001, 0x00330008, 0x00AA0029, 0x00B8074A,
                               0x00CC0020, 0x00E20746, 0x00F00021, 0x00FF0062};
  // The last three differ by one in the low word from codes that do knock out, so the whole code
  // has to match.
  const uint32_t others[] = {0x00660046, 0x008800C6, 0x00EE0086, 0x00FF0061, 0x00E20747, 0x00CC0021};
  uint16_t n = 2;
  for (bool knocks : {true, false}) {
    for (uint32_t rop : knocks ? std::vector<uint32_t>(std::begin(knocking), std::end(knocking))
                               : std::vector<uint32_t>(std::begin(others), std::end(others))) {
      SCOPED_TRACE(testing::Message() << std::hex << rop);
      // Clears the previous operation's result, so that the check cannot read an old rendering.
      Played() = {};
      page = NewPage(n++, 120, 4);
      // No text is drawn: the rectangle lays down the black, and the object registered over the
      // same 8 x 8 area is what tells the page scan that there is text beneath the bitmap. Both
      // must precede Draw.
      PagePlayTest::Rect(page, false, 0, 0, 8, 8, 0);
      PSIOBJECT text{0, 0, 8, 8, {1, 0, 0, 1, 1, 0}};
      ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &text, dc, &page->PageData), 0);
      page->PageData.treatBlack = 1;
      Draw(red, 0, 8, 0, 8, rop);
      Play();
      EXPECT_EQ(Ink(4, 4), !knocks);
    }
  }
}

TEST_F(Bitmaps, RefusedBitmaps) {
  Dib sixteen(4, 0, 16);
  EXPECT_EQ(Draw(sixteen, 0, 4, 0, 4), 0) << "16 bits per pixel";
  Dib shortBits(40, 0);
  // The header claims 40 rows of four bytes, 160 in all, and only 100 are handed over.
  shortBits.bits.resize(100);
  EXPECT_EQ(Draw(shortBits, 0, 40, 0, 40), 0) << "fewer bits than the header claims";
  Dib fine(4, 0);
  // The image has rows 0 to 3, so a source that starts at row 4 has nothing left to cut down to.
  EXPECT_EQ(Draw(fine, 0, 4, 4, 4), 0) << "source row past the image";
}

TEST_F(Bitmaps, AnOverrunningSourceKeepsItsLastRow) {
  // 100 rows asked from row 10: the 90 that remain, drawn 90 rows high.
  Dib d(100, 0x00);
  // The scan call is made here and not through Draw, which would drop its result; Draw is then
  // told to skip its own scan.
  JobDataOf(dc)->ScanPass = 1;
  DRAWMODE m = Opaque();
  EXPECT_EQ(StretchDIBitsWin16(dc, 0, 0, 0, 8, 100, 0, 10, 8, 100, d.bits.data(), uint32_t(d.bits.size()),
                               d.info.data(), nullptr, kSrcCopy, nullptr, &m, nullptr, 0),
            90);
  JobDataOf(dc)->ScanPass = 0;
  Draw(d, 0, 100, 10, 100, kSrcCopy, false);
  Play();
  EXPECT_EQ(Row(0), 0x00);
  // Source rows 10 to 99 fill rows 0 to 89, and row 90 stays blank because the height was cut
  // rather than the 90 rows stretched to 100.
  EXPECT_EQ(Row(89), 0x00) << "the image's last row is drawn";
  EXPECT_EQ(Row(90), 0xFF);
}

TEST_F(Bitmaps, StripsOfOneImageAreRecordedAsOne) {
  ASSERT_NE(JobDataOf(dc)->DibStrips, nullptr) << "made with the job";
  const Dib black(40, 0x00), white(40, 0xFF), half(40, 0x0F);
  EXPECT_EQ(Draw(black, 0, 40, 0, 40), 40);
  EXPECT_EQ(Draw(white, 40, 40, 0, 40), 40);
  EXPECT_EQ(Draw(half, 80, 40, 0, 40), 40);
  // 3 * 40 rows. That it is not 240 also shows that the scanning call Draw makes first adds
  // nothing to the held strips.
  EXPECT_EQ(JobDataOf(dc)->DibStrips->HeldRows(), 120) << "one image of three strips";
  // Flush answers nonzero when it had strips to record and 0 when there were none, so the flush in
  // Play finds nothing more to do here.
  EXPECT_NE(JobDataOf(dc)->DibStrips->Flush(), 0u) << "held until now";
  EXPECT_EQ(JobDataOf(dc)->DibStrips->Flush(), 0u);
  Play();
  EXPECT_EQ(Row(0), 0x00);
  EXPECT_EQ(Row(39), 0x00);
  EXPECT_EQ(Row(40), 0xFF);
  EXPECT_EQ(Row(80) & 0xFF, 0x0F);
  EXPECT_EQ(Row(119) & 0xFF, 0x0F);
}

TEST_F(Bitmaps, ADifferentRasterOperationRecordsTheHeldStripsFirst) {
  const Dib black(40, 0x00), half(40, 0x0F);
  EXPECT_EQ(Draw(black, 0, 40, 0, 40), 40);
  EXPECT_EQ(Draw(half, 40, 40, 0, 40, kNotSrcCopy), 40);
  // Strips join only under one raster operation. The change records the first 40 rows at once and
  // leaves the second 40 held until Play.
  EXPECT_EQ(JobDataOf(dc)->DibStrips->HeldRows(), 40) << "the first strip went on its own";
  Play();
  EXPECT_EQ(Row(0), 0x00);
  EXPECT_EQ(Row(40), 0xF0) << "the second strip inverted";
}

}  // namespace
