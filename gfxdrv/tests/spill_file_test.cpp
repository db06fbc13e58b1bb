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
#include "platform/win/drives.h"
#include "platform/win/lfile.h"
#include "platform/win/owned_file.h"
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

// Whether the spill file's name is "~cvNNNN.TMP" in `folder`: its own path,
// or one of this process's that reaches it when that is too long.
::testing::AssertionResult InFolder(const std::u16string& name, const fs::path& folder) {
  const std::u16string tail = PathOf(name).filename().u16string();
  if (tail.size() != 11 || tail.compare(0, 3, u"~cv") != 0) return ::testing::AssertionFailure() << win::ToUtf8(name);
  return testing_support::NamedIn(name, folder, tail, std::size(DeviceContext{}.spillFileName));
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
  EXPECT_TRUE(InFolder(name, win::SpoolDir()));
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

// A job that ends with a page never played (cancelled, failed) takes its
// spill file with it; a handle that is not the named spill file is not its
// to close.
TEST_F(SpillFile, TheJobsEndDiscardsOnlyItsOwnSpillFile) {
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  const fs::path spill = PathOf(NameOf(dc));
  DiscardSpillFile(&dc);
  EXPECT_FALSE(fs::exists(spill));
  EXPECT_EQ(dc.spillHandle, win::HFILE_ERROR);

  // A back end reading pages from its spool file, under the front end's
  // name, which another job's file has taken meanwhile.
  std::ofstream(spill) << "another job's";
  const fs::path spool = win::SpoolDir() / "job.spl";
  std::ofstream(spool) << "pages";
  dc.spillHandle = win::_lopen(spool.c_str(), win::OF_READ);
  ASSERT_GT(dc.spillHandle, 0);
  DiscardSpillFile(&dc);
  EXPECT_TRUE(fs::exists(spill));
  EXPECT_TRUE(fs::exists(spool));
  char c = 0;
  EXPECT_EQ(win::_lread(dc.spillHandle, &c, 1), 1u) << "still open";
  win::_lclose(dc.spillHandle);
}

TEST_F(SpillFile, TheSettingsDirectoryOrAFailureThatSaysSo) {
  ASSERT_EQ(win::SetDrive(u'T', win::DRIVE_FIXED, win::SpoolDir()), win::Status::Ok);
  const fs::path dir = win::SpoolDir() / "temp";
  fs::create_directories(dir);
  SetTempDir(u"t:\\temp");
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  EXPECT_TRUE(InFolder(NameOf(dc), dir));
  CloseSpillFile(&dc);

  // Its folder is there: only the name is too long.
  ASSERT_EQ(win::SetDrive(u'C', win::DRIVE_FIXED, win::SpoolDir()), win::Status::Ok);
  fs::create_directories(win::SpoolDir() / std::string(140, 'x'));
  SetTempDir(std::u16string(140, u'x'));
  DeviceContext other;
  EXPECT_EQ(OpenSpillFile(&other), -1604) << "a name the context cannot hold";
  EXPECT_EQ(other.spillHandle, win::HFILE_ERROR);
  EXPECT_EQ(NameOf(other), u"");

  // Outside the root: refused, nothing made.
  SetTempDir(u"t:\\temp\\..\\..\\..");
  DeviceContext outside;
  EXPECT_EQ(OpenSpillFile(&outside), -1604);
  EXPECT_EQ(NameOf(outside), u"");
  EXPECT_TRUE(fs::is_empty(dir));
}

// A user whose root lies deep in the tree spills as anyone else: the name
// fits the context, and the file is made, kept and deleted under it. So is
// a file in a setting's folder below that root.
TEST_F(SpillFile, UnderADeepRootTheNameFitsAndServesEachPage) {
  const testing_support::DeepRoot deep(root(), 300);
  for (const char16_t* setting : {u"", u"t:\\temp"}) {
    SCOPED_TRACE(win::ToUtf8(setting));
    fs::path folder = win::SpoolDir();
    if (*setting) {
      ASSERT_EQ(win::SetDrive(u'T', win::DRIVE_FIXED, deep.path() / "t"), win::Status::Ok);
      folder = deep.path() / "t" / "temp";
      fs::create_directories(folder);
      SetTempDir(setting);
    }
    DeviceContext dc;
    ASSERT_EQ(OpenSpillFile(&dc), 0);
    const std::u16string name = NameOf(dc);
    EXPECT_TRUE(InFolder(name, folder));
    const fs::path file = folder / PathOf(name).filename();
    EXPECT_TRUE(fs::exists(file));
    CloseSpillFile(&dc);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(OpenSpillFile(&dc), 0);
    EXPECT_EQ(NameOf(dc), name) << "the kept name serves the next page";
    EXPECT_TRUE(fs::exists(file));
    DiscardSpillFile(&dc);
    EXPECT_FALSE(fs::exists(file));
  }
}

// While its page has it open the file is the job's: the spooler's reclaim of
// files that dead processes left takes it only once it is let go.
TEST_F(SpillFile, HeldWhileOpenSoOnlyAFileLeftBehindIsReclaimed) {
  DeviceContext dc;
  ASSERT_EQ(OpenSpillFile(&dc), 0);
  const fs::path file = PathOf(NameOf(dc));
  const auto any = [](std::string_view) { return true; };
  EXPECT_EQ(win::ReclaimOwnedFiles(win::SpoolDir(), any), 0u);
  EXPECT_TRUE(fs::exists(file));
  win::_lclose(dc.spillHandle);  // as a process that died would
  dc.spillHandle = win::HFILE_ERROR;
  EXPECT_EQ(win::ReclaimOwnedFiles(win::SpoolDir(), any), 1u);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
