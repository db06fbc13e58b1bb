// Short names of folders for fixed-size fields: a folder reached through a
// descriptor this process holds.
#include "platform/win/held_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/root_fixture.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

TEST_F(RootTest, AHeldFolderPathReachesItsOwnFolderEvenOnceAnotherTakesItsPlace) {
  const testing_support::DeepRoot deep(root(), 400);
  const fs::path folder = deep.path() / "spool";
  fs::create_directories(folder);
  const std::string held = win::HeldFolderPath(folder);
  ASSERT_EQ(held.rfind("/proc/self/fd/", 0), 0u) << held;
  EXPECT_LE(held.size(), 24u);
  EXPECT_EQ(win::HeldFolderPath(folder), held) << "one descriptor for the folder";
  std::ofstream(fs::path(held) / "first") << "1";
  EXPECT_TRUE(fs::exists(folder / "first"));

  // Another folder at the path gets a name of its own; the first name
  // still reaches the first folder, never the new one.
  fs::rename(folder, deep.path() / "moved");
  fs::create_directories(folder);
  const std::string again = win::HeldFolderPath(folder);
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, held);
  std::ofstream(fs::path(again) / "second") << "2";
  EXPECT_TRUE(fs::exists(folder / "second"));
  EXPECT_TRUE(fs::exists(fs::path(held) / "first"));
  EXPECT_FALSE(fs::exists(fs::path(held) / "second"));

  std::ofstream(root() / "file") << "not a folder";
  EXPECT_EQ(win::HeldFolderPath(root() / "file"), "");
  EXPECT_EQ(win::HeldFolderPath(root() / "missing"), "");
  EXPECT_EQ(win::HeldFolderPath(""), "");
}

}  // namespace
