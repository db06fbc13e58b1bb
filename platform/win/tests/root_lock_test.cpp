// The locks that decide among the root's processes: one holder at a time,
// let go the moment the holder ends, asked about without being taken, and
// out of every other account's reach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/testing/other_user.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"
#include "platform/win/root_lock.h"

namespace {

using testing_support::RootTest;
using win::LockResult;
using win::RootLock;
namespace fs = std::filesystem;

TEST_F(RootTest, ARootLockHasOneHolderAndIsAskedAboutWithoutBeingTaken) {
  std::unique_ptr<RootLock> first, second;
  EXPECT_EQ(RootLock::Held("test-lock", "a"), 0) << "no file yet";
  ASSERT_EQ(RootLock::Take("test-lock", "a", &first), LockResult::kTaken);
  // A second opener, in this process too, finds it held.
  EXPECT_EQ(RootLock::Take("test-lock", "a", &second), LockResult::kHeld);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(RootLock::Take("test-lock", "b", &second), LockResult::kTaken) << "another name is another lock";
  EXPECT_EQ(RootLock::Held("test-lock", "a"), 1);
  // Asking took nothing: the lock let go is free to the next taker.
  first.reset();
  EXPECT_EQ(RootLock::Held("test-lock", "a"), 0);
  EXPECT_EQ(RootLock::Take("test-lock", "a", &first), LockResult::kTaken);
  EXPECT_TRUE(fs::exists(first->file())) << "a lasting lock keeps its file";

  // A lock of a name used once takes its file with it.
  const fs::path file = second->file();
  second->RemoveOnRelease();
  second.reset();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(RootLock::Held("test-lock", "b"), 0);
}

TEST_F(RootTest, ARootLockIsLetGoTheMomentItsHolderIsKilled) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<RootLock> lock;
    const char said = RootLock::Take("test-lock", "held", &lock) == LockResult::kTaken ? 'T' : 'F';
    if (::write(ready[1], &said, 1) != 1) std::_Exit(1);
    ::pause();
    std::_Exit(0);
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'T');
  std::unique_ptr<RootLock> lock;
  EXPECT_EQ(RootLock::Take("test-lock", "held", &lock), LockResult::kHeld);
  EXPECT_EQ(RootLock::Held("test-lock", "held"), 1);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Freed by the kernel as the process ended: no wait, no clearing up.
  EXPECT_EQ(RootLock::Held("test-lock", "held"), 0);
  EXPECT_EQ(RootLock::Take("test-lock", "held", &lock), LockResult::kTaken);
}

TEST_F(RootTest, ARootLockWhoseFileCannotServeFailsNamingIt) {
  const fs::path dir = RootLock::File("test-lock", "x").parent_path();
  std::ofstream(root() / "elsewhere") << "a file of the user's";
  fs::create_symlink(root() / "elsewhere", dir / "link");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "twice") << "";
  fs::create_hard_link(dir / "twice", root() / "twice-elsewhere");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"link", "is a symbolic link"},
      {"folder", "is a folder"},
      {"fifo", "is no plain file"},
      {"twice", "has other names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RootLock> lock;
    std::string why;
    EXPECT_EQ(RootLock::Take("test-lock", c.name, &lock, &why), LockResult::kFailed);
    EXPECT_NE(why.find((dir / c.name).string() + ": " + c.reason), std::string::npos) << why;
    why.clear();
    EXPECT_EQ(RootLock::Held("test-lock", c.name, &why), -1);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  EXPECT_EQ(std::ifstream(root() / "elsewhere").get(), 'a') << "the linked file is untouched";
}

TEST_F(RootTest, AnotherUserCanNeitherHoldNorBlockARootLock) {
  std::unique_ptr<RootLock> mine;
  ASSERT_EQ(RootLock::Take("test-lock", "mine", &mine), LockResult::kTaken);
  mine.reset();  // its file stays, free
  const fs::path file = RootLock::File("test-lock", "mine");
  std::string why;
  // 0: it took the lock or held the file open; 1: refused, as it must be.
  const auto tried = testing_support::RunAsOtherUser(
      [&] {
        std::unique_ptr<RootLock> theirs;
        if (RootLock::Take("test-lock", "mine", &theirs) == LockResult::kTaken) return 0;
        if (RootLock::Take("test-lock", "new", &theirs) == LockResult::kTaken) return 0;
        return ::access(file.c_str(), F_OK) == 0 ? 0 : 1;
      },
      &why);
  if (!tried) GTEST_SKIP() << why;
  EXPECT_EQ(*tried, 1) << "another user reached a lock of the root";
  EXPECT_EQ(RootLock::Take("test-lock", "mine", &mine), LockResult::kTaken);
  EXPECT_FALSE(fs::exists(RootLock::File("test-lock", "new")));
}

}  // namespace
