// Waits on other parties end within their bound: on the platform clock,
// or in real time when a test's clock stands still.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/driver_folder.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/named_mutex.h"
#include "platform/win/process.h"
#include "platform/win/root_changes.h"
#include "platform/win/tests/helper_process.h"

namespace {

using testing_support::RootTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using helper_process::AwaitFile;
using helper_process::Helper;

TEST(Deadline, PassesOnThePlatformClockOrInRealTimeWhicheverComesFirst) {
  win::ManualClock clock;
  const win::Deadline minute(60000);
  EXPECT_FALSE(minute.Passed());
  EXPECT_GT(minute.LeftMs(), 59000);
  clock.Advance(60000);
  EXPECT_TRUE(minute.Passed());
  EXPECT_EQ(minute.LeftMs(), 0);
  const win::Deadline ceiling(win::kInfinite);
  EXPECT_LE(ceiling.LeftMs(), int(win::kWaitCeilingMs));
  // Nobody advances the clock: real time ends the wait.
  const win::Deadline frozen(30);
  const auto start = std::chrono::steady_clock::now();
  while (!frozen.Passed()) std::this_thread::sleep_for(1ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

// A wait on another party counts the time its waiter saw go by: a stretch
// in which the waiter itself did not run (its process stopped) while the
// clock went on counts one look gap, not against the party.
TEST(WaitedTime, AStretchInWhichTheWaiterDidNotRunCountsOneLookGap) {
  win::ManualClock clock;
  win::WaitedTime waited(100);
  clock.Advance(44000);
  EXPECT_EQ(waited.Look(), 44000u) << "time the waiter looked on counts in full";
  std::this_thread::sleep_for(250ms);  // the waiter stands still...
  clock.Advance(60000);                 // ...while the clock goes on
  EXPECT_EQ(waited.Look(), 44100u);
  clock.Advance(1000);
  EXPECT_EQ(waited.Look(), 45100u);
  win::WaitBound bound(45000);
  clock.Advance(44999);
  EXPECT_FALSE(bound.Passed());
  EXPECT_EQ(bound.LeftMs(), 1);
  clock.Advance(1);
  EXPECT_TRUE(bound.Passed());
}

// A process started with the rate variable counts its clock that many
// times faster than real time; a value that is no rate of 1 to 100 leaves
// it running in real time.
TEST_F(RootTest, AProcessStartedWithAClockRateCountsThatManyTimesFaster) {
  win::GetTickCount64();  // this process keeps its own rate, read at its first look
  const struct {
    const char* value;
    uint64_t rate;
  } cases[] = {{"10", 10}, {"100", 100}, {"1", 1}, {"0", 1}, {"101", 1}, {"7x", 1}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const fs::path out = root() / "ticks";
    fs::remove(out);
    ::setenv(win::kRateVariable, c.value, 1);
    const testing_support::ProgramRun run = testing_support::RunProgram(Helper(), {"clock-rate", out.string()});
    ::unsetenv(win::kRateVariable);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    uint64_t ticks = 0, real = 0;
    std::ifstream(out) >> ticks >> real;
    // The ticks count inside the real span, whole milliseconds each.
    EXPECT_GE(ticks, c.rate * 50);
    EXPECT_LE(ticks, c.rate * (real + 2));
  }
}

// A test's rate for the processes it starts reaches them, not the test
// program itself, whose clock keeps the rate it read at its first look.
TEST_F(RootTest, AStartedClockRateReachesTheStartedProcessesOnly) {
  SetStartedClockRate(10);
  EXPECT_EQ(win::ClockRate(), 1u);
  const fs::path out = root() / "ticks";
  const testing_support::ProgramRun run = testing_support::RunProgram(Helper(), {"clock-rate", out.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  uint64_t ticks = 0, real = 0;
  std::ifstream(out) >> ticks >> real;
  EXPECT_GE(ticks, 10u * 50);
  EXPECT_LE(ticks, 10 * (real + 2));
}

TEST_F(RootTest, AFileLockHeldByAStoppedProcessFailsAtItsBound) {
  const fs::path guarded = root() / "table", ready = root() / "ready";
  std::unique_ptr<win::Process> holder;
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "hold-lock", guarded.string(), ready.string()}, &holder),
            win::Status::Ok);
  ASSERT_TRUE(AwaitFile(ready));
  ASSERT_EQ(::kill(holder->pid(), SIGSTOP), 0);
  {
    win::FileLock lock(guarded, 100);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.status(), win::Status::Timeout);
  }
  {
    win::ManualClock frozen;
    win::FileLock lock(guarded, 100);
    EXPECT_EQ(lock.status(), win::Status::Timeout);
  }
  holder->Kill();
  holder->Wait(10000);
  win::FileLock lock(guarded, 5000);
  EXPECT_EQ(lock.status(), win::Status::Ok);  // its holder's end let it go
}

// A filler that keeps the driver folder locked is waited for 30 s on the
// platform clock, not a millisecond less or more; the folder stays as it was.
TEST_F(RootTest, ADriverFolderAnotherFillerHoldsIsGivenUpAfter30Seconds) {
  const fs::path from = root() / "build", to = root() / "filling";
  fs::create_directories(from);
  fs::create_directories(to);
  std::ofstream(from / "libdrvshim.so") << "module";
  const int holder = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  {
    win::ManualClock clock(1000);
    std::string error;
    bool asked = false;
    EXPECT_FALSE(win::FillDriverFolder(from, to, [&] { return asked = true; }, &error));
    EXPECT_EQ(win::GetTickCount64(), 1000u + 30000u);
    EXPECT_NE(error.find("kept filling"), std::string::npos) << error;
    EXPECT_NE(error.find(to.string()), std::string::npos) << error;
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(fs::symlink_status(to / "libdrvshim.so")));
  }
  ::close(holder);
  std::string error;
  EXPECT_TRUE(win::FillDriverFolder(from, to, nullptr, &error)) << error;
  EXPECT_TRUE(fs::is_symlink(to / "libdrvshim.so"));
}

TEST_F(RootTest, AMutexWhoseOwnerEndedIsAbandonedToTheNextOwner) {
  // A thread that ends owning it.
  win::NamedMutex kept(u"CVK4vpcap");
  std::thread([&] { EXPECT_EQ(kept.Acquire(), win::Status::Ok); }).join();
  win::NamedMutex m(u"CVK4vpcap");
  EXPECT_EQ(m.Acquire(1000), win::Status::Abandoned);
  EXPECT_EQ(m.Release(), win::Status::Ok);
  EXPECT_EQ(m.Acquire(0), win::Status::Ok);  // given back properly this time
  EXPECT_EQ(m.Release(), win::Status::Ok);

  // A process that dies owning it.
  const fs::path ready = root() / "ready";
  std::unique_ptr<win::Process> holder;
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "hold-mutex", "CVK4vp", ready.string()}, &holder),
            win::Status::Ok);
  ASSERT_TRUE(AwaitFile(ready));
  win::NamedMutex vp(u"CVK4vp");
  EXPECT_EQ(vp.Acquire(50), win::Status::Timeout);
  EXPECT_EQ(m.Acquire(50), win::Status::Ok);  // another name is not held
  EXPECT_EQ(m.Release(), win::Status::Ok);
  holder->Kill();
  holder->Wait(10000);
  EXPECT_EQ(vp.Acquire(5000), win::Status::Abandoned);
  EXPECT_EQ(vp.Release(), win::Status::Ok);
}

// A process keeps a mutex it made and dropped: made again, it must still
// meet another process that holds it, and a kept mutex whose file went
// with its root's folders must not stand in for the new one.
TEST_F(RootTest, AMutexMadeAgainAfterItsLastObjectStillMeetsOtherProcesses) {
  win::ManualClock clock;
  for (const bool folders_cleared : {false, true}) {
    SCOPED_TRACE(folders_cleared ? "the root's objects cleared" : "the same file");
    { win::NamedMutex dropped(u"CVK4RopMC24"); }
    if (folders_cleared) {
      fs::remove_all(root() / "run" / "mutex");
      clock.Advance(1000);  // a kept mutex is trusted for a moment only
    }
    const fs::path ready = root() / "ready";
    fs::remove(ready);
    std::unique_ptr<win::Process> holder;
    ASSERT_EQ(win::Process::Start(Helper(), {"helper", "hold-mutex", "CVK4RopMC24", ready.string()}, &holder),
              win::Status::Ok);
    ASSERT_TRUE(AwaitFile(ready));
    win::NamedMutex again(u"CVK4RopMC24");
    EXPECT_EQ(again.Acquire(50), win::Status::Timeout);
    holder->Kill();
    holder->Wait(10000);
    EXPECT_EQ(again.Acquire(5000), win::Status::Abandoned);
    EXPECT_EQ(again.Release(), win::Status::Ok);
  }
}

// What a process keeps of a root file lasts exactly until the platform
// changes a file of the root, in this process or another.
TEST_F(RootTest, WhatIsKeptOfARootFileLastsUntilThePlatformChangesOne) {
  win::ManualClock clock;
  win::KnownAbsence known;
  const fs::path mark = root() / "spool" / "7.cancel";
  EXPECT_TRUE(known.Absent(mark));
  const uint64_t before = win::RootChangeCount();
  EXPECT_EQ(win::RootChangeCount(), before);
  const fs::path outside = fs::path(root().string() + "-beside.txt");
  ASSERT_EQ(win::WriteFileAtomic(outside, "x"), win::Status::Ok);  // not the root's
  fs::remove(outside);
  EXPECT_EQ(win::RootChangeCount(), before);

  std::unique_ptr<win::Process> writer;
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "write-file", mark.string(), "1223"}, &writer),
            win::Status::Ok);
  ASSERT_EQ(writer->Wait(10000), 0);
  EXPECT_NE(win::RootChangeCount(), before);
  EXPECT_FALSE(known.Absent(mark));
  EXPECT_FALSE(known.Absent(mark));  // a file that is there is looked for each time

  fs::remove(mark);
  win::NoteRootChangeOf(mark);
  EXPECT_TRUE(known.Absent(mark));

  // A profile of the root, kept once read, shows another process's write.
  const fs::path ini = win::ProfilePath(u"WATCHER.INI");
  ASSERT_EQ(win::ProfileSet(ini, u"Common", u"Bidi", u"0100"), win::Status::Ok);
  EXPECT_EQ(win::ProfileGet(ini, u"Common", u"Bidi"), u"0100");
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "write-file", ini.string(), "[Common]\nBidi=0200\n"}, &writer),
            win::Status::Ok);
  ASSERT_EQ(writer->Wait(10000), 0);
  EXPECT_EQ(win::ProfileGet(ini, u"Common", u"Bidi"), u"0200");
  const uint64_t kept = win::RootChangeCount();

  // The root's folders made again: the counter starts over at 0, yet no
  // count is answered twice.
  fs::remove_all(root() / "run");
  clock.Advance(1000);
  EXPECT_NE(win::RootChangeCount(), kept);
}

TEST_F(RootTest, AWaitWithoutLimitEndsAtTheCeiling) {
  win::NamedMutex held(u"CVK4vp");
  ASSERT_EQ(held.Acquire(), win::Status::Ok);
  win::ManualClock clock;
  std::atomic<bool> done{false};
  win::Status seen = win::Status::Ok;
  std::thread waiter([&] {
    win::NamedMutex m(u"CVK4vp");
    seen = m.Acquire(win::kInfinite);
    done = true;
  });
  while (!done) clock.Advance(1000), std::this_thread::sleep_for(1ms);
  waiter.join();
  EXPECT_EQ(seen, win::Status::Timeout);
  EXPECT_EQ(held.Release(), win::Status::Ok);
}

TEST_F(RootTest, OfManyProcessesOpeningSharedMemoryAtOnceExactlyOneCreatesIt) {
  constexpr int kOpeners = 8;
  const fs::path go = root() / "go";
  std::vector<std::unique_ptr<win::Process>> openers(kOpeners);
  for (int i = 0; i < kOpeners; ++i)
    ASSERT_EQ(win::Process::Start(Helper(),
                                  {"helper", "open-shm", "JOBMATEInst", go.string(),
                                   (root() / ("out" + std::to_string(i))).string()},
                                  &openers[i]),
              win::Status::Ok);
  std::ofstream(go) << "go";
  int created = 0;
  for (int i = 0; i < kOpeners; ++i) {
    const fs::path out = root() / ("out" + std::to_string(i));
    ASSERT_TRUE(AwaitFile(out));
    int c = -1, filled = -1;
    for (int tries = 0; tries < 1000 && !(std::ifstream(out) >> c >> filled); ++tries) std::this_thread::sleep_for(1ms);
    created += c;
    EXPECT_EQ(filled, 1) << "opener " << i << " saw a block not yet filled";
  }
  EXPECT_EQ(created, 1);
  fs::remove(go);
  for (auto& p : openers) EXPECT_EQ(p->Wait(10000), 0);
}

}  // namespace
