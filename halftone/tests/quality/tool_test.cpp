// The halftoning tool on a photograph-like picture: what it calls the
// print, seen from a step back, is the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "halftone/tests/quality/quality_fixture.h"
#include "platform/png/tests/png_samples.h"
#include "platform/testing/program_run.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace {

using namespace ht_quality;

// Sky, grass, a red coat and a face with eyes, on white margins.
ht_page::Image Picture() {
  // The first and last 8 columns are never set, so they keep what the constructor put there, which
  // the tests take as white paper.
  ht_page::Image img(160, 112);
  for (int y = 0; y < img.height; ++y)
    for (int x = 8; x < img.width - 8; ++x) {
      // Later shapes overwrite earlier ones, so the order of these tests decides what is in front.
      // All values stay within 0 to 255 (the grass green peaks at 120 + 151 / 4 = 157), so the
      // casts below lose nothing.
      int r = 110 + y / 2, g = 160 + y / 4, b = 240;
      if (y >= 70) r = 50, g = 120 + x / 4, b = 35;
      const int dx = x - 110, dy = y - 45;
      if (dx * dx + dy * dy < 24 * 24) r = 235, g = 190, b = 160;
      if (x >= 20 && x < 50 && y >= 35 && y < 100) r = 200, g = 30, b = 40;
      img.Set(x, y, uint8_t(r), uint8_t(g), uint8_t(b));
    }
  return img;
}

class Tool : public QualityTest {
 protected:
  // Hides the fixture's in-process Run: this one starts the built program and gives its exit code.
  // A start that fails or a wait without a result gives -1, which matches none of the codes the
  // tests expect.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"halftone2png"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::unique_ptr<win::Process> proc;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the null check below covers the failed start.
    EXPECT_EQ(win::Process::Start(HALFTONE2PNG_PATH, argv, &proc), win::Status::Ok);
    return proc ? proc->Wait(120000).value_or(-1) : -1;
  }
};

bool Write(const std::string& path, const ht_page::Image& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(img.width), image.height = png_uint_32(img.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, img.rgb.data(), 0, nullptr) != 0;
}

// On a failure in the second stage the output image has already been replaced, so its content
// counts only when true is returned.
bool Read(const std::string& path, ht_page::Image* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the begin call, which fills in the file's own format; the reader then converts to
  // the three bytes a pixel that the buffer holds.
  image.format = PNG_FORMAT_RGB;
  *out = ht_page::Image(int(image.width), int(image.height));
  return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

// One colour component, blurred as an eye a step back would see it.
Field Seen(const ht_page::Image& img, int q) {
  Field f(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) f.at(x, y) = img.At(x, y)[q] / 255.0;
  return Blur(f, 2.0);
}

TEST_F(Tool, PrintIsTheRecognisablePicture) {
  const std::string dir = win::RuntimeRoot().string();
  const ht_page::Image picture = Picture();
  ASSERT_TRUE(Write(dir + "/picture.png", picture));
  ASSERT_EQ(Run({"--mode", "normal", dir + "/picture.png", dir + "/out"}), 0);
  ht_page::Image print, cyan;
  ASSERT_TRUE(Read(dir + "/out-print.png", &print));
  // The sizes must agree before going on, as the loop below uses one index for both fields.
  ASSERT_EQ(print.width, picture.width);
  ASSERT_EQ(print.height, picture.height);
  for (const char* ink : {"black", "cyan", "magenta", "yellow"})
    EXPECT_TRUE(std::filesystem::exists(dir + "/out-" + ink + ".png")) << ink;

  // Seen from a step back, every component of the print follows the
  // picture's, and its regions keep their colours.
  double worst = 0;
  // The worst component decides, so an error in one colour cannot hide behind two good ones. The
  // bound of 0.12 is about 31 of 255 levels.
  for (int q = 0; q < 3; ++q) {
    const Field a = Seen(picture, q), b = Seen(print, q);
    double diff = 0;
    for (size_t n = 0; n < a.v.size(); ++n) diff += std::abs(a.v[n] - b.v[n]);
    worst = std::max(worst, diff / double(a.v.size()));
  }
  std::printf("halftone2png, normal mode: mean difference from the picture, seen blurred, %.3f\n", worst);
  EXPECT_LT(worst, 0.12);
  // The window is half open, 6 by 6: at (35, 60) it covers columns 32 to 37 and rows 57 to 62,
  // well inside the coat.
  const auto at = [&](int x, int y, int q) { return Mean(Seen(print, q), x - 3, y - 3, x + 3, y + 3); };
  // The picture itself has (200 - 30) / 255 = 0.67 here, so 0.3 leaves room for the inks' duller
  // colours.
  EXPECT_GT(at(35, 60, 0), at(35, 60, 1) + 0.3) << "the coat is red";
  EXPECT_GT(at(140, 15, 2), at(140, 15, 0) + 0.1) << "the sky is blue";
  EXPECT_GT(at(100, 95, 1), at(100, 95, 2) + 0.2) << "the grass is green";
  EXPECT_GT(at(2, 50, 0) + at(2, 50, 1) + at(2, 50, 2), 2.99) << "the margin stays white";

  // A picture that is no PNG, and a print mode that does not exist.
  EXPECT_EQ(Run({dir + "/out-print.png.missing", dir + "/x"}), 1);
  // The picture is a good one, so the mode alone must cause status 2.
  EXPECT_EQ(Run({"--mode", "poster", dir + "/picture.png", dir + "/x"}), 2);
}

// Pictures that claim more than they hold, and command lines that are not
// understood, end with a message in little memory.
TEST_F(Tool, BadInputEndsWithAMessageInLittleMemory) {
  const std::string dir = win::RuntimeRoot().string();
  // A width of 32767 is just within the limit, so this file must fail on its missing data instead;
  // its pixels at three bytes each would need about 6.4 GB.
  std::ofstream(dir + "/claims.png", std::ios::binary) << png_samples::HeaderOnly(32767, 65535);
  std::ofstream(dir + "/wide.png", std::ios::binary) << png_samples::HeaderOnly(40000, 10);
  std::filesystem::create_directories(dir + "/folder.png");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 1 stands for a bad input file, 2 for a bad command line. The option cases name
  // claims.png, which alone would give 1, so they also show that the arguments are judged first.
  const Case cases[] = {
      {{dir + "/claims.png", dir + "/x"}, 1, "claims.png: claims 32767 x 65535 pixels but holds only 45 bytes"},
      {{dir + "/wide.png", dir + "/x"}, 1, "wide.png: claims 40000 x 10 pixels, more than the limit of 32767"},
      {{dir + "/folder.png", dir + "/x"}, 1, "folder.png: is a folder"},
      {{dir + "/none.png", dir + "/x"}, 1, "none.png: No such file"},
      {{"--frobnicate", "1", dir + "/claims.png", dir + "/x"}, 2, "--frobnicate"},
      {{"--slider", "lots", dir + "/claims.png", dir + "/x"}, 2, "--slider"},
      {{"--dpi", "0", dir + "/claims.png", dir + "/x"}, 2, "--dpi"},
      {{dir + "/claims.png"}, 2, "OUTPUT-PREFIX"},
  };
  for (const Case& c : cases) {
    const testing_support::ProgramRun run = testing_support::RunProgram(HALFTONE2PNG_PATH, c.args, 256);
    SCOPED_TRACE(c.args[0] + "\n" + run.err);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    // A sanitizer report could appear beside the right message and status, so it is looked for
    // separately.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
  }
  const testing_support::ProgramRun help = testing_support::RunProgram(HALFTONE2PNG_PATH, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("photo"), std::string::npos) << "the print modes are listed";
}

}  // namespace
