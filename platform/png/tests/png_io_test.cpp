// PNG pictures read and written row by row: every form of pixel comes out
// as 8-bit RGB on white (or RGBA), and a file never costs more memory than
// its data can hold.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png/png_reader.h"
#include "platform/png/png_writer.h"
#include "platform/png/tests/png_samples.h"

namespace {

namespace fs = std::filesystem;
using pngio::PngReader;
using pngio::PngWriter;

class PngIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "png-io-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // A picture written by libpng itself in the given format, 3 x 2 pixels.
  std::string WriteSimplified(const char* name, uint32_t format, const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = format;
    EXPECT_NE(png_image_write_to_file(&image, Path(name).c_str(), 0, pixels.data(), 0, nullptr), 0);
    return Path(name);
  }

  static std::vector<uint8_t> ReadAll(PngReader& r) {
    std::vector<uint8_t> all(r.row_bytes() * r.height());
    for (uint32_t y = 0; y < r.height(); ++y) EXPECT_TRUE(r.ReadRow(&all[r.row_bytes() * y])) << r.error();
    return all;
  }

  fs::path dir_;
};

TEST_F(PngIo, EveryFormOfPixelReadsAsRgbOnWhite) {
  struct Case {
    const char* what;
    uint32_t format;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> rgb;
  };
  const Case cases[] = {
      {"rgb", PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"grey", PNG_FORMAT_GRAY, {0, 128, 255, 7, 8, 9}, {0, 0, 0, 128, 128, 128, 255, 255, 255, 7, 7, 7, 8, 8, 8, 9, 9, 9}},
      // Transparent parts lie on white paper; half covered is half way.
      {"rgba", PNG_FORMAT_RGBA, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 128, 10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0},
       {255, 255, 255, 0, 0, 0, 127, 127, 127, 10, 20, 30, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    PngReader r;
    ASSERT_TRUE(r.Open(WriteSimplified("p.png", c.format, c.pixels), PngReader::Format::kRgb)) << c.what << r.error();
    EXPECT_EQ(r.width(), 3u);
    EXPECT_EQ(r.height(), 2u);
    EXPECT_EQ(ReadAll(r), c.rgb) << c.what;
    uint8_t row[9];
    EXPECT_FALSE(r.ReadRow(row)) << "past the last row";
  }
  // RGBA keeps the alpha.
  PngReader r;
  ASSERT_TRUE(r.Open(WriteSimplified("a.png", PNG_FORMAT_GA, {10, 0, 20, 255, 30, 128, 1, 1, 2, 2, 3, 3}),
                     PngReader::Format::kRgba));
  const std::vector<uint8_t> all = ReadAll(r);
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 12),
            (std::vector<uint8_t>{10, 10, 10, 0, 20, 20, 20, 255, 30, 30, 30, 128}));
}

TEST_F(PngIo, InterlacedPicturesReadRowByRowToo) {
  // Written with libpng's own interlacing.
  const std::string path = Path("i.png");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 5, 9, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<uint8_t> pixels(45);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5);
  std::vector<png_bytep> rows(9);
  for (int y = 0; y < 9; ++y) rows[y] = &pixels[size_t(y) * 5];
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);

  PngReader r;
  ASSERT_TRUE(r.Open(path, PngReader::Format::kRgb)) << r.error();
  const std::vector<uint8_t> all = ReadAll(r);
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(all[i * 3 + 1], pixels[i]) << i;
}

TEST_F(PngIo, ClaimsBeyondTheDataOrTheLimitsAreRefusedBeforeAnyMemoryIsTaken) {
  const std::string header_only = png_samples::HeaderOnly(32767, 65535);
  PngReader r;
  ASSERT_FALSE(r.OpenMemory({reinterpret_cast<const uint8_t*>(header_only.data()), header_only.size()},
                            PngReader::Format::kRgb));
  EXPECT_EQ(r.error(), "claims 32767 x 65535 pixels but holds only " + std::to_string(header_only.size()) + " bytes");

  const std::string wide = png_samples::HeaderOnly(70000, 1);
  ASSERT_FALSE(r.OpenMemory({reinterpret_cast<const uint8_t*>(wide.data()), wide.size()}, PngReader::Format::kRgb));
  EXPECT_EQ(r.error(), "claims 70000 x 1 pixels, more than the limit of 65535 x 65535 pixels");

  const std::string not_png = "GIF89a, not a PNG at all";
  EXPECT_FALSE(r.OpenMemory({reinterpret_cast<const uint8_t*>(not_png.data()), not_png.size()},
                            PngReader::Format::kRgb));
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(r.Open(dir_, PngReader::Format::kRgb));
  EXPECT_EQ(r.error(), "is a folder, not a picture");
  EXPECT_FALSE(r.Open(Path("missing.png"), PngReader::Format::kRgb));
}

TEST_F(PngIo, WrittenRowsReadBackAndAFailedPictureLeavesNoFile) {
  PngWriter w;
  ASSERT_TRUE(w.Open(Path("w.png"), 4, 3, PngWriter::Colour::kRgb)) << w.error();
  std::vector<uint8_t> rows(36);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  for (int y = 0; y < 3; ++y) ASSERT_TRUE(w.WriteRow(&rows[size_t(y) * 12]));
  ASSERT_TRUE(w.Finish()) << w.error();
  PngReader r;
  ASSERT_TRUE(r.Open(Path("w.png"), PngReader::Format::kRgb));
  EXPECT_EQ(ReadAll(r), rows);

  // Short of rows, or more than declared: no file.
  ASSERT_TRUE(w.Open(Path("short.png"), 4, 3, PngWriter::Colour::kGrey));
  ASSERT_TRUE(w.WriteRow(rows.data()));
  EXPECT_FALSE(w.Finish());
  EXPECT_FALSE(fs::exists(Path("short.png")));
  EXPECT_FALSE(w.Open(dir_ / "no-such-folder" / "x.png", 1, 1, PngWriter::Colour::kGrey));
  EXPECT_FALSE(w.error().empty());

  // A failed picture leaves what was at its name, and only a file is ever
  // replaced: a FIFO or folder at the name is refused and stays.
  std::ofstream(Path("kept.png")) << "earlier";
  ASSERT_TRUE(w.Open(Path("kept.png"), 4, 3, PngWriter::Colour::kGrey));
  EXPECT_FALSE(w.Finish());
  EXPECT_EQ(fs::file_size(Path("kept.png")), 7u);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  for (const char* name : {"fifo", "folder"}) {
    EXPECT_FALSE(w.Open(Path(name), 1, 1, PngWriter::Colour::kGrey)) << name;
    EXPECT_NE(w.error().find(name == std::string("fifo") ? "not a regular file" : "is a folder"), std::string::npos)
        << w.error();
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  PngReader fifo_reader;
  EXPECT_FALSE(fifo_reader.Open(Path("fifo"), PngReader::Format::kRgb)) << "never waits for a writer";
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".png."), std::string::npos) << "a temporary left: " << e.path();

  // A picture cut short reads until its data ends, then says so.
  fs::resize_file(Path("w.png"), 8 + 25 + 12);  // signature, header, a piece of the data
  ASSERT_TRUE(r.Open(Path("w.png"), PngReader::Format::kRgb)) << r.error();
  uint8_t row[12];
  bool ended = false;
  for (int y = 0; y < 3 && !ended; ++y) ended = !r.ReadRow(row);
  EXPECT_TRUE(ended);
  EXPECT_EQ(r.error(), "the picture data ends early: the file is cut short");
}

// A file too short to be a picture says what it lacks, never only that a
// read failed.
TEST_F(PngIo, AShortFileSaysWhatItLacks) {
  PngWriter w;
  ASSERT_TRUE(w.Open(Path("whole.png"), 4, 3, PngWriter::Colour::kRgb)) << w.error();
  const std::vector<uint8_t> rows(36, 0x80);
  for (int y = 0; y < 3; ++y) ASSERT_TRUE(w.WriteRow(&rows[size_t(y) * 12]));
  ASSERT_TRUE(w.Finish()) << w.error();
  std::ifstream in(Path("whole.png"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const struct {
    size_t bytes;
    const char* said;
  } kCases[] = {
      {0, "is empty: a PNG picture holds at least its 8-byte signature"},
      {1, "holds only 1 byte, fewer than a PNG picture's 8-byte signature"},
      {7, "holds only 7 bytes, fewer than a PNG picture's 8-byte signature"},
      {8, "the picture data ends early: the file is cut short"},
      {20, "the picture data ends early: the file is cut short"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::ofstream(Path("cut.png"), std::ios::binary | std::ios::trunc) << whole.substr(0, c.bytes);
    PngReader r;
    EXPECT_FALSE(r.Open(Path("cut.png"), PngReader::Format::kRgb));
    EXPECT_EQ(r.error(), c.said);
  }
}

// Pictures larger than one data chunk, in every form and at both speeds,
// read back through libpng pixel for pixel: the fast road's own filter and
// compressor must make the stream any reader takes, also where a row is
// written as the same as the one before.
TEST_F(PngIo, LargePicturesOfEveryFormReadBackAtBothSpeeds) {
  constexpr uint32_t kWidth = 601, kHeight = 400;
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  const std::vector<uint8_t> palette16(palette.begin(), palette.begin() + 48);
  uint32_t seed = 12345;
  const auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24); };
  enum Form { kGrey, kRgb, kIndexed16, kIndexed256 };
  for (const PngWriter::Speed speed : {PngWriter::Speed::kFast, PngWriter::Speed::kSmall})
    for (const Form form : {kGrey, kRgb, kIndexed16, kIndexed256}) {
      SCOPED_TRACE(testing::Message() << "form " << form << (speed == PngWriter::Speed::kFast ? " fast" : " small"));
      const size_t row_bytes = form == kRgb ? kWidth * 3 : form == kIndexed16 ? (kWidth + 1) / 2 : kWidth;
      PngWriter w;
      const bool opened =
          form == kGrey   ? w.Open(Path("big.png"), kWidth, kHeight, PngWriter::Colour::kGrey, speed)
          : form == kRgb  ? w.Open(Path("big.png"), kWidth, kHeight, PngWriter::Colour::kRgb, speed)
                          : w.OpenIndexed(Path("big.png"), kWidth, kHeight, form == kIndexed16 ? palette16 : palette, speed);
      ASSERT_TRUE(opened) << w.error();
      std::vector<uint8_t> want;  // red, green, blue of every pixel
      std::vector<uint8_t> row(row_bytes);
      for (uint32_t y = 0; y < kHeight; ++y) {
        // Noise on the left, runs on the right: both kinds of data. Every
        // third row is the one before again.
        const bool same = y % 3 == 2;
        for (size_t i = 0; i < row_bytes && !same; ++i)
          row[i] = i < row_bytes / 2 ? next() : static_cast<uint8_t>(y / 8);
        if (form == kIndexed16 && kWidth % 2) row.back() &= 0xF0;
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint8_t* p = nullptr;
          uint8_t grey[3];
          switch (form) {
            case kGrey: grey[0] = grey[1] = grey[2] = row[x], p = grey; break;
            case kRgb: p = &row[size_t{x} * 3]; break;
            case kIndexed16: p = &palette[size_t((row[x / 2] >> (x % 2 ? 0 : 4)) & 15) * 3]; break;
            case kIndexed256: p = &palette[size_t{row[x]} * 3]; break;
          }
          want.insert(want.end(), p, p + 3);
        }
        ASSERT_TRUE(same ? w.WriteSameRow(row.data()) : w.WriteRow(row.data())) << w.error();
      }
      ASSERT_TRUE(w.Finish()) << w.error();
      PngReader r;
      ASSERT_TRUE(r.Open(Path("big.png"), PngReader::Format::kRgb)) << r.error();
      EXPECT_EQ(ReadAll(r), want);
    }
}

}  // namespace
