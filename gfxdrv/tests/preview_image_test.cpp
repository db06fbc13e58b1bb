// Page images of the print preview: reduction of each band format, grey,
// the overlay of the two layers, and the bitmap file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/common/bitmap_obj.h"
#include "gfxdrv/preview_image.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;

// A band bitmap over the test's own rows: `rows` rows of `planes` planes,
// each plane row `row_bytes` bytes (padded to 4).
struct Band {
  DEVBITMAP header{};
  std::vector<uint8_t> bits;
  std::unique_ptr<BITMAP_OBJ> object;
  Band(uint16_t width, uint16_t height, uint8_t planes, uint8_t bpp, std::vector<std::vector<uint8_t>> plane_rows) {
    const uint16_t row_bytes = static_cast<uint16_t>(((width * bpp + 7) / 8 + 3) & ~3);
    bits.assign(size_t(row_bytes) * planes * height, 0);
    // plane_rows: row r plane p at index r * planes + p.
    for (size_t i = 0; i < plane_rows.size(); ++i)
      std::copy(plane_rows[i].begin(), plane_rows[i].end(), bits.begin() + i * row_bytes);
    header = {0, width, height, row_bytes, planes, bpp, bits.data(), uint32_t(row_bytes) * height, nullptr, 0,
              height, 0, 0, 0};
    int32_t st = -1;
    object = std::make_unique<BITMAP_OBJ>(&header, &st);
  }
};

PreviewLayer Layer(uint16_t format, uint16_t band, uint16_t last, uint16_t width) {
  return {true, format, band, last, width};
}

constexpr uint32_t kWhite = 0xFFFFFF;

// One band of 2 rows x 4 columns reduced to 2 x 1: each output pixel is
// the mean of a 2 x 2 block.
TEST(PreviewImage, EachBandFormatIsReducedToTheMeanOfItsBlock) {
  uint32_t palette[256] = {};
  palette[1] = 0x000000FF;  // red (0x00BBGGRR)
  palette[2] = 0x00FF0000;  // blue
  struct Case {
    const char* name;
    uint16_t format;
    uint8_t planes, bpp;
    std::vector<std::vector<uint8_t>> rows;
    uint32_t left, right;  // 0xRRGGBB
  } const kCases[] = {
      // 1-bit black, 1 white: the left block all white, the right one
      // three quarters white.
      {"mono", 1, 1, 1, {{0xF0}, {0xE0}}, kWhite, 0xBFBFBF},
      // three 1-bit planes R, G, B: left red in all four, right green in two.
      {"planes", 3, 3, 1, {{0xC0}, {0x30}, {0x00}, {0xC0}, {0x00}, {0x00}}, 0xFF0000, 0x007F00},
      // 8-bit palette index: left red, right two blue and two black.
      {"index", 8, 1, 8, {{1, 1, 2, 0}, {1, 1, 2, 0}}, 0xFF0000, 0x00007F},
      // three 8-bit planes: the exact means.
      {"rgb", 24, 3, 8, {{10, 20, 0, 0}, {30, 40, 0, 0}, {50, 60, 200, 100}, {30, 40, 0, 0}, {50, 60, 0, 0},
                         {70, 80, 200, 100}}, 0x192D41, 0x000096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReducedPageImage image;
    image.SetOutputLimit(2, 1);
    Band band(4, 2, c.planes, c.bpp, c.rows);
    image.BeginLayers(1, Layer(c.format, 2, 2, 4), {}, false, palette);
    ASSERT_EQ(image.State(), PreviewImageState::Building);
    image.AddBand(band.object.get(), nullptr);
    ASSERT_EQ(image.State(), PreviewImageState::InMemory);
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Height(), 1);
    EXPECT_EQ(image.PixelAt(0, 0), c.left);
    EXPECT_EQ(image.PixelAt(1, 0), c.right);
  }
}

TEST(PreviewImage, GreyPagesAndTheOverlayOfBothLayers) {
  uint32_t palette[256] = {};
  palette[1] = 0x000000FF;
  // Colour: 4 x 2, all red. Black: 8 x 4 (twice the resolution), the left
  // half ink, the right half paper.
  Band colour(4, 2, 1, 8, {{1, 1, 1, 1}, {1, 1, 1, 1}});
  Band black(8, 4, 1, 1, {{0x0F}, {0x0F}, {0x0F}, {0x0F}});
  ReducedPageImage image;
  image.SetOutputLimit(100, 100);  // the layers' sizes limit it: 4 x 2
  image.BeginLayers(1, Layer(8, 2, 2, 4), Layer(1, 4, 4, 8), false, palette);
  image.AddBand(colour.object.get(), black.object.get());
  ASSERT_EQ(image.Width(), 4);
  ASSERT_EQ(image.Height(), 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(image.PixelAt(0, y), 0u);
    EXPECT_EQ(image.PixelAt(1, y), 0u);
    EXPECT_EQ(image.PixelAt(2, y), 0xFF0000u);
    EXPECT_EQ(image.PixelAt(3, y), 0xFF0000u);
  }

  ReducedPageImage grey;
  grey.SetOutputLimit(4, 2);
  grey.BeginLayers(1, Layer(8, 2, 2, 4), {}, true, palette);
  grey.AddBand(colour.object.get(), nullptr);
  // (255 x 30) / 100 = 76
  EXPECT_EQ(grey.PixelAt(0, 0), 0x4C4C4Cu);
}

// Bands of 3 rows and a last band of 1 (7 rows), the first blank, reduced
// to 1 x 2: output row 0 takes rows 0-3 (three blank, one ink), row 1 the
// ink of rows 4-6.
TEST(PreviewImage, BlankBandsStayWhiteAndRowsFollowTheBands) {
  Band ink(8, 3, 1, 1, {{0x00}, {0x00}, {0x00}});
  Band last(8, 1, 1, 1, {{0x00}});
  ReducedPageImage image;
  image.SetOutputLimit(1, 2);
  image.BeginLayers(3, Layer(1, 3, 1, 8), {}, false, nullptr);
  image.AddBlankBand();
  image.AddBand(ink.object.get(), nullptr);
  EXPECT_EQ(image.State(), PreviewImageState::Building);
  image.AddBand(last.object.get(), nullptr);
  ASSERT_EQ(image.State(), PreviewImageState::InMemory);
  EXPECT_EQ(image.PixelAt(0, 0), 0xBFBFBFu);
  EXPECT_EQ(image.PixelAt(0, 1), 0u);
}

TEST(PreviewImage, AnImageWithoutSizeIsNotBuilt) {
  ReducedPageImage image;
  image.BeginLayers(1, Layer(1, 2, 2, 8), {}, false, nullptr);
  EXPECT_EQ(image.State(), PreviewImageState::Empty);
  image.MarkBlank();
  EXPECT_EQ(image.State(), PreviewImageState::Blank);
}

class PreviewImageFile : public testing_support::RootTest {};

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST_F(PreviewImageFile, EndPageStoresABitmapFileThatReadsBack) {
  // 150 x 100 at 3 bytes a pixel: 45,000 bytes, more than one piece.
  std::vector<std::vector<uint8_t>> rows;
  for (int r = 0; r < 100; ++r)
    for (int p = 0; p < 3; ++p) {
      std::vector<uint8_t> row(150);
      for (int c = 0; c < 150; ++c) row[c] = static_cast<uint8_t>(r * 2 + c + p * 50);
      rows.push_back(row);
    }
  Band band(150, 100, 3, 8, rows);
  std::string file;
  {
    ReducedPageImage image;
    image.SetOutputLimit(150, 100);
    image.BeginLayers(1, Layer(24, 100, 100, 150), {}, false, nullptr);
    image.AddBand(band.object.get(), nullptr);
    const uint32_t before = image.PixelAt(17, 42);
    image.EndPage();
    ASSERT_EQ(image.State(), PreviewImageState::InFile);
    file = image.FileName();
    std::replace(file.begin(), file.end(), '\\', '/');
    EXPECT_EQ(fs::path(file).parent_path(), win::SpoolDir());
    const auto bytes = ReadAll(file);
    const uint32_t size_image = 452 * 100;  // rows of 450 bytes rounded up to 452
    ASSERT_EQ(bytes.size(), 54u + size_image);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le(bytes, 2, 4), 54u + size_image);
    EXPECT_EQ(Le(bytes, 6, 4), 0u);
    EXPECT_EQ(Le(bytes, 10, 4), 54u);
    EXPECT_EQ(Le(bytes, 14, 4), 40u);
    EXPECT_EQ(Le(bytes, 18, 4), 150u);
    EXPECT_EQ(Le(bytes, 22, 4), 100u);
    EXPECT_EQ(Le(bytes, 26, 2), 1u);
    EXPECT_EQ(Le(bytes, 28, 2), 24u);
    EXPECT_EQ(Le(bytes, 30, 4), 0u);
    EXPECT_EQ(Le(bytes, 34, 4), size_image);
    // Bottom-up rows of blue, green, red: the last row of the file is row 0.
    const size_t row0 = 54 + 99 * 452;
    EXPECT_EQ(bytes[row0 + 2], 0 + 0 + 0);     // red of (0, 0)
    EXPECT_EQ(bytes[row0 + 1], 0 + 0 + 50);    // green
    EXPECT_EQ(bytes[row0 + 0], 0 + 0 + 100);   // blue

    ASSERT_TRUE(image.Load());
    EXPECT_EQ(image.PixelAt(17, 42), before);
    image.Unload();
    EXPECT_EQ(image.State(), PreviewImageState::InFile);

    // A file that no longer holds the image is not read.
    fs::resize_file(file, 1000);
    EXPECT_FALSE(image.Load());
    EXPECT_EQ(image.State(), PreviewImageState::InFile);
  }
  EXPECT_FALSE(fs::exists(file)) << "deleted with the image";
}

TEST_F(PreviewImageFile, WithoutAFileTheImageStaysInMemory) {
  ReducedPageImage::SetFileFolder(u"/nonexistent-folder-of-the-test");
  Band band(8, 1, 1, 1, {{0xFF}});
  ReducedPageImage image;
  image.SetOutputLimit(8, 1);
  image.BeginLayers(1, Layer(1, 1, 1, 8), {}, false, nullptr);
  image.AddBand(band.object.get(), nullptr);
  image.EndPage();
  ReducedPageImage::SetFileFolder(u"");
  EXPECT_EQ(image.State(), PreviewImageState::InMemory);
  EXPECT_EQ(image.PixelAt(3, 0), kWhite);
}

}  // namespace
