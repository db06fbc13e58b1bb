// Where a job's temporary files go, whatever the setting says.
#include "engine/common/spool_temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comsvc/cis_store.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RootTest;

void SetTempDir(const std::u16string& dir) {
  CISErr err = 0;
  CrossInstanceStore spooler(&err, u"Spooler", kCISMain);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(spooler.StoreStr(u"SpoolFileTempDir", dir.c_str()), 0);
}

TEST_F(RootTest, TheTempFolderIsADrivePathInTheRootOrRefused) {
  EXPECT_EQ(SpoolTempFolder(256), win::FromUtf8(win::SpoolDir().string())) << "no setting";
  ASSERT_EQ(win::SetDrive(u'D', win::DRIVE_FIXED, root() / "d"), win::Status::Ok);
  const fs::path c = root() / "drives" / "c";
  struct Case {
    std::u16string setting;
    fs::path folder;  // empty: refused
  } cases[] = {
      {u"D:\\spill", root() / "d" / "spill"},
      {u"d:\\", root() / "d"},
      {u"\\temp", c / "temp"},
      // A native absolute name is a folder of drive c, not of the machine.
      {win::FromUtf8(root().parent_path().string()), c / root().parent_path().relative_path()},
      {u"..\\..\\..\\tmp", {}},
      {u"D:\\spill\\..\\..\\x", {}},
      {u"\\\\server\\share\\spill", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(win::ToUtf8(t.setting));
    SetTempDir(t.setting);
    EXPECT_EQ(SpoolTempFolder(256), t.folder.empty() ? u"" : win::FromUtf8(t.folder.string()));
  }
  // Longer than the caller takes: as if there were no setting.
  SetTempDir(u"D:\\" + std::u16string(200, u'x'));
  EXPECT_EQ(SpoolTempFolder(144), win::FromUtf8(win::SpoolDir().string()));
  EXPECT_EQ(SpoolTempFolder(256), win::FromUtf8((root() / "d" / std::string(200, 'x')).string()));
}

}  // namespace
