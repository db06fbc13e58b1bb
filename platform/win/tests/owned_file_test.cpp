// Working files held by their makers: a file whose maker died is reclaimed,
// one whose maker lives is never touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/win/lfile.h"
#include "platform/win/owned_file.h"
#include "platform/win/root.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

bool Spill(std::string_view name) { return name.rfind("~cv", 0) == 0; }

TEST_F(RootTest, OnlyFilesWhoseMakersDiedAreReclaimed) {
  const fs::path dir = win::SpoolDir();
  const fs::path mine = dir / "~cv0001.TMP", dead = dir / "~cv0002.TMP", alive = dir / "~cv0003.TMP";
  const win::HFILE kept = win::CreateOwnedFile(mine.c_str());
  ASSERT_GT(kept, 0);
  bool exists = false;
  EXPECT_EQ(win::CreateOwnedFile(mine.c_str(), &exists), win::HFILE_ERROR);
  EXPECT_TRUE(exists) << "made exclusively";

  // Two other processes' files: each holds its maker's lock through the
  // handle it inherited, and the handle here is let go.
  pid_t children[2] = {};
  const fs::path theirs[2] = {dead, alive};
  for (int i = 0; i < 2; ++i) {
    const win::HFILE f = win::CreateOwnedFile(theirs[i].c_str());
    ASSERT_GT(f, 0);
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      ::pause();
      ::_exit(0);
    }
    win::_lclose(f);
  }
  ASSERT_EQ(::kill(children[0], SIGKILL), 0);
  ASSERT_EQ(::waitpid(children[0], nullptr, 0), children[0]);

  // Files of other names, and a link of a spill file's name, stay.
  std::ofstream(dir / "other.TMP") << "x";
  std::ofstream(root() / "target") << "x";
  fs::create_symlink(root() / "target", dir / "~cv0004.TMP");

  EXPECT_EQ(win::ReclaimOwnedFiles(dir, Spill), 1u);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(dir / "other.TMP"));
  EXPECT_TRUE(fs::is_symlink(dir / "~cv0004.TMP"));

  ::kill(children[1], SIGKILL);
  ::waitpid(children[1], nullptr, 0);
  win::_lclose(kept);
  EXPECT_EQ(win::ReclaimOwnedFiles(dir, Spill), 2u);
  EXPECT_FALSE(fs::exists(alive));
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
