// StretchDIBitsWin16: refusals, the cut of an overrunning source, and the
// strips of one image joined before they are recorded.
#include <gtest/gtest.h>

#include <vector>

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
  std::vector<uint8_t> info = std::vector<uint8_t>(48, 0);
  std::vector<uint8_t> bits;
  Dib(int32_t rows, uint8_t value, uint16_t bit_count = 1) {
    StoreField<uint32_t>(info.data(), 40);
    StoreField<int32_t>(info.data() + 4, 8);
    StoreField<int32_t>(info.data() + 8, rows);
    StoreField<uint16_t>(info.data() + 12, 1);
    StoreField<uint16_t>(info.data() + 14, bit_count);
    info[44] = info[45] = info[46] = 0xFF;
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
  uint16_t Draw(const Dib& d, int16_t y, int16_t h, uint16_t src_y, uint16_t src_h, uint32_t rop = kSrcCopy,
                bool scan_too = true) {
    DRAWMODE m = Opaque();
    DDIJOBDATA* job = JobDataOf(dc);
    if (scan_too) {
      job->ScanPass = 1;
      StretchDIBitsWin16(dc, 0, 0, y, 8, h, 0, src_y, 8, src_h, d.bits.data(), uint32_t(d.bits.size()),
                         d.info.data(), nullptr, rop, nullptr, &m, nullptr, 0);
      job->ScanPass = 0;
    }
    return StretchDIBitsWin16(dc, 0, 0, y, 8, h, 0, src_y, 8, src_h, d.bits.data(), uint32_t(d.bits.size()),
                              d.info.data(), nullptr, rop, nullptr, &m, nullptr, 0);
  }
  void Play() {
    FlushDibStrips(dc);
    ASSERT_EQ(page->CloseRecorders(dc), 0);
    ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  }
  static uint8_t Row(int y) { return Played().black.rows[size_t(y) * Played().black.widthBytes]; }
  DDIPage* page = nullptr;
};

TEST_F(Bitmaps, RefusedBitmaps) {
  Dib sixteen(4, 0, 16);
  EXPECT_EQ(Draw(sixteen, 0, 4, 0, 4), 0) << "16 bits per pixel";
  Dib shortBits(40, 0);
  shortBits.bits.resize(100);
  EXPECT_EQ(Draw(shortBits, 0, 40, 0, 40), 0) << "fewer bits than the header claims";
  Dib fine(4, 0);
  EXPECT_EQ(Draw(fine, 0, 4, 4, 4), 0) << "source row past the image";
}

TEST_F(Bitmaps, AnOverrunningSourceKeepsItsLastRow) {
  // 100 rows asked from row 10: the 90 that remain, drawn 90 rows high.
  Dib d(100, 0x00);
  JobDataOf(dc)->ScanPass = 1;
  DRAWMODE m = Opaque();
  EXPECT_EQ(StretchDIBitsWin16(dc, 0, 0, 0, 8, 100, 0, 10, 8, 100, d.bits.data(), uint32_t(d.bits.size()),
                               d.info.data(), nullptr, kSrcCopy, nullptr, &m, nullptr, 0),
            90);
  JobDataOf(dc)->ScanPass = 0;
  Draw(d, 0, 100, 10, 100, kSrcCopy, false);
  Play();
  EXPECT_EQ(Row(0), 0x00);
  EXPECT_EQ(Row(89), 0x00) << "the image's last row is drawn";
  EXPECT_EQ(Row(90), 0xFF);
}

TEST_F(Bitmaps, StripsOfOneImageAreRecordedAsOne) {
  ASSERT_NE(JobDataOf(dc)->DibStrips, nullptr) << "made with the job";
  const Dib black(40, 0x00), white(40, 0xFF), half(40, 0x0F);
  EXPECT_EQ(Draw(black, 0, 40, 0, 40), 40);
  EXPECT_EQ(Draw(white, 40, 40, 0, 40), 40);
  EXPECT_EQ(Draw(half, 80, 40, 0, 40), 40);
  EXPECT_EQ(JobDataOf(dc)->DibStrips->HeldRows(), 120) << "one image of three strips";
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
  EXPECT_EQ(JobDataOf(dc)->DibStrips->HeldRows(), 40) << "the first strip went on its own";
  Play();
  EXPECT_EQ(Row(0), 0x00);
  EXPECT_EQ(Row(40), 0xF0) << "the second strip inverted";
}

}  // namespace
