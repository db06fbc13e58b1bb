// The band renderer's image-pipeline dumps: one image file per enabled
// stage and page, nothing at all with the settings off.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/common/image_file.h"
#include "engine/common/settings_store.h"
#include "engine/tests/render_fixture.h"
#include "platform/win/drive_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using rendertest::ModeBuilder;
using rendertest::RenderTest;

class IppDumps : public RenderTest {
 protected:
  void Settings(uint16_t profile, const char16_t* path, bool all_stages = true) {
    int32_t status = 0;
    DriverSettings s(&status, u"Common");
    ASSERT_EQ(status, 0);
    ASSERT_EQ(s.StoreWord(u"ImageProfile", profile), 0);
    if (path) {
      ASSERT_EQ(s.StoreStr(u"IPP_Path", path), 0);
    }
    for (const char16_t* key : {u"IPP_FrontEnd", u"IPP_PreHalftone", u"IPP_PostHalftone", u"IPP_PreEncapsulate"})
      ASSERT_EQ(s.StoreWord(key, all_stages ? 1 : 0), 0);
  }
  // Pages of one band each: a colour band and a black band with ink.
  void PrintPages(int pages, bool with_colour = true) {
    MakeColour(16, 2, 3, 8);
    MakeBlack(32, 4);
    std::memset(Row(colour.get(), 0, 0), 0, 8);
    Row(black.get(), 1)[0] = 0x00;
    ModeBuilder m;
    m.Black(600, 600).Colour(300, 300, 64).Plane(0, 0, 600, 600, 1);
    for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
    if (!with_colour) colour.reset();
    ASSERT_EQ(Open(), 0);
    for (int p = 0; p < pages; ++p) {
      ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
      ASSERT_EQ(Band(0, 300, 300, 600, 600), 0);
      ASSERT_EQ(EndPage(), 0);
    }
    ASSERT_EQ(Close(), 0);
  }
  // The folder of the dumps of a drive path's folder ("C:\\pages\\").
  static fs::path DumpDir(const std::string& folder) { return win::DrivePath(folder + "x").parent_path(); }
  static std::set<std::string> Files(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(IppDumps, EveryStageWritesItsFilePerPage) {
  Settings(1, u"C:\\");
  PrintPages(2);
  const std::set<std::string> expected = {
      "FErgb1.ipp", "FE_k_1.ipp", "HTrgb1.ipp", "HT_k_1.ipp", "HTk2_1.ipp", "PstHT1.ipp", "PreDE1.ipp",
      "FErgb2.ipp", "FE_k_2.ipp", "HTrgb2.ipp", "HT_k_2.ipp", "HTk2_2.ipp", "PstHT2.ipp", "PreDE2.ipp"};
  // The drive's root is a folder of the runtime root.
  const fs::path drive = DumpDir("C:\\");
  EXPECT_EQ(drive.string().rfind(win::RuntimeRoot().string(), 0), 0u) << drive;
  EXPECT_EQ(Files(drive), expected);

  // The halftoned rows as an image of four inks, one row group per input
  // row: two black rows at 600 dpi and a row of each colour.
  ImageFileRef image;
  ASSERT_TRUE(image.Open(win::FromUtf8((drive / "PreDE1.ipp").string()), 0));
  const IPPFILEHEADER& h = image.get()->header();
  EXPECT_EQ(h.imageType, uint32_t{kIppTypeKcmy});
  EXPECT_EQ(h.planeCount, 4u);
  EXPECT_EQ(h.rowLayout, uint32_t{kIppBitRows});
  EXPECT_EQ(h.width, 32u);
  EXPECT_EQ(h.height, 4u);
  const uint8_t* k = ImgRowWindow(image.get(), 0, 0, 0, 0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0], 0xFF);  // dark red over the first 8 colour pixels
  const uint8_t* k1 = ImgRowWindow(image.get(), 0, 0, 1, 0);
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(k1[0], 0xFF);
}

TEST_F(IppDumps, NothingIsWrittenWithTheProfileOff) {
  Settings(0, u"C:\\");
  PrintPages(1);
  EXPECT_TRUE(Files(DumpDir("C:\\")).empty());
}

TEST_F(IppDumps, NothingIsWrittenWithoutAPath) {
  Settings(1, nullptr);
  PrintPages(1);
  EXPECT_TRUE(Files(DumpDir("C:\\")).empty());
}

// A path that names no drive, or climbs out of one, could put the files
// anywhere: it is refused, logged, and nothing is written.
TEST_F(IppDumps, APathOutsideTheDrivesIsRefused) {
  // A native path that the setting can hold (a longer one counts as none):
  // in the root where that fits, else a short one beside the temp folder.
  fs::path outside = root() / "outside";
  if (outside.string().size() >= 128) outside = fs::path("/tmp") / (root().filename().string() + "-outside");
  ASSERT_FALSE(fs::exists(outside));
  const std::u16string cases[] = {
      win::FromUtf8(outside.string() + "/"),  // a native path
      u"\\\\server\\share\\",  // a share
      u"\\dumps\\",  // no drive
      u"dumps\\",
      u"C:\\..\\",
      u"C:\\pages\\..\\..\\",
  };
  for (const std::u16string& path : cases) {
    SCOPED_TRACE(win::ToUtf8(path));
    {
      int32_t status = 0;
      DriverSettings s(&status, u"Common");
      ASSERT_EQ(s.StoreStr(u"ErrorSourceFile", u"none"), 0);
    }
    Settings(1, path.c_str());
    PrintPages(1);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(Files(DumpDir("C:\\")).empty());
    int32_t status = 0;
    DriverSettings s(&status, u"Common");
    char16_t logged[32] = {};
    s.RetrieveStr(u"ErrorSourceFile", logged, 32);
    EXPECT_EQ(std::u16string(logged), u"ipp_dump");
  }
}

TEST_F(IppDumps, APageWithoutColourWritesNoColourImage) {
  Settings(1, u"C:\\pages\\p");
  PrintPages(1, false);
  const auto files = Files(DumpDir("C:\\pages\\"));
  EXPECT_EQ(files.count("pFE_k_1.ipp"), 1u);
  EXPECT_EQ(files.count("pFErgb1.ipp"), 0u);
}

TEST_F(IppDumps, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  Settings(1, u"C:\\");
  const fs::path dir = DumpDir("C:\\");
  fs::create_directories(dir);
  const fs::path victim = root() / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "FE_k_1.ipp");
  PrintPages(1);
  EXPECT_FALSE(fs::is_symlink(dir / "FE_k_1.ipp"));
  EXPECT_TRUE(fs::is_regular_file(dir / "FE_k_1.ipp"));
  std::ifstream in(victim);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

}  // namespace
