#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A fresh runtime root of its own: a temporary folder, named by
// BREVANT_ROOT for this process and the processes it starts, with the
// printer-driver directory filled from the build. Removed on destruction.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const fs::path& path() const { return path_; }

  // A root's folder whose path is longer than this is named through a link.
  static constexpr size_t kDeepestRoot = 120;

 private:
  fs::path path_;
  fs::path folder_, link_;  // the root's folder, and the folder of the link that names it
  std::string saved_;
  bool had_saved_ = false;
  uint32_t last_pid_ = 0;  // the last process ID given out before the root was named
};

// A runtime root deep in the tree, as a user's may lie: BREVANT_ROOT names
// a folder below `root` whose path is `length` characters at least, for
// this process and the processes it starts, until the object goes and
// names `root` again. The folder is made private; the root's folders are
// made as they are used.
class DeepRoot {
 public:
  DeepRoot(const fs::path& root, size_t length);
  ~DeepRoot();
  DeepRoot(const DeepRoot&) = delete;
  DeepRoot& operator=(const DeepRoot&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path root_, path_;
};

// Whether `name`, a file name that a fixed-size field of `field`
// characters (terminator included) holds, is `tail` in `folder`, separated
// by a '\': under the folder's own path when the name fits the field with
// it, else under a short path of this process to that same folder.
::testing::AssertionResult NamedIn(const std::u16string& name, const fs::path& folder, const std::u16string& tail,
                                   size_t field);

// What under dir is open to other users: each folder that is not 0700 and
// each file or socket that is not 0600, with its mode. Links (the drivers
// of a test root) are not followed.
std::vector<std::string> OpenToOthers(const fs::path& dir);

// Connections that fill the backlog of a listening socket that takes none
// (a stopped process): after them, a connection blocks or is refused.
// Closed with the object.
class FullBacklog {
 public:
  explicit FullBacklog(const fs::path& socket);
  ~FullBacklog();
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;
  // False when the backlog could not be filled (no listener, or one that
  // takes connections).
  bool full() const { return full_; }

 private:
  std::vector<int> fds_;
  bool full_ = false;
};

// The folder the build puts every library and program in, and the folder of
// the test programs and their helpers.
fs::path BuildDriversDir();
fs::path TestBinDir();

// The runtime root of another computer at `dir` (private, with a drivers
// folder), its drivers folder holding links to the build's `programs`.
void MakeOtherComputer(const fs::path& dir, std::initializer_list<const char*> programs);

// Removes the tree at `dir` even while a process still adds or removes files
// in it (a plain remove_all fails when a file it listed goes first).
void RemoveTree(const fs::path& dir);

// Whether process `pid` still runs: an ended process that nobody reaped yet
// (a zombie) does not.
bool ProcessRunning(uint32_t pid);
// Waits up to `ms` for process `pid` to end; true once it has.
bool WaitProcessEnd(uint32_t pid, int ms);
// The process ID the kernel gave out last; 0 when it cannot be read.
uint32_t LastProcessId();
// The processes other than this one that were started under `root` (their
// BREVANT_ROOT is the root or a folder below it, as another computer's is)
// and still run. With `made_after` (LastProcessId() from before the root
// was named), only the processes made since are looked at, unless the IDs
// have wrapped round meanwhile.
std::vector<uint32_t> ProcessesOfRoot(const fs::path& root, uint32_t made_after = 0);

// Every test that touches stand-in state derives from this fixture.
class RootTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = std::make_unique<TempRoot>(); }
  void TearDown() override {
    RestoreStartedClockRate();
    root_.reset();
  }
  const fs::path& root() const { return root_->path(); }
  // The processes that this test starts from now on, and those they start
  // in turn, run their platform clock `rate` times faster than real time
  // (win::kRateVariable, 2 to win::kMaxRate): their waits on that clock (an
  // agent's reply pacing, a monitor's ticks) pass that much sooner. This
  // process keeps the clock it has. TearDown takes the setting back, so
  // that it reaches no other test.
  void SetStartedClockRate(uint64_t rate);

 private:
  void RestoreStartedClockRate();

  std::unique_ptr<TempRoot> root_;
  bool rate_set_ = false, had_rate_ = false;
  std::string saved_rate_;
};

}  // namespace testing_support
