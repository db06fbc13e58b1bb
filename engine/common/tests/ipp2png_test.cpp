// The image-dump viewer, run as a person runs it, on images whose picture
// is known pixel by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <png.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/image_file.h"
#include "engine/common/tests/image_test_support.h"
#include "platform/testing/program_run.h"
#include "platform/win/process.h"

namespace {

namespace fs = std::filesystem;
using image_test::ImageDirTest;

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes through libpng's simplified reader, which converts what the file holds to the format
// asked for; nullopt means it could not be opened or decoded.
std::optional<Picture> ReadPng(const fs::path& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return std::nullopt;
  // Set before PNG_IMAGE_SIZE, which works out the buffer from the format: 3 bytes a pixel here,
  // so 8 x 2 gives 48.
  img.format = PNG_FORMAT_RGB;
  Picture pic;
  pic.width = img.width;
  pic.height = img.height;
  pic.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr)) return std::nullopt;
  return pic;
}

class Ipp2PngTest : public ImageDirTest {
 protected:
  // Gives the program's exit status, or -1, which no test expects, when it did not start or Wait
  // gave no status. The start is checked with EXPECT_EQ because ASSERT_EQ cannot be used in a
  // function that returns a value.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ipp2png"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::unique_ptr<win::Process> proc;
    EXPECT_EQ(win::Process::Start(IPP2PNG_PATH, argv, &proc), win::Status::Ok);
    if (!proc) return -1;
    return proc->Wait(60000).value_or(-1);
  }
};

IPPPLANEINFO Plane(uint32_t levels, uint32_t x, uint32_t y, uint32_t kind) {
  return IPPPLANEINFO{levels, x, y, kind, 100};
}

// One picture: draw fills the image between Create and Write, and expected holds width x height x
// 3 bytes.
struct Case {
  const char* what;
  uint32_t width;
  uint32_t height;
  uint32_t layout;
  uint32_t type;
  std::vector<IPPPLANEINFO> planes;
  std::vector<uint32_t> table;
  std::function<void(ImageDescriptor*)> draw;
  std::vector<uint8_t> expected;  // RGB, row after row
};

// Copies bytes to the start of one row's window; the caller keeps them within that row. A null
// window fails the test but returns only from Set, so the rest of draw still runs.
void Set(ImageDescriptor* img, uint32_t group, uint32_t plane, uint32_t row, uint32_t bit,
         std::vector<uint8_t> bytes) {
  uint8_t* p = ImgRowWindow(img, group, plane, row, bit);
  ASSERT_NE(p, nullptr);
  std::copy(bytes.begin(), bytes.end(), p);
}

TEST_F(Ipp2PngTest, ShowsKnownImagesPixelForPixel) {
  const uint8_t W = 255, K = 0;
  // Palette entries carry red in the low byte: index 1 is 0x000000FF and shows as 255, 0, 0. Index
  // 200 lies past the four entries and shows as the grey 200, 200, 200. Interleaved pixels take
  // four bytes, the first one skipped: 0, 0x10, 0x20, 0x30 shows as 0x10, 0x20, 0x30.
  const Case cases[] = {
      {"band dump: black ink stored as 1", 8, 2, kIppPackedRows, kIppTypeBlack, {Plane(2, 600, 600, kIppBlack)}, {},
       [](ImageDescriptor* img) {
         // 0xA0 is 1010 0000 with the leftmost pixel in the top bit, so pixels 0 and 2 are black.
         // Group 1 is the second row.
         Set(img, 0, 0, 0, 0, {0xA0});
         Set(img, 1, 0, 0, 0, {0xFF});
       },
       {K, K, K, W, W, W, K, K, K, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
        K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K}},
      {"halftoned inks in bit rows, black at twice the resolution", 4, 2, kIppBitRows, kIppTypeKcmy,
       {Plane(2, 600, 600, kIppBlack), Plane(4, 300, 300, kIppCyan), Plane(2, 300, 300, kIppMagenta),
        Plane(2, 300, 300, kIppYellow)},
       {},
       [](ImageDescriptor* img) {
         // Width and height count 600 dpi dots, so this blackens one pixel, while each 300 dpi dot
         // covers a 2 x 2 block.
         Set(img, 0, 0, 0, 0, {0x80});        // black ink at the first dot of the first row
         // Cyan level 2 of 3 leaves red at 255 - 255 x 2 / 3 = 85, and level 3 leaves 0. Magenta
         // takes green to 0 on the first block, giving 85, 0, 255 where black does not cover it.
         Set(img, 0, 1, 0, 0, {0x40});        // cyan: bits 0 are 0 and 1
         Set(img, 0, 1, 0, 1, {0xC0});        //       bits 1 are 1 and 1: levels 2 and 3 of 3
         Set(img, 0, 2, 0, 0, {0x80});        // magenta on the first pixel
       },
       {K, K, K, 85, K, W, K, W, W, K, W, W,  //
        85, K, W, 85, K, W, K, W, W, K, W, W}},
      {"indexed through the palette", 4, 1, kIppPackedRows, kIppTypeIndexed, {Plane(256, 300, 300, kIppIndex)},
       {0x00000000, 0x000000FF, 0x00FF0000, 0x0000FF00},
       [](ImageDescriptor* img) { Set(img, 0, 0, 0, 0, {1, 2, 3, 200}); },
       {W, K, K, K, K, W, K, W, K, 200, 200, 200}},
      {"interleaved red, green and blue", 2, 1, kIppInterleavedRows, kIppTypeRgb,
       {Plane(256, 300, 300, kIppRed), Plane(256, 300, 300, kIppGreen), Plane(256, 300, 300, kIppBlue)}, {},
       [](ImageDescriptor* img) { Set(img, 0, 0, 0, 0, {0, 0x10, 0x20, 0x30, 0, 0xFF, 0x80, 0}); },
       {0x10, 0x20, 0x30, 0xFF, 0x80, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFileRef ref;
    ASSERT_TRUE(ref.Create(c.width, c.height, c.layout, c.type, static_cast<uint32_t>(c.planes.size()), c.planes,
                           {}, 0, c.table));
    c.draw(ref.get());
    ASSERT_TRUE(ref.Write(Name("in.ipp")));
    // A picture left by the case before could otherwise pass for this one's.
    fs::remove(Path("out.png"));
    ASSERT_EQ(Run({Path("in.ipp").string(), Path("out.png").string()}), 0);
    std::optional<Picture> pic = ReadPng(Path("out.png"));
    ASSERT_TRUE(pic.has_value());
    EXPECT_EQ(pic->width, c.width);
    EXPECT_EQ(pic->height, c.height);
    EXPECT_EQ(pic->rgb, c.expected);
  }
}

TEST_F(Ipp2PngTest, RefusesWhatIsNotAnImageAndWritesNothing) {
  image_test::WriteBytes(Path("bad.ipp"), {0xCD, 0xAB, 1, 2, 3});
  EXPECT_EQ(Run({Path("bad.ipp").string(), Path("out.png").string()}), 1);
  EXPECT_FALSE(fs::exists(Path("out.png")));
  // With the output name missing the status is 2, not the 1 of a bad file, though this file is bad
  // as well.
  EXPECT_EQ(Run({Path("bad.ipp").string()}), 2);
}

// A file whose header claims a huge page: its row data is a hole (the file
// is sparse), so it costs no disk, and the viewer must refuse it before it
// takes memory by the claim.
void WriteHugeClaim(const fs::path& path, uint32_t width, uint32_t height) {
  IPPFILEHEADER h;
  h.width = width;
  h.height = height;
  h.imageType = kIppTypeBlack;
  h.planeCount = 1;
  h.rowLayout = kIppPackedRows;
  h.dataOffset = kIppHeaderSize + kIppPlaneInfoSize;
  std::vector<uint8_t> bytes(h.dataOffset);
  EncodeIppHeader(h, bytes.data());
  EncodeIppPlaneInfo(Plane(2, 600, 600, kIppBlack), false, bytes.data() + kIppHeaderSize);
  image_test::WriteBytes(path, bytes);
  IppLayout layout;
  ASSERT_TRUE(ComputeIppLayout(h, std::vector<IPPPLANEINFO>{Plane(2, 600, 600, kIppBlack)}, &layout));
  // Stretches the file to the length its header calls for, so that a missing tail cannot be the
  // reason for refusing it.
  fs::resize_file(path, h.dataOffset + layout.dataSize);
}

TEST_F(Ipp2PngTest, BadFilesAndArgumentsEndWithAMessageInLittleMemory) {
  WriteHugeClaim(Path("wide.ipp"), 0x7fffffff, 1);
  WriteHugeClaim(Path("tall.ipp"), 8, 100000000);
  fs::create_directories(Path("folder.ipp"));
  // Opening a FIFO to read normally blocks until a writer comes, and none does here.
  ASSERT_EQ(::mkfifo(Path("fifo.ipp").c_str(), 0600), 0);
  image_test::WriteBytes(Path("bad.ipp"), {0xCD, 0xAB, 1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{Path("wide.ipp").string(), Path("out.png").string()}, 1,
       "wide.ipp claims 2147483647 x 1 pixels, more than the limit of 65535 x 65535"},
      {{Path("tall.ipp").string(), Path("out.png").string()}, 1, "more than the limit of 65535 x 65535"},
      {{Path("folder.ipp").string(), Path("out.png").string()}, 1, "folder.ipp: is a folder"},
      {{Path("none.ipp").string(), Path("out.png").string()}, 1, "none.ipp: No such file"},
      // Nothing that could hold the reader for ever is read.
      {{Path("fifo.ipp").string(), Path("out.png").string()}, 1, "fifo.ipp: is not a regular file"},
      {{"/dev/zero", Path("out.png").string()}, 1, "/dev/zero: is not a regular file"},
      {{Path("bad.ipp").string(), Path("out.png").string()}, 1, "bad.ipp is not a readable image file"},
      {{"--frobnicate", Path("bad.ipp").string(), Path("out.png").string()}, 2, "--frobnicate"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    const testing_support::ProgramRun run = testing_support::RunProgram(IPP2PNG_PATH, c.args, 256);
    SCOPED_TRACE(c.args[0] + "\n" + run.err);
    EXPECT_EQ(run.exit_code, c.status);
    // An empty text is found at position 0, so --help is checked here by status alone; its words
    // go to standard output and are looked for after the loop.
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
  EXPECT_NE(testing_support::RunProgram(IPP2PNG_PATH, {"--help"}).out.find("OUTPUT.png"), std::string::npos);
}

}  // namespace
