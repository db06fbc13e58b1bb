// The job's spill file: where it is made, that it is made new, and that its
// name outlives each page's file.
#include "gfxdrv/spill_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "comsvc/cis_store.h"
#include "engine/dev_cont.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/lfile.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

std::u16string NameOf(const DeviceContext& dc) { return dc.spillFileName; }

fs::path PathOf(const std::u16string& name) {
  std::string s = win::ToUtf8(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void SetTempDir(const std::u16string& dir) {
  CISErr err = 0;
  CrossInstanceStore(&err, u"Spooler", kCISMain).StoreStr(u"SpoolFileTempDir", dir.c_str());
}

TEST(SpillFileName, ABackslashOnlyAfterALongerDirectory) {
  EXPECT_EQ(SpillFileName(u"C:\\", 0x2A), u"C:\\~cv002a.TMP");
  EXPECT_EQ(SpillFileName(u"D:\\T", 0x1234F), u"D:\\T\\~cv234f.TMP");
}

using SpillFile = testing_support::RootTest;

TEST_F(SpillFile, MadeNewInTheSpoolFolderAndAgainUnderItsNameAfterEachPage) {
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  const std::u16string name = NameOf(dc);
  EXPECT_EQ(PathOf(name).parent_path(), win::SpoolDir());
  EXPECT_GT(dc.spillHandle, 0);
  EXPECT_TRUE(fs::exists(PathOf(name)));
  const int32_t handle = dc.spillHandle;
  dc.spillLength = 40;
  ASSERT_EQ(OpenSpillFile(&dc), 0) << "still open: the page before has not played";
  EXPECT_EQ(dc.spillHandle, handle);
  EXPECT_EQ(dc.spillLength, 40u);

  CloseSpillFile(&dc);
  EXPECT_EQ(dc.spillHandle, win::HFILE_ERROR);
  EXPECT_FALSE(fs::exists(PathOf(name)));
  EXPECT_EQ(NameOf(dc), name) << "the name stays for the next page";
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  EXPECT_EQ(NameOf(dc), name);
  EXPECT_EQ(dc.spillLength, 0u);
  CloseSpillFile(&dc);
}

TEST_F(SpillFile, AFileOrLinkAtTheKeptNameIsNeverTaken) {
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  const std::u16string name = NameOf(dc);
  CloseSpillFile(&dc);
  const fs::path target = win::SpoolDir() / "elsewhere";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, PathOf(name));
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  EXPECT_NE(NameOf(dc), name);
  std::ifstream in(target);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
  CloseSpillFile(&dc);
}

TEST_F(SpillFile, TheSettingsDirectoryOrAFailureThatSaysSo) {
  const fs::path dir = win::SpoolDir() / "temp";
  fs::create_directories(dir);
  SetTempDir(win::FromUtf8(dir.string()));
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  EXPECT_EQ(PathOf(NameOf(dc)).parent_path(), dir);
  CloseSpillFile(&dc);

  SetTempDir(std::u16string(140, u'x'));
  DeviceContext other;
  EXPECT_EQ(OpenSpillFile(&other), -1604) << "a name the context cannot hold";
  EXPECT_EQ(other.spillHandle, win::HFILE_ERROR);
  EXPECT_EQ(NameOf(other), u"");
}

}  // namespace
