// The locks that decide among the root's processes: one holder at a time,
// let go the moment the holder ends, asked about without being taken, and
// out of every other account's reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing/other_user.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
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
      {"theirs", "belongs to another user"},
  };
  // A file of another user: only a test run as root can make one.
  std::ofstream(dir / "theirs") << "";
  const bool theirs = ::chown((dir / "theirs").c_str(), 65534, 65534) == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "theirs" && !theirs) {
      std::printf("note: the tests do not run as root: no file of another user is tried\n");
      continue;
    }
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

// A file of a lock removed or replaced while the lock is held (by a
// cleaner of old files, or a person clearing a "stuck" job) lets no second
// taker in and never makes the lock look free: its other anchor holds. The
// holder's Keep takes a plain file at the name back (made anew when it is
// gone), after which the lock rests on both names again; a name that
// cannot serve is left alone. Once let go, the lock is free.
TEST_F(RootTest, ARootLockHoldsWhenItsFilesAreRemovedOrReplacedWhileHeld) {
  const fs::path file = RootLock::File("test-lock", "kept"), range = RootLock::RangeFile();
  EXPECT_EQ(range, root() / "locks") << "the range file lies outside run/";
  const auto plain = [](const fs::path& f) {
    fs::remove(f);
    std::ofstream(f) << "put there";
  };
  const struct Case {
    const char* what;
    std::function<void()> change;
    bool file_back, range_back;  // Keep makes the name serve the lock again
  } cases[] = {
      {"its file removed", [&] { fs::remove(file); }, true, true},
      {"its file replaced by a plain file", [&] { plain(file); }, true, true},
      {"its kind's folder removed", [&] { fs::remove_all(file.parent_path()); }, true, true},
      {"run/ removed", [&] { fs::remove_all(root() / "run"); }, true, true},
      {"the range file removed", [&] { fs::remove(range); }, true, true},
      {"the range file replaced by a plain file", [&] { plain(range); }, true, true},
      {"both removed", [&] { fs::remove(file); fs::remove(range); }, true, true},
      {"its file replaced by a folder", [&] { fs::remove(file); fs::create_directory(file); }, false, true},
      {"its file replaced by a link",
       [&] { fs::remove(file); fs::create_symlink(root() / "elsewhere", file); }, false, true},
  };
  std::ofstream(root() / "elsewhere") << "a file of the user's";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<RootLock> holder, second;
    ASSERT_EQ(RootLock::Take("test-lock", "kept", &holder), LockResult::kTaken);
    c.change();
    if (std::string(c.what) != "both removed") {
      EXPECT_EQ(RootLock::Take("test-lock", "kept", &second), LockResult::kHeld);
      EXPECT_EQ(RootLock::Held("test-lock", "kept"), 1);
    }
    holder->Keep();
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode), c.file_back);
    EXPECT_TRUE(::lstat(range.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    // Taken back: with the other anchor gone as well, the lock still holds.
    if (c.file_back) {
      fs::remove(range);
      EXPECT_EQ(RootLock::Take("test-lock", "kept", &second), LockResult::kHeld) << "on its file alone";
      EXPECT_EQ(RootLock::Held("test-lock", "kept"), 1);
      holder->Keep();
    }
    if (c.range_back) {
      std::error_code ec;
      fs::remove_all(file, ec);
      EXPECT_EQ(RootLock::Take("test-lock", "kept", &second), LockResult::kHeld) << "on the range file alone";
      EXPECT_EQ(RootLock::Held("test-lock", "kept"), 1);
      holder->Keep();
    }
    EXPECT_EQ(second, nullptr);
    holder.reset();
    std::error_code ec;
    if (!c.file_back) fs::remove_all(file, ec);
    EXPECT_EQ(RootLock::Held("test-lock", "kept"), 0);
    EXPECT_EQ(RootLock::Take("test-lock", "kept", &second), LockResult::kTaken) << "let go";
  }
  EXPECT_EQ(win::ReadFile(root() / "elsewhere").value_or(""), "a file of the user's");
}

// A holder keeps its files' times fresh: a cleaner that removes files left
// untouched for days never finds them old.
TEST_F(RootTest, ARootLocksFilesAreTouchedWhileItIsHeld) {
  std::unique_ptr<RootLock> holder;
  ASSERT_EQ(RootLock::Take("test-lock", "old", &holder), LockResult::kTaken);
  const time_t month_ago = ::time(nullptr) - 30 * 24 * 60 * 60;
  for (const fs::path& f : {holder->file(), RootLock::RangeFile()}) {
    const timespec times[2] = {{month_ago, 0}, {month_ago, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  }
  holder->Keep();
  for (const fs::path& f : {holder->file(), RootLock::RangeFile()}) {
    SCOPED_TRACE(f.string());
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, month_ago + 24 * 60 * 60);
    EXPECT_GT(st.st_atime, month_ago + 24 * 60 * 60);
  }
}

// A FileLock makes no file of its own, so guarded paths leave nothing
// under run/; with either of its range files removed (or run/ whole) while
// it is held, it still lets no second taker in.
TEST_F(RootTest, AFileLockLeavesNoFileAndHoldsWhenItsFilesAreRemoved) {
  const fs::path guarded = root() / "guarded.ini";
  const std::function<void()> removals[] = {
      [] { fs::remove(RootLock::RangeFile()); },
      [&] { fs::remove_all(root() / "run"); },
  };
  for (const auto& remove : removals) {
    win::FileLock first(guarded);
    ASSERT_TRUE(first.held());
    remove();
    win::FileLock second(guarded, 0);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.status(), win::Status::Timeout);
  }
  {
    win::FileLock again(guarded, 0);
    EXPECT_TRUE(again.held()) << "let go";
  }
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root() / "run", ec))
    EXPECT_EQ(e.path().string().find("guarded"), std::string::npos) << e.path();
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
