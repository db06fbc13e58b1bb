/*
 * Takes IppImage through its cycle of CreateFor, AppendBitmap and SaveToFile, then reads saved
 * files back with ImageFileRef to compare rows. Band fills each test bitmap from the formula in
 * Value, so the byte expected at a given row, plane and offset is computed again rather than
 * stored. An image is created at the full page height, and the saved header carries the number of
 * rows taken instead. A save before any row is taken must fail.
 */
#include "engine/common/ipp_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/common/tests/image_test_support.h"

namespace {

namespace fs = std::filesystem;
using image_test::ImageDirTest;

class IppImageTest : public ImageDirTest {
 protected:
  // A band whose plane p of row r holds bytes Value(first + r, p, i).
  std::unique_ptr<BITMAP_OBJ> Band(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits,
                                   uint32_t first_row = 0) {
    // Starts as a failure, so a constructor that reports no status is caught.
    int32_t st = -1;
    auto bmp = std::make_unique<BITMAP_OBJ>(&pool_, nullptr, width, height, planes, bits, 0, &st, 0, 1);
    EXPECT_EQ(st, 0);
    const DEVBITMAP& h = *bmp->header;
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t i = 0; i < h.widthBytes; ++i)
          h.bits[(size_t{r} * planes + p) * h.widthBytes + i] = Value(first_row + r, p, i);
    return bmp;
  }
  // Steps of 7, 50 and 3 make neighbouring rows, planes and bytes differ; the sum wraps at 256, so
  // Value(3999, 0, 0) is 27994 mod 256 = 90.
  static uint8_t Value(uint32_t row, uint32_t plane, uint32_t i) {
    return static_cast<uint8_t>(row * 7 + plane * 50 + i * 3 + 1);
  }

  // Bands are given its address; they are locals of the test bodies and so are gone before the
  // fixture is.
  CSMemCollection pool_;
};

TEST_F(IppImageTest, CollectsOneBitBandsInvertedIntoAPage) {
  auto first = Band(40, 3, 1, 1, 0);
  // Numbered from 3, the count of rows in the first band, so page row r is Value(r, 0, i) across
  // both bands.
  auto second = Band(40, 2, 1, 1, 3);
  IppImage ipp;
  EXPECT_EQ(ipp.state(), IppImage::kEmpty);
  ASSERT_TRUE(ipp.CreateFor(first.get(), nullptr));
  EXPECT_EQ(ipp.state(), IppImage::kCollecting);
  const ImageDescriptor* img = ipp.image();
  EXPECT_EQ(img->header().imageType, kIppTypeBlack);
  EXPECT_EQ(img->header().rowLayout, kIppPackedRows);
  EXPECT_EQ(img->header().width, 40u);
  EXPECT_EQ(img->header().height, 8400u);  // 14 inches at 600 dpi
  const IPPPLANEINFO& p = img->planes()[0];
  EXPECT_EQ(p.levels, 2u);
  EXPECT_EQ(p.xRes, 600u);
  EXPECT_EQ(p.yRes, 600u);
  EXPECT_EQ(p.colorKind, kIppBlack);
  EXPECT_EQ(p.extra, 100u);
  EXPECT_TRUE(img->isTempFile());
  EXPECT_EQ(img->windowGroups(), 1u);

  // The cursor of a band is where the caller left it after the append.
  first->SetRow(1);
  // All three rows are taken though the cursor stands on row 1; the flag asks for inverted bytes.
  ASSERT_TRUE(ipp.AppendBitmap(first.get(), true));
  EXPECT_EQ(first->rowIndex, 1);
  EXPECT_EQ(first->GetRow(0), first->header->bits + first->header->widthBytes);
  EXPECT_EQ(first->GetPrevRow(0), first->header->bits);
  ASSERT_TRUE(ipp.AppendBitmap(second.get(), true));
  EXPECT_EQ(ipp.rowsWritten(), 5u);

  ASSERT_TRUE(ipp.SaveToFile(Name("page.ipp")));
  ImageFileRef read;
  ASSERT_TRUE(read.Open(Name("page.ipp"), 0));
  EXPECT_EQ(read.get()->header().height, 5u);
  for (uint32_t r = 0; r < 5; ++r) {
    const uint8_t* row = ImgRowPointer(read.get(), r, 0, 0);
    ASSERT_NE(row, nullptr);
    // Forty one-bit pixels fill 5 bytes; the check runs to 8, so the bytes past the picture are
    // inverted as well.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(row[i], static_cast<uint8_t>(~Value(r, 0, i))) << r << "," << i;
  }
  ipp.Reset();
  EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(IppImageTest, IndexedAndColourBandsKeepTheirPlanesAndPalette) {
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203;

  auto indexed = Band(10, 2, 1, 8);
  IppImage ipp;
  ASSERT_TRUE(ipp.CreateFor(indexed.get(), palette.data()));
  EXPECT_EQ(ipp.image()->header().imageType, kIppTypeIndexed);
  // Eight-bit bands count as 300 dpi: 14 x 300 = 4200.
  EXPECT_EQ(ipp.image()->header().height, 4200u);
  EXPECT_EQ(ipp.image()->planes()[0].levels, 256u);
  EXPECT_EQ(ipp.image()->planes()[0].colorKind, kIppIndex);
  EXPECT_EQ(ipp.image()->table(), palette);
  ASSERT_TRUE(ipp.AppendBitmap(indexed.get(), true));  // the flag counts for black images only
  ASSERT_TRUE(ipp.SaveToFile(Name("index.ipp")));
  ImageFileRef read;
  ASSERT_TRUE(read.Open(Name("index.ipp"), 0));
  EXPECT_EQ(read.get()->table(), palette);
  EXPECT_EQ(ImgRowPointer(read.get(), 1, 0, 0)[4], Value(1, 0, 4));

  auto rgb = Band(10, 2, 3, 8);
  // Starts over on an image still collecting; the palette is ignored for a three-plane band.
  ASSERT_TRUE(ipp.CreateFor(rgb.get(), palette.data()));
  const ImageDescriptor* img = ipp.image();
  EXPECT_EQ(img->header().imageType, kIppTypeRgb);
  EXPECT_TRUE(img->table().empty());
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(img->planes()[p].colorKind, kIppRed + p);
    EXPECT_EQ(img->planes()[p].levels, 256u);
    EXPECT_EQ(img->planes()[p].xRes, 300u);
  }
  ASSERT_TRUE(ipp.AppendBitmap(rgb.get(), false));
  ASSERT_TRUE(ipp.SaveToFile(Name("rgb.ipp")));
  ASSERT_TRUE(read.Open(Name("rgb.ipp"), 0));
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(ImgRowPointer(read.get(), 1, p, 0)[2], Value(1, p, 2)) << p;

  // Three one-bit planes are 2-level red, green and blue; two planes keep
  // their count under a type that fixes none.
  auto three = Band(10, 1, 3, 1);
  ASSERT_TRUE(ipp.CreateFor(three.get(), nullptr));
  EXPECT_EQ(ipp.image()->planes()[2].levels, 2u);
  auto two = Band(10, 1, 2, 1);
  ASSERT_TRUE(ipp.CreateFor(two.get(), nullptr));
  EXPECT_EQ(ipp.image()->header().imageType, 0u);
  EXPECT_EQ(ipp.image()->header().planeCount, 2u);
}

TEST_F(IppImageTest, StopsAtTheFourteenInchHeightAndSavesWhatItTook) {
  auto band = Band(8, 4000, 1, 1);
  auto small = Band(8, 400, 1, 1);
  IppImage ipp;
  ASSERT_TRUE(ipp.CreateFor(band.get(), nullptr));
  ASSERT_TRUE(ipp.AppendBitmap(band.get(), false));
  ASSERT_TRUE(ipp.AppendBitmap(band.get(), false));
  // 8000 + 4000 rows would pass 8400. A refused band adds nothing, and the rows already taken can
  // still be saved.
  EXPECT_FALSE(ipp.AppendBitmap(band.get(), false));
  EXPECT_FALSE(ipp.AppendBitmap(small.get(), false));  // 8,400 rows would reach the height
  EXPECT_EQ(ipp.rowsWritten(), 8000u);
  ASSERT_TRUE(ipp.SaveToFile(Name("tall.ipp")));
  ImageFileRef read;
  ASSERT_TRUE(read.Open(Name("tall.ipp"), 0));
  EXPECT_EQ(read.get()->header().height, 8000u);
  // Row 7999 is the second band's row 3999, stored as it was because the flag was false: 90.
  EXPECT_EQ(ImgRowPointer(read.get(), 7999, 0, 0)[0], Value(3999, 0, 0));
}

TEST_F(IppImageTest, RefusesOutOfOrderCallsAndForeignBands) {
  auto one = Band(16, 2, 1, 1);
  auto two = Band(16, 2, 2, 1);
  IppImage ipp;
  EXPECT_FALSE(ipp.AppendBitmap(one.get(), false));  // not collecting
  EXPECT_FALSE(ipp.SaveToFile(Name("none.ipp")));
  ASSERT_TRUE(ipp.CreateFor(one.get(), nullptr));
  EXPECT_FALSE(ipp.SaveToFile(Name("empty.ipp")));  // no band yet
  EXPECT_FALSE(fs::exists(Path("empty.ipp")));
  EXPECT_FALSE(ipp.AppendBitmap(two.get(), false));
  EXPECT_EQ(ipp.rowsWritten(), 0u);
  // A null band fails and also drops the image that was collecting.
  EXPECT_FALSE(ipp.CreateFor(nullptr, nullptr));
  EXPECT_EQ(ipp.state(), IppImage::kEmpty);
}

}  // namespace
