/*
 * Checks how temporary file names are chosen and how their files are created, under the fixture's
 * root. When the number passed is 0, the call starts from the clock and creates the file it names;
 * any other number only yields a name. CreateNewFile is then tested alone, where an existing name,
 * even a link to nothing, must make it fail.
 */
#include "platform/win/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RootTest;

class TempFile : public RootTest {
 protected:
  std::u16string Dir() { return win::FromUtf8(root().string()); }
  // The returned name joins folder and file with a backslash, which is an ordinary character in a
  // POSIX file name, so it must become a slash before the disk is asked.
  fs::path PathOf(const char16_t* name) {
    std::u16string n(name);
    for (char16_t& c : n)
      if (c == u'\\') c = u'/';
    return win::ToUtf8(n);
  }
};

TEST_F(TempFile, CreatesANewFileUnderTheFirstFreeNumber) {
  // The low 16 bits give the starting number: 0x20abc leaves 0xabc.
  win::ManualClock clock(0x20abc);
  char16_t name[win::MAX_PATH];
  EXPECT_EQ(win::GetTempFileNameW(Dir().c_str(), u"cvx", 0, name), 0xabcu);
  EXPECT_EQ(std::u16string(name), Dir() + u"\\cvxABC.TMP");
  EXPECT_TRUE(fs::exists(PathOf(name)));
  // The name is now taken: the next call moves on, also past a link.
  fs::create_symlink(root() / "nowhere", root() / "cvABE.TMP");
  // cvABC is still free because cvxABC has another prefix; then ABD follows, and ABE is skipped
  // for the link, which gives ABF.
  ASSERT_EQ(win::GetTempFileNameW(Dir().c_str(), u"cv", 0, name), 0xabcu);
  ASSERT_EQ(win::GetTempFileNameW(Dir().c_str(), u"cv", 0, name), 0xabdu);
  EXPECT_EQ(win::GetTempFileNameW(Dir().c_str(), u"cv", 0, name), 0xabfu);
  EXPECT_FALSE(fs::exists(root() / "nowhere"));
}

TEST_F(TempFile, AGivenNumberOnlyNamesTheFile) {
  char16_t name[win::MAX_PATH];
  // Again only 16 bits count: 0x1002a becomes 0x2a.
  EXPECT_EQ(win::GetTempFileNameW(u"C:\\", u"cv", 0x1002a, name), 0x2au);
  EXPECT_EQ(std::u16string(name), u"C:\\cv2A.TMP");
  EXPECT_EQ(win::GetTempFileNameW(std::u16string(300, u'd').c_str(), u"cv", 1, name), 0u);
  EXPECT_EQ(win::GetTempFileNameW((Dir() + u"/missing").c_str(), u"cv", 0, name), 0u);
}

TEST_F(TempFile, CreateNewFileNeverOpensAnExistingName) {
  const std::string path = (root() / "new.tmp").string();
  bool exists = true;
  win::HFILE f = win::CreateNewFile(path.c_str(), &exists);
  ASSERT_NE(f, win::HFILE_ERROR);
  EXPECT_FALSE(exists);
  EXPECT_EQ(win::_lwrite(f, "abc", 3), 3u);
  win::_lclose(f);
  EXPECT_EQ(win::CreateNewFile(path.c_str(), &exists), win::HFILE_ERROR);
  EXPECT_TRUE(exists);
  // Still three bytes, so the refused call did not truncate the file.
  EXPECT_EQ(fs::file_size(path), 3u);
  fs::create_symlink(root() / "target", root() / "link.tmp");
  EXPECT_EQ(win::CreateNewFile((root() / "link.tmp").string().c_str(), &exists), win::HFILE_ERROR);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(fs::exists(root() / "target"));
}

}  // namespace
