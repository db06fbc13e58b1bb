// The halftoned raster image: row groups taken into a bit-row image, saved
// cut to what was taken, and read back group by group into a raster of the
// same shape.
#include "engine/common/halftoned_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/common/image_format.h"
#include "engine/common/tests/image_test_support.h"

namespace {

using image_test::ImageDirTest;

// A raster of 300 rows per inch: black of 4 levels at 600 dpi (two rows
// of two bit planes each) and light cyan of 2 levels at 300 rows an inch;
// 24 pixels (3 bytes) a plane row.
struct Raster {
  THTDye dyes[2] = {{0, 4, 600, 600, {}}, {3, 2, 600, 300, {}}};
  std::vector<std::vector<uint8_t>> rows = std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(3));
  THTPlane planes[5] = {};
  THTRaster raster{dyes, planes, 5, 2, 0, 300};

  // Group g: plane p's bytes are g * 16 + p, + 1, + 2.
  explicit Raster(uint32_t g) {
    for (int p = 0; p < 5; ++p) {
      for (int i = 0; i < 3; ++i) rows[p][i] = uint8_t(g * 16 + p + i);
      planes[p] = THTPlane{rows[p].data(), 3, 0, 3, 1};
    }
  }
};

using HalftonedImageTest = ImageDirTest;

TEST_F(HalftonedImageTest, SavedGroupsReadBackIntoARasterOfTheSameShape) {
  HalftonedImage out;
  EXPECT_FALSE(out.Save(Name("none.ipp"))) << "nothing taken";
  ASSERT_TRUE(out.MakeFrom(Raster(0).raster));
  EXPECT_EQ(out.state(), HalftonedImage::kCollecting);
  for (uint32_t g = 0; g < 3; ++g) ASSERT_TRUE(out.Append(Raster(g).raster));
  ASSERT_TRUE(out.Save(Name("page.ipp")));
  EXPECT_EQ(out.image()->layout().groupCount, 3u) << "cut to the groups taken";

  HalftonedImage in;
  THTRaster r{};
  EXPECT_FALSE(in.BuildRaster(&r)) << "not open";
  ASSERT_TRUE(in.OpenForReading(Name("page.ipp")));
  EXPECT_EQ(in.state(), HalftonedImage::kReading);
  EXPECT_FALSE(in.Append(Raster(0).raster)) << "reading takes no groups";
  ASSERT_TRUE(in.BuildRaster(&r));
  ASSERT_EQ(r.dyeCount, 2u);
  EXPECT_EQ(r.planeCount, 5u);
  EXPECT_EQ(r.resY, 300u);
  EXPECT_EQ(+r.dyes[0].kind, 0);
  EXPECT_EQ(+r.dyes[0].levels, 4u);
  EXPECT_EQ(+r.dyes[0].resY, 600u);
  EXPECT_EQ(+r.dyes[1].kind, 2) << "a lone cyan plane reads as the high dye";
  EXPECT_EQ(+r.dyes[1].levels, 2u);
  EXPECT_EQ(+r.dyes[1].resY, 300u);
  for (uint32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    ASSERT_TRUE(in.ReadNextGroup());
    const Raster want(g);
    for (int p = 0; p < 5; ++p) {
      ASSERT_GE(r.planes[p].width, 3u);
      EXPECT_EQ(std::vector<uint8_t>(r.planes[p].row, r.planes[p].row + 3), want.rows[p]) << "plane " << p;
    }
  }
  EXPECT_FALSE(in.ReadNextGroup()) << "after the last group";
  in.Reset();
  EXPECT_EQ(in.state(), HalftonedImage::kEmpty);
}

// 14 inches at the finest dye's 600 rows an inch: 4200 groups of two rows.
TEST_F(HalftonedImageTest, TheImageStopsTakingGroupsAtFourteenInches) {
  HalftonedImage out;
  ASSERT_TRUE(out.MakeFrom(Raster(0).raster));
  EXPECT_EQ(out.image()->header().height, 14u * 600u);
  const Raster group(1);
  for (uint32_t g = 0; g < 14 * 300; ++g) ASSERT_TRUE(out.Append(group.raster)) << g;
  EXPECT_FALSE(out.Append(group.raster)) << "past 14 inches";
  ASSERT_TRUE(out.Save(Name("tall.ipp")));
  EXPECT_EQ(out.image()->layout().groupCount, 14u * 300u);
}

TEST_F(HalftonedImageTest, OnlyBitRowImagesOfInkOpenForReading) {
  HalftonedImage in;
  EXPECT_FALSE(in.OpenForReading(Name("missing.ipp")));
  // A packed image of red, green and blue is a band dump, not a raster.
  ImageFileRef rgb;
  const std::vector<IPPPLANEINFO> planes = {{256, 300, 300, kIppRed, kIppDefaultExtra},
                                            {256, 300, 300, kIppGreen, kIppDefaultExtra},
                                            {256, 300, 300, kIppBlue, kIppDefaultExtra}};
  ASSERT_TRUE(rgb.Create(8, 4, kIppPackedRows, 2, 3, planes, {}, 1, {}));
  ASSERT_TRUE(rgb.Write(Name("rgb.ipp")));
  EXPECT_FALSE(in.OpenForReading(Name("rgb.ipp")));
  EXPECT_EQ(in.state(), HalftonedImage::kEmpty);
  THTRaster r{};
  EXPECT_FALSE(in.BuildRaster(&r));
  EXPECT_FALSE(in.ReadNextGroup());
}

}  // namespace
