// The drive table and the shell's file associations.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/shell_assoc.h"

namespace {

using testing_support::RootTest;

// Takes the table through setting, refusal, removal and damage. Letters are set in one case and
// queried in the other, since a drive letter's case must not matter.
TEST_F(RootTest, DrivesAreWhatTheTableHolds) {
  EXPECT_EQ(win::GetDriveType(u'D'), win::DRIVE_NO_ROOT_DIR);
  EXPECT_TRUE(win::DriveRoot(u'D').empty());
  // The space in the folder's name checks that a root is stored and read back whole.
  ASSERT_EQ(win::SetDrive(u'd', win::DRIVE_CDROM, root() / "cd rom"), win::Status::Ok);
  ASSERT_EQ(win::SetDrive(u'C', win::DRIVE_FIXED, root() / "c"), win::Status::Ok);
  EXPECT_EQ(win::GetDriveType(u'D'), win::DRIVE_CDROM);
  EXPECT_EQ(win::DriveRoot(u'd'), root() / "cd rom");
  EXPECT_EQ(win::GetDriveType(u'c'), win::DRIVE_FIXED);
  // A digit is no drive letter, and 9 is no drive type that the table takes.
  EXPECT_EQ(win::SetDrive(u'1', win::DRIVE_FIXED, root()), win::Status::Invalid);
  EXPECT_EQ(win::SetDrive(u'E', 9, root()), win::Status::Invalid);
  EXPECT_EQ(win::RemoveDrive(u'D'), win::Status::Ok);
  EXPECT_EQ(win::GetDriveType(u'D'), win::DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(win::GetDriveType(u'C'), win::DRIVE_FIXED);
  // A damaged line costs only itself.
  std::ofstream(root() / "drives" / "table", std::ios::app) << "garbage\nQ 7 /x\nF 4 /net\n";
  // Q's line is dropped for its type 7, yet F's line after it still counts. The lines were added
  // behind the API's back, so the query has to see the file as it is now.
  EXPECT_EQ(win::GetDriveType(u'Q'), win::DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(win::DriveRoot(u'F'), std::filesystem::path("/net"));
}

// Names that come from settings and data: whatever they say, the file is
// in the root or on a drive the table names.
TEST_F(RootTest, DrivePathsStayInTheRootOrOnTheTablesDrives) {
  // Only D is put in the table. C and E are not, so their files are expected under the root's own
  // "drives" folder.
  ASSERT_EQ(win::SetDrive(u'D', win::DRIVE_FIXED, root() / "d"), win::Status::Ok);
  const std::filesystem::path c = root() / "drives" / "c";
  // Longer than the 255 bytes that common file systems allow for one name.
  const std::string long_name(300, 'n');
  // The expected results of DrivePath and DriveFolderPath; an empty path means refused. They
  // differ only for a bare drive, which is a folder but no file. A name without a drive counts as
  // one on C, so "/etc/passwd" lands below the root's "c" folder.
  struct Case {
    const char* path;
    std::filesystem::path file, folder;
  } cases[] = {
      {"d:\\spill\\x", root() / "d" / "spill" / "x", root() / "d" / "spill" / "x"},
      {"D:/spill", root() / "d" / "spill", root() / "d" / "spill"},
      {"D:\\", {}, root() / "d"},
      {"D:", {}, root() / "d"},
      {"e:\\x", root() / "drives" / "e" / "x", root() / "drives" / "e" / "x"},
      {"/etc/passwd", c / "etc" / "passwd", c / "etc" / "passwd"},
      {"spool", c / "spool", c / "spool"},
      {"..\\..\\..\\etc", {}, {}},
      {"D:\\a\\..\\..\\b", {}, {}},
      {"c:\\.\\x", {}, {}},
      {"\\\\server\\share\\dir", {}, {}},
      {"//server/share", {}, {}},
      {"\\\\?\\C:\\x", {}, {}},
      {"1:\\x", {}, {}},
      {"", {}, {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    EXPECT_EQ(win::DrivePath(t.path), t.file);
    EXPECT_EQ(win::DriveFolderPath(t.path), t.folder);
  }
  // A long name is mapped whole; whether it fits is the opener's affair.
  EXPECT_EQ(win::DrivePath("d:\\" + long_name), root() / "d" / long_name);
}

// Supplies what an open needs one piece at a time, so that each failure has one cause. The cases
// differ on purpose: "page.HTM" must match ".htm", and "VIEWER" the file "viewer".
TEST_F(RootTest, OpeningAFileStartsItsAssociatedProgramOnIt) {
  auto page = root() / "page.HTM";
  std::ofstream(page) << "<html/>";
  EXPECT_TRUE(win::FindExecutableFor(page).empty());
  EXPECT_EQ(win::ShellOpen(page), win::Status::NotFound);
  // The program must be one of the printer-driver directory.
  auto program = root() / "drivers" / "viewer";
  // The script writes its first argument to "opened" in the root, one folder above its own.
  std::ofstream(program) << "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/../opened\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_EQ(win::SetAssociation(u".htm", u"VIEWER"), win::Status::Ok);
  EXPECT_EQ(win::FindExecutableFor(page), program);
  // The association is in place by now, so NotFound here is about the absent document.
  EXPECT_EQ(win::ShellOpen(root() / "absent.htm"), win::Status::NotFound);
  ASSERT_EQ(win::ShellOpen(page), win::Status::Ok);
  std::string opened;
  // The program runs as a process of its own, so its output is polled for: 2500 rounds of 2 ms,
  // about five seconds. A file still missing or empty leaves the string empty and the loop going.
  for (int i = 0; i < 2500 && opened.empty(); ++i) {
    std::ifstream(root() / "opened") >> opened;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(opened, page.string());
  // An extension needs its leading dot and may hold no backslash.
  EXPECT_EQ(win::SetAssociation(u"htm", u"VIEWER"), win::Status::Invalid);
  EXPECT_EQ(win::SetAssociation(u".a\\b", u"VIEWER"), win::Status::Invalid);
  // Storing such a program name succeeds; it is the lookup that must find nothing.
  ASSERT_EQ(win::SetAssociation(u".avi", u"..\\..\\bin\\sh"), win::Status::Ok);
  EXPECT_TRUE(win::FindExecutableFor(root() / "x.avi").empty());  // no way out of the driver folder
}

}  // namespace
