// The jobs of one port take it one after another: a job's bytes reach the
// printer only once the job ahead of it ended, a job cancelled while it
// waits never reaches it, and one that waits past its bound gives up and
// says so. The turn holds whatever happens to its note, and a note or lock
// file at its name that cannot serve fails the job with its reason. The
// turn and the jobs' writers are locks under the root: a holder killed lets
// go at once, and another user of the machine can neither hold nor block
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/parport/device.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/spooler_log.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/other_user.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/root_lock.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The bound of a wait for the port, written out: 45 minutes.
constexpr uint64_t kFortyFiveMinutes = 45 * 60 * 1000;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 11);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A job on the printer "Local" (LPT1:), on a handle of its own.
struct Job {
  spl::HANDLE h = nullptr;
  uint32_t id = 0;
  Job() {
    EXPECT_NE(spl::OpenPrinterW(u"Local", &h, nullptr), 0);
    spl::DOC_INFO_1W info{u"Document", nullptr, u"RAW"};
    id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
    EXPECT_NE(id, 0u);
  }
  ~Job() { spl::ClosePrinter(h); }
  spl::BOOL Write(const Bytes& b, uint32_t* error) const {
    uint32_t written = 0;
    const spl::BOOL ok = spl::WritePrinter(h, b.data(), static_cast<uint32_t>(b.size()), &written);
    *error = ok ? 0 : spl::GetLastError();
    EXPECT_EQ(written, ok ? b.size() : 0u);
    return ok;
  }
  // The end's error; 0 when the job printed.
  uint32_t End() const { return spl::EndDocPrinter(h) ? 0 : spl::GetLastError(); }
};

// A write on a thread of its own, as another job's spooler thread makes it;
// with `end`, the job's end follows it there.
struct WaitingWrite {
  std::atomic<bool> done{false};
  spl::BOOL ok = 0;
  uint32_t error = 0;
  uint32_t ended = 0;  // the end's error
  std::chrono::steady_clock::time_point written;  // when the write returned, before the end
  spl::HANDLE h;
  uint32_t id;
  std::thread thread;
  WaitingWrite(const Job& job, const Bytes& bytes, bool end = false)
      : h(job.h), id(job.id), thread([&job, bytes, end, this] {
          ok = job.Write(bytes, &error);
          written = std::chrono::steady_clock::now();
          if (end) ended = job.End();
          done = true;
        }) {}
  ~WaitingWrite() { Join(); }
  // Joins the write once it ended: one that still waits a minute on fails
  // the test, naming it, and is cancelled so that the test goes on.
  void Join() {
    testing_support::JoinWithin(
        thread, [this] { return done.load(); }, "the write of job " + std::to_string(id) + " (its port's turn)",
        [this] { spl::SetJobW(h, id, 0, nullptr, spl::JOB_CONTROL_DELETE); });
  }
};

// The opens and closes the printer saw, in order: 'o' and 'c'.
std::string OpensAndCloses(const par::Device& device) {
  std::string seen;
  for (const par::LogEntry& e : device.Log())
    if (e.kind == par::LogEntry::kOpen || e.kind == par::LogEntry::kClose) seen += e.kind == par::LogEntry::kOpen ? 'o' : 'c';
  return seen;
}

template <class F>
void WaitFor(F done) {
  for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(2ms);
}

// The wait of `job` has read the clock and the holder's note afresh, and
// goes on waiting: two more looks, as one under way may have read them
// before the test changed them. False when it ended or never looked.
bool WaitsOn(const Job& job) {
  const uint64_t seen = spl::PortTurn::Looks(job.id);
  WaitFor([&] { return spl::PortTurn::Looks(job.id) >= seen + 2; });
  return spl::PortTurn::Looks(job.id) >= seen + 2;
}

class PortTurns : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(spl::AddPrinter({u"Local", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
    served_ = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(served_->valid());
  }
  void TearDown() override {
    served_.reset();
    RootTest::TearDown();
  }
  // The printer's port, served in the test's root.
  par::Device& device() { return *served_; }
  std::unique_ptr<par::Device> served_;
};

TEST_F(PortTurns, TheJobsOfAPortReachItsPrinterOneAfterTheOther) {
  const Bytes a1 = Pattern(3000, 1), a2 = Pattern(2000, 2), b = Pattern(2500, 3);
  Job first, second;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a1, &error)) << error;
  WaitingWrite waiting(second, b);
  EXPECT_TRUE(WaitsOn(second)) << "the second job waits for the port";
  EXPECT_EQ(device().HostBytes(), a1);
  ASSERT_TRUE(first.Write(a2, &error)) << error;
  EXPECT_EQ(first.End(), 0u);
  waiting.Join();
  EXPECT_TRUE(waiting.ok) << waiting.error;
  EXPECT_EQ(second.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a1, a2, b})) << "each job whole, one after the other";
  WaitFor([&] { return device().open_handles() == 0; });
  EXPECT_EQ(OpensAndCloses(device()), "ococ") << "the second job opens the port once the first closed it";
}

// Cancelled in the queue while it waits (by a person, or as its program
// is interrupted): none of it reaches the printer, and its end says so.
TEST_F(PortTurns, AJobCancelledWhileItWaitsForItsPortNeverReachesIt) {
  for (const uint32_t command : {spl::JOB_CONTROL_CANCEL, spl::JOB_CONTROL_DELETE}) {
    SCOPED_TRACE(command);
    device().ClearLog();
    const size_t before = device().HostBytes().size();
    const Bytes a = Pattern(1000, 4), b = Pattern(1000, 5);
    Job first, second;
    uint32_t error = 0;
    ASSERT_TRUE(first.Write(a, &error)) << error;
    WaitingWrite waiting(second, b);
    ASSERT_TRUE(WaitsOn(second));
    ASSERT_NE(spl::SetJobW(first.h, second.id, 0, nullptr, command), 0);
    waiting.Join();
    const uint32_t cancelled = command == spl::JOB_CONTROL_CANCEL ? spl::ERROR_OPERATION_ABORTED : spl::ERROR_CANCELLED;
    EXPECT_FALSE(waiting.ok);
    EXPECT_EQ(waiting.error, cancelled);
    EXPECT_EQ(second.End(), cancelled);
    EXPECT_EQ(first.End(), 0u);
    const Bytes host = device().HostBytes();
    EXPECT_EQ(Bytes(host.begin() + static_cast<std::ptrdiff_t>(before), host.end()), a);
    WaitFor([&] { return device().open_handles() == 0; });
    EXPECT_EQ(OpensAndCloses(device()), "oc") << "the cancelled job never opened the port";
  }
}

// A job waits for each job ahead of it afresh; one that keeps the port past
// the bound without progress makes the job behind it give up, with its
// cause at its end.
TEST_F(PortTurns, AJobThatWaitsPastItsBoundGivesUpAndSaysWhy) {
  win::ManualClock clock;
  const Bytes a = Pattern(500, 6), b = Pattern(500, 7), c = Pattern(500, 8);
  Job first, second, third;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a, &error)) << error;
  WaitingWrite second_waits(second, b);
  ASSERT_TRUE(WaitsOn(second));
  clock.Advance(spl::kPortTurnWaitMs - 60000);
  EXPECT_TRUE(WaitsOn(second));
  EXPECT_EQ(first.End(), 0u);
  second_waits.Join();
  ASSERT_TRUE(second_waits.ok) << second_waits.error;

  WaitingWrite third_waits(third, c);
  ASSERT_TRUE(WaitsOn(third));
  clock.Advance(spl::kPortTurnWaitMs - 60000);
  EXPECT_TRUE(WaitsOn(third)) << "the wait began afresh when the second job took the port";
  clock.Advance(120000);
  third_waits.Join();
  EXPECT_FALSE(third_waits.ok);
  EXPECT_EQ(third_waits.error, spl::ERROR_BUSY);
  EXPECT_EQ(third.End(), spl::ERROR_BUSY);
  EXPECT_NE(std::string(spl::JobEndText(spl::ERROR_BUSY)).find("port"), std::string::npos);
  EXPECT_EQ(second.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a, b})) << "nothing of the job that gave up";
}

// A waiting write that should end now ends without the clock moving on;
// one that does not is failed and ended an hour later, so that the test
// goes on.
void EndsByItself(WaitingWrite& write, win::ManualClock& clock, const char* when) {
  WaitFor([&] { return write.done.load(); });
  EXPECT_TRUE(write.done) << when;
  if (!write.done) clock.Advance(60 * 60 * 1000);
  write.Join();
}

// Whichever of two waiting writes ended first, once one has; null when
// neither ended in time.
WaitingWrite* FirstDone(WaitingWrite& a, WaitingWrite& b) {
  WaitFor([&] { return a.done || b.done; });
  return a.done ? &a : b.done ? &b : nullptr;
}

// The turn is no file: deleting its file while a job holds the port, or
// putting another file at its name, lets no job in beside it. The jobs
// sent meanwhile wait, and each reaches the printer whole.
TEST_F(PortTurns, TheTurnHoldsWhenItsFileIsDeletedOrReplaced) {
  const fs::path file = spl::PortTurnFile(u"LPT1:");
  const Bytes a1 = Pattern(1500, 20), a2 = Pattern(700, 21), b = Pattern(900, 22), c = Pattern(800, 23);
  Job first, second, third;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a1, &error)) << error;
  ASSERT_TRUE(fs::exists(file));
  fs::remove(file);
  WaitingWrite second_waits(second, b);
  std::ofstream(file) << "someone else's";
  WaitingWrite third_waits(third, c);
  EXPECT_TRUE(WaitsOn(second)) << "deleted";
  EXPECT_TRUE(WaitsOn(third)) << "replaced";
  EXPECT_EQ(device().HostBytes(), a1);
  ASSERT_TRUE(first.Write(a2, &error)) << error;
  EXPECT_EQ(first.End(), 0u);
  WaitingWrite* next = FirstDone(second_waits, third_waits);
  ASSERT_NE(next, nullptr);
  WaitingWrite* last = next == &second_waits ? &third_waits : &second_waits;
  const Job& next_job = next == &second_waits ? second : third;
  const Job& last_job = next == &second_waits ? third : second;
  EXPECT_TRUE(WaitsOn(last_job)) << "the port went to one job at a time";
  EXPECT_TRUE(next->ok) << next->error;
  EXPECT_EQ(next_job.End(), 0u);
  last->Join();
  EXPECT_TRUE(last->ok) << last->error;
  EXPECT_EQ(last_job.End(), 0u);
  const Bytes& bn = next == &second_waits ? b : c;
  const Bytes& bl = next == &second_waits ? c : b;
  EXPECT_EQ(device().HostBytes(), Cat({a1, a2, bn, bl})) << "each job whole, one after the other";
}

// Whether a holder has the lock of the file at this name (byte `at`).
bool LockedAt(const fs::path& file, off_t at = 0) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The turn's lock file and the writer's lock file of the job that holds the
// port, removed or replaced under run/ while the printer holds the job for
// a fault (by a cleaner of old files, or a person clearing a "stuck" job):
// the job behind still waits, the queue keeps the holder's job (its writer
// does not look dead), and the holder takes its files back as it goes on
// writing. Each job reaches the printer whole, in turn, and leaves no file
// of its own under run/.
TEST_F(PortTurns, TheTurnAndItsJobHoldWhenTheirLockFilesAreRemovedOrReplaced) {
  const fs::path lock = spl::PortTurnLockFile(u"LPT1:");
  const auto writer = [&](uint32_t id) { return root() / "run" / "job-writer" / std::to_string(id); };
  const auto plain = [](const fs::path& f) {
    fs::remove(f);
    std::ofstream(f) << "put there";
  };
  const struct {
    const char* what;
    std::function<void(uint32_t)> change;
  } cases[] = {
      {"removed", [&](uint32_t id) { fs::remove(lock), fs::remove(writer(id)); }},
      {"replaced", [&](uint32_t id) { plain(lock), plain(writer(id)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device().SetScript({});
    const size_t before = device().HostBytes().size();
    const Bytes a1 = Pattern(600, 150), a2 = Pattern(300, 151), b = Pattern(700, 152);
    Job first, second;
    uint32_t error = 0;
    par::Device::Script held;
    held.take_limit = 600;
    device().SetScript(held);
    device().SetDeviceId("MFG:CV;MDL:Brevant B87;VSTATUS:$00000000,00000000,paper-out,ok,ok,A1;");
    ASSERT_TRUE(first.Write(a1, &error)) << error;
    // Held for the fault: the printer takes nothing more for now.
    uint32_t written = 0;
    ASSERT_TRUE(spl::WritePrinter(first.h, a2.data(), static_cast<uint32_t>(a2.size()), &written));
    EXPECT_EQ(written, 0u);
    c.change(first.id);
    WaitingWrite waiting(second, b, true);
    EXPECT_TRUE(WaitsOn(second)) << "the job behind waits";
    // A look at the queue, as prnadmin jobs takes one: the job stays.
    uint32_t needed = 0, count = 0;
    spl::EnumJobsW(first.h, 0, 10, 2, nullptr, 0, &needed, &count);
    std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
    ASSERT_NE(spl::EnumJobsW(first.h, 0, 10, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                             static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)), &needed, &count),
              0);
    EXPECT_EQ(count, 2u) << "the job that holds the port is still in the queue";
    EXPECT_EQ(win::RootLock::Held("job-writer", std::to_string(first.id)), 1);
    EXPECT_EQ(win::RootLock::Held("port-lock", "lpt1"), 1);
    // Held on: its writes (the engine asks again) take its files back.
    // (Seen twice, with looks of the job behind between them: its tries
    // hold the turn's byte of the range file for a moment each.)
    const auto locked = [&] {
      const fs::path range = win::RootLock::RangeFile();
      return LockedAt(lock) && LockedAt(writer(first.id)) &&
             LockedAt(range, win::RootLock::RangeByte("port-lock", "lpt1")) &&
             LockedAt(range, win::RootLock::RangeByte("job-writer", std::to_string(first.id)));
    };
    const auto taken_back = [&] {
      return testing_support::Within([&] {
        uint32_t none = 0;
        spl::WritePrinter(first.h, a2.data(), static_cast<uint32_t>(a2.size()), &none);
        return locked() && WaitsOn(second) && locked();
      });
    };
    EXPECT_TRUE(taken_back()) << "the holder took its files back";
    // Each holds on its own again: the turn's lock file gone, the range
    // file holds; taken back, and the range file gone, the lock file holds.
    fs::remove(lock);
    EXPECT_EQ(win::RootLock::Held("port-lock", "lpt1"), 1);
    EXPECT_TRUE(WaitsOn(second));
    EXPECT_TRUE(taken_back());
    fs::remove(win::RootLock::RangeFile());
    EXPECT_EQ(win::RootLock::Held("port-lock", "lpt1"), 1);
    EXPECT_TRUE(WaitsOn(second));
    // The fault cleared: the rest of the job, then the next one.
    device().SetScript({});
    device().SetDeviceId("MFG:CV;MDL:Brevant B87;");
    ASSERT_TRUE(first.Write(a2, &error)) << error;
    EXPECT_EQ(first.End(), 0u);
    waiting.Join();
    EXPECT_TRUE(waiting.ok) << waiting.error;
    EXPECT_EQ(waiting.ended, 0u);
    const Bytes host = device().HostBytes();
    EXPECT_EQ(Bytes(host.begin() + static_cast<std::ptrdiff_t>(before), host.end()), Cat({a1, a2, b}));
    EXPECT_FALSE(fs::exists(writer(first.id)));
    EXPECT_FALSE(fs::exists(writer(second.id)));
  }
}

// What stands at the name of the turn's note or lock file and cannot serve
// fails the job with the file and the reason, never as a cancel; nothing
// reaches the printer, and no file the name leads to is written.
TEST_F(PortTurns, AFileThatCannotServeAsTheTurnFailsTheJobNamingIt) {
  const fs::path note = spl::PortTurnFile(u"LPT1:"), lock = spl::PortTurnLockFile(u"LPT1:");
  EXPECT_EQ(lock, root() / "run" / "port-lock" / "lpt1");
  const fs::path other = root() / "other-file";
  struct Case {
    const char* what;
    const fs::path& file;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"FIFO", note, [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "FIFO"},
      {"folder", note, [](const fs::path& f) { fs::create_directory(f); }, "folder"},
      {"link", note, [&](const fs::path& f) { fs::create_symlink(other, f); }, "symbolic link"},
      {"dangling link", note, [&](const fs::path& f) { fs::create_symlink(root() / "no-such-file", f); },
       "symbolic link"},
      {"hard link", note, [&](const fs::path& f) { fs::create_hard_link(other, f); }, "other names"},
      {"read-only", note, [](const fs::path& f) { std::ofstream(f) << "x"; fs::permissions(f, fs::perms::owner_read); },
       "read-only"},
      {"lock: FIFO", lock, [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "is no plain file"},
      {"lock: folder", lock, [](const fs::path& f) { fs::create_directory(f); }, "is a folder"},
      {"lock: link", lock, [&](const fs::path& f) { fs::create_symlink(other, f); }, "is a symbolic link"},
      {"lock: hard link", lock, [&](const fs::path& f) { fs::create_hard_link(other, f); }, "has other names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(other, std::ios::trunc) << "keep";
    c.make(c.file);
    Job job;
    uint32_t error = 0;
    EXPECT_FALSE(job.Write(Pattern(300, 30), &error));
    EXPECT_EQ(error, spl::ERROR_LOCK_FAILED);
    const std::string said = spl::JobLockProblem();
    EXPECT_EQ(job.End(), spl::ERROR_LOCK_FAILED);
    EXPECT_TRUE(said.starts_with("the port \"LPT1:\" cannot be taken in turn: " + c.file.string() + ": ")) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    const std::string problem = spl::PortTurnProblem(u"LPT1");
    EXPECT_NE(problem.find(c.file.string()), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    const std::string log = win::ReadFile(spl::SpoolerLogPath()).value_or("");
    EXPECT_NE(log.find("job " + std::to_string(job.id) + ": the port \"LPT1:\" cannot be taken in turn: " +
                       c.file.string() + ": "),
              std::string::npos)
        << log;
    EXPECT_TRUE(device().HostBytes().empty());
    EXPECT_EQ(win::ReadFile(other).value_or(""), "keep");
    EXPECT_FALSE(fs::exists(root() / "no-such-file"));
    fs::remove_all(c.file);
  }
  const fs::path file = note;
  // Put there while a job waits behind another: the waiting job fails so,
  // and the job that holds the port prints whole.
  const Bytes a = Pattern(600, 31), b = Pattern(600, 32);
  Job holder, waiter;
  uint32_t error = 0;
  ASSERT_TRUE(holder.Write(a, &error)) << error;
  WaitingWrite waiting(waiter, b);
  ASSERT_TRUE(WaitsOn(waiter));
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  waiting.Join();
  EXPECT_EQ(waiting.error, spl::ERROR_LOCK_FAILED);
  EXPECT_EQ(waiter.End(), spl::ERROR_LOCK_FAILED);
  ASSERT_TRUE(holder.Write(a, &error)) << error;
  EXPECT_EQ(holder.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a, a}));
}

// A job behind another waits as long as the one ahead moves on: while the
// printer takes its bytes, or holds it for a person to clear a fault. The
// bound counts from the last progress and ends the wait at 45 minutes.
TEST_F(PortTurns, AJobWaitsAsLongAsTheJobAheadMovesOn) {
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "held by a fault" : "taking bytes");
    win::ManualClock clock;
    device().SetScript({});
    device().SetDeviceId("MFG:CV;MDL:Brevant B87;");
    const size_t before = device().HostBytes().size();
    Job holder, waiter;
    uint32_t error = 0;
    ASSERT_TRUE(holder.Write(Pattern(400, 40), &error)) << error;
    if (fault) {
      par::Device::Script held;
      held.take_limit = 0;
      device().SetScript(held);
      device().SetDeviceId("MFG:CV;MDL:Brevant B87;VSTATUS:$00000000,00000000,paper-out,ok,ok,A1;");
    }
    WaitingWrite waiting(waiter, Pattern(400, 41));
    ASSERT_TRUE(WaitsOn(waiter));
    // An hour and a half of progress, twice the bound; the waiter sees
    // each step.
    for (int i = 1; i <= 3; ++i) {
      clock.Advance(30 * 60 * 1000);
      uint32_t written = 0;
      const Bytes more = Pattern(100, 42);
      ASSERT_TRUE(spl::WritePrinter(holder.h, more.data(), 100, &written)) << spl::GetLastError();
      EXPECT_EQ(written, fault ? 0u : 100u);
      EXPECT_TRUE(WaitsOn(waiter)) << i * 30 << " minutes after the wait began";
    }
    clock.Advance(kFortyFiveMinutes - 1);
    EXPECT_TRUE(WaitsOn(waiter)) << "44:59.999 after the last progress";
    clock.Advance(1);
    EndsByItself(waiting, clock, "45:00 after the last progress");
    EXPECT_FALSE(waiting.ok);
    EXPECT_EQ(waiting.error, spl::ERROR_BUSY);
    EXPECT_EQ(waiter.End(), spl::ERROR_BUSY);
    device().SetScript({});
    EXPECT_EQ(holder.End(), 0u);
    EXPECT_EQ(device().HostBytes().size() - before, fault ? 400u : 700u) << "nothing of the job that gave up";
  }
}

// Three jobs: the second and third wait while the first holds the port 44
// minutes. When it changes hands the third's wait starts again there, and
// ends 45 minutes after, not 45 minutes after it began.
TEST_F(PortTurns, AWaitStartsAgainWhenThePortChangesHands) {
  win::ManualClock clock;
  const Bytes a = Pattern(500, 50), b = Pattern(500, 51), c = Pattern(500, 52);
  Job first, second, third;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a, &error)) << error;
  WaitingWrite second_waits(second, b), third_waits(third, c);
  ASSERT_TRUE(WaitsOn(second));
  ASSERT_TRUE(WaitsOn(third));
  clock.Advance(44 * 60 * 1000);
  EXPECT_TRUE(WaitsOn(second));
  EXPECT_TRUE(WaitsOn(third));
  EXPECT_EQ(first.End(), 0u);
  WaitingWrite* next = FirstDone(second_waits, third_waits);
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->ok) << next->error;
  WaitingWrite* last = next == &second_waits ? &third_waits : &second_waits;
  const Job& next_job = next == &second_waits ? second : third;
  const Job& last_job = next == &second_waits ? third : second;
  // The port changing hands is progress the last waiter has seen.
  ASSERT_TRUE(WaitsOn(last_job));
  clock.Advance(kFortyFiveMinutes - 1);
  EXPECT_TRUE(WaitsOn(last_job)) << "89:59.999 after it began, 44:59.999 after the port changed hands";
  clock.Advance(1);
  EndsByItself(*last, clock, "45:00 after the port changed hands");
  EXPECT_EQ(last->error, spl::ERROR_BUSY);
  EXPECT_EQ(last_job.End(), spl::ERROR_BUSY);
  EXPECT_EQ(next_job.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a, next == &second_waits ? b : c}));
}

}  // namespace

// A program that waits for the port's turn itself (running its windows
// meanwhile) lends it to its printout: the document that thread writes to
// the port prints in that turn at once, whatever spelling of the port it
// took, while a job of another thread still waits behind it; once the loan
// and the document have let it go, that job has the port.
TEST_F(PortTurns, APrintoutInATurnItsThreadWaitedForPrintsInIt) {
  const Bytes printout = Pattern(700, 60), other = Pattern(600, 61);
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> turn = spl::PortTurn::Wait(u"lpt1", "a monitor's printout", 0, nullptr, &error);
  ASSERT_NE(turn, nullptr) << error;
  Job waiter;
  std::unique_ptr<WaitingWrite> waiting;
  {
    spl::PortTurnLoan loan(turn);
    EXPECT_EQ(spl::PortTurn::LentHere(u"LPT1:"), turn);
    EXPECT_EQ(spl::PortTurn::LentHere(u"LPT2:"), nullptr);
    Job document;
    waiting = std::make_unique<WaitingWrite>(waiter, other);
    ASSERT_TRUE(document.Write(printout, &error)) << error;
    EXPECT_EQ(document.End(), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(waiting->done) << "the other thread's job waits behind the lent turn";
  }
  EXPECT_EQ(spl::PortTurn::LentHere(u"LPT1:"), nullptr) << "the loan ended";
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(waiting->done) << "the writer still holds its turn";
  turn.reset();
  waiting->Join();
  EXPECT_TRUE(waiting->ok) << waiting->error;
  EXPECT_EQ(waiter.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({printout, other}));
}

namespace {

// A job of the printer "Local" whose writer is another process, which
// starts it and is killed: before its first write ("wait"), or holding its
// port's turn after one ("hold").
struct ForeignJob {
  std::unique_ptr<win::Process> writer;
  uint32_t id = 0;
  explicit ForeignJob(const fs::path& root, const char* mode = "wait") {
    const fs::path said = root / "foreign-job";
    EXPECT_EQ(win::Process::Start("/bin/sh",
                                  {"sh", "-c", "exec \"$0\" Local \"$2\" >\"$1\"", UNENDED_JOB, said.string(), mode},
                                  &writer),
              win::Status::Ok);
    testing_support::Within([&] { return win::ReadFile(said).value_or("").find('\n') != std::string::npos; });
    id = static_cast<uint32_t>(std::atol(win::ReadFile(said).value_or("0").c_str()));
    EXPECT_NE(id, 0u) << "the other process started its job";
  }
  ~ForeignJob() { Kill(); }
  void Kill() {
    if (!writer) return;
    writer->Kill();
    writer->Wait(10000);
    writer.reset();
  }
};

// The jobs of one printer take its port in their queue's order (by id),
// whatever order their first writes come in, each whole, though the port
// stands free while a job ahead has not written yet (for less than the
// bound a job ahead is given to take a free port). A job ahead that can no
// longer come is passed over at once: cancelled, or its writer killed (it
// leaves the queue with its files and its lock).
struct QueueCase {
  const char* name;
  int jobs;
  enum Ahead { kNone, kCancelled, kKilled } ahead;
};

const QueueCase kQueueCases[] = {
    {"two", 2, QueueCase::kNone},
    {"four", 4, QueueCase::kNone},
    {"eight", 8, QueueCase::kNone},
    {"behind_a_cancelled_job", 3, QueueCase::kCancelled},
    {"behind_a_killed_writer", 3, QueueCase::kKilled},
};

void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.name; }

class PortQueue : public PortTurns, public testing::WithParamInterface<QueueCase> {};

TEST_P(PortQueue, AJobPrintsOnlyOnceTheJobsAheadOfItAreDoneOrPassedOver) {
  const QueueCase& c = GetParam();
  std::unique_ptr<ForeignJob> foreign;
  std::unique_ptr<Job> ahead;
  if (c.ahead == QueueCase::kKilled)
    foreign = std::make_unique<ForeignJob>(root());
  else if (c.ahead != QueueCase::kNone)
    ahead = std::make_unique<Job>();
  std::vector<std::unique_ptr<Job>> jobs;
  std::vector<Bytes> bytes;
  for (int i = 0; i < c.jobs; ++i) {
    jobs.push_back(std::make_unique<Job>());
    bytes.push_back(Pattern(700 + 100 * i, static_cast<uint8_t>(70 + i)));
  }
  // The last job writes first, the first job last: each waits for the
  // jobs ahead of it, the first one only for a job ahead of them all.
  std::vector<std::unique_ptr<WaitingWrite>> writes(c.jobs);
  const int first_waiting = c.ahead == QueueCase::kNone ? 1 : 0;
  for (int i = c.jobs - 1; i >= first_waiting; --i) {
    writes[i] = std::make_unique<WaitingWrite>(*jobs[i], bytes[i], true);
    ASSERT_TRUE(WaitsOn(*jobs[i])) << "job " << jobs[i]->id << " waits for the jobs ahead of it";
  }
  EXPECT_TRUE(device().HostBytes().empty()) << "the port stands free, and no job took it out of turn";
  switch (c.ahead) {
    case QueueCase::kNone:
      writes[0] = std::make_unique<WaitingWrite>(*jobs[0], bytes[0], true);
      break;
    case QueueCase::kCancelled:
      ASSERT_NE(spl::SetJobW(ahead->h, ahead->id, 0, nullptr, spl::JOB_CONTROL_CANCEL), 0);
      break;
    case QueueCase::kKilled:
      foreign->Kill();
      break;
  }
  for (auto& w : writes) {
    w->Join();
    EXPECT_TRUE(w->ok) << "job " << w->id << ": " << w->error;
    EXPECT_EQ(w->ended, 0u) << "job " << w->id;
  }
  Bytes expected;
  for (const Bytes& b : bytes) expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(device().HostBytes(), expected) << "each job whole, in the queue's order";
  if (c.ahead == QueueCase::kCancelled) {
    EXPECT_EQ(ahead->End(), spl::ERROR_OPERATION_ABORTED);
  }
  if (foreign) {
    EXPECT_FALSE(fs::exists(root() / "spool" / "jobs" / (std::to_string(foreign->id) + ".job")))
        << "the killed writer's job left the queue";
    EXPECT_FALSE(fs::exists(root() / "run" / "job-writer" / std::to_string(foreign->id))) << "and its lock's file";
  }
  const std::string log = win::ReadFile(spl::SpoolerLogPath()).value_or("");
  EXPECT_EQ(log.find("passed over"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Jobs, PortQueue, testing::ValuesIn(kQueueCases),
                         [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// Writers that are no job of the printer let no queue go first: the
// language monitor, a printout in a turn its program waited for itself,
// and a job of another printer on the same port take the port while the
// printer's jobs wait for a job ahead of them that has not written yet.
TEST_F(PortTurns, WritersThatAreNoJobOfThePrinterTakeAFreePortBeforeItsQueue) {
  ASSERT_EQ(spl::AddPrinter({u"Other", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
  Job ahead, waiting;
  WaitingWrite write(waiting, Pattern(400, 100), true);
  ASSERT_TRUE(WaitsOn(waiting));
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> monitor = spl::PortTurn::Wait(u"LPT1:", "a language monitor", 0, nullptr, &error);
  ASSERT_NE(monitor, nullptr) << error;
  monitor.reset();
  spl::HANDLE other = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Other", &other, nullptr), 0);
  spl::DOC_INFO_1W info{u"Other's", nullptr, u"RAW"};
  ASSERT_NE(spl::StartDocPrinterW(other, 1, reinterpret_cast<const uint8_t*>(&info)), 0u);
  const Bytes others = Pattern(500, 101);
  uint32_t written = 0;
  EXPECT_NE(spl::WritePrinter(other, others.data(), static_cast<uint32_t>(others.size()), &written), 0);
  EXPECT_NE(spl::EndDocPrinter(other), 0);
  spl::ClosePrinter(other);
  EXPECT_TRUE(WaitsOn(waiting)) << "the printer's job still waits for the job ahead of it";
  const Bytes first = Pattern(300, 102);
  ASSERT_TRUE(ahead.Write(first, &error)) << error;
  EXPECT_EQ(ahead.End(), 0u);
  write.Join();
  EXPECT_TRUE(write.ok) << write.error;
  EXPECT_EQ(device().HostBytes(), Cat({others, first, Pattern(400, 100)}));
}

// "job 7: job 6 did not take the free port ... passed over this time": the
// waiting job `by` passed the job `passed` by.
bool PassedBy(uint32_t by, uint32_t passed) {
  const std::string log = win::ReadFile(spl::SpoolerLogPath()).value_or("");
  return log.find("job " + std::to_string(by) + ": job " + std::to_string(passed) +
                  " did not take the free port \"LPT1:\" within 5 s: it is passed over this time\n") !=
         std::string::npos;
}

// A job ahead that leaves its port standing free (its writer stopped, or
// not yet at its first write) is passed by once the port stood free for the
// bound, counted in real time, and only this time: when the port is next
// free it goes first again and, still not there, is passed by again; once
// it writes, it goes before the jobs behind it. The jobs behind keep their
// order. No pass comes before the bound.
TEST_F(PortTurns, AJobAheadThatLeavesItsFreePortStandingIsPassedByThisTimeOnly) {
  using std::chrono::steady_clock;
  const Bytes a = Pattern(300, 110), b = Pattern(400, 111), c1 = Pattern(500, 112), c2 = Pattern(200, 113),
              d = Pattern(600, 114);
  Job ahead, second, third, fourth;
  const steady_clock::time_point free_since = steady_clock::now();
  WaitingWrite second_writes(second, b, true);
  WaitingWrite third_writes(third, c1);
  WaitingWrite fourth_writes(fourth, d, true);
  ASSERT_TRUE(WaitsOn(second));
  ASSERT_TRUE(WaitsOn(third));
  ASSERT_TRUE(WaitsOn(fourth));
  EXPECT_TRUE(device().HostBytes().empty());

  second_writes.Join();
  EXPECT_TRUE(second_writes.ok) << second_writes.error;
  EXPECT_EQ(second_writes.ended, 0u);
  EXPECT_GE(second_writes.written - free_since, std::chrono::milliseconds(spl::kPassByMs))
      << "the second job went first before the port had stood free for the bound";
  EXPECT_TRUE(PassedBy(second.id, ahead.id));

  // The port is free again when the second job ends: the first job goes
  // first again, and is passed by again.
  third_writes.Join();
  EXPECT_TRUE(third_writes.ok) << third_writes.error;
  EXPECT_GE(third_writes.written - second_writes.written, std::chrono::milliseconds(spl::kPassByMs))
      << "the third job passed the first by before the port had stood free for the bound again";
  EXPECT_TRUE(PassedBy(third.id, ahead.id));

  // Its writer comes while the third job holds the port: it goes before
  // the fourth.
  WaitingWrite ahead_writes(ahead, a, true);
  ASSERT_TRUE(WaitsOn(ahead));
  EXPECT_TRUE(WaitsOn(fourth));
  uint32_t error = 0;
  ASSERT_TRUE(third.Write(c2, &error)) << error;
  EXPECT_EQ(third.End(), 0u);
  ahead_writes.Join();
  fourth_writes.Join();
  EXPECT_TRUE(ahead_writes.ok) << ahead_writes.error;
  EXPECT_EQ(ahead_writes.ended, 0u);
  EXPECT_TRUE(fourth_writes.ok) << fourth_writes.error;
  EXPECT_EQ(fourth_writes.ended, 0u);
  EXPECT_EQ(device().HostBytes(), Cat({b, c1, c2, a, d})) << "each job whole, the first after the second and third";
  EXPECT_FALSE(PassedBy(fourth.id, ahead.id) && PassedBy(fourth.id, third.id))
      << "the fourth job never went before the third";
}

// The pass-by's 5 s count only the time in which the waiter itself ran: a
// stretch between two of its looks in which it did not run (its process
// stopped, a machine too busy to run it) counts 100 ms, however long. A
// waiter held 2 s at its second look passes the job ahead by only 4.9 s of
// its own looks later, and within the 490 looks of 10 ms that make them.
TEST_F(PortTurns, APassByCountsOnlyTheTimeInWhichItsWaiterRan) {
  using std::chrono::steady_clock;
  bool passed = false;
  int looks = 0, looks_after = 0;  // the waiter's looks, and those after the 2 s
  steady_clock::time_point resumed, passed_at;
  spl::TurnQueue queue;
  queue.ahead = [&] { return passed ? std::string() : std::string("job 99"); };
  queue.pass_over = [] { ADD_FAILURE() << "the job ahead was passed over"; };
  queue.pass_by = [&] {
    passed = true;
    passed_at = steady_clock::now();
  };
  queue.port_taken = [] {};
  // Asked at each look while the job ahead goes first and the port stands free.
  const auto cancelled = [&]() -> uint32_t {
    if (passed) return 0;
    if (++looks == 2) {
      std::this_thread::sleep_for(2s);  // the waiter does not run
      resumed = steady_clock::now();
    } else if (looks > 2) {
      ++looks_after;
    }
    return 0;
  };
  uint32_t error = 0;
  const std::shared_ptr<spl::PortTurn> turn =
      spl::PortTurn::Wait(u"LPT1:", "a writer of the test", 0, cancelled, &error, nullptr, &queue);
  ASSERT_NE(turn, nullptr) << error;
  ASSERT_TRUE(passed);
  EXPECT_GE(passed_at - resumed, 4900ms) << "the 2 s in which the waiter did not run counted more than 100 ms";
  EXPECT_LE(looks_after, 490) << "the job ahead was passed by later than 5 s of the waiter's looks";
}

// The 45 minutes stand for a job ahead that stood still while the port's
// holder made no progress either: the job behind gives up on the holder,
// and the job ahead is passed over for good, so that a later job no longer
// waits for it; it still prints whole when it comes.
TEST_F(PortTurns, AJobAheadThatStoodStillFortyFiveMinutesIsPassedOverForGood) {
  win::ManualClock clock;
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> holder = spl::PortTurn::Wait(u"LPT1:", "a language monitor", 0, nullptr, &error);
  ASSERT_NE(holder, nullptr) << error;
  Job ahead, behind;
  WaitingWrite waiting(behind, Pattern(300, 120));
  ASSERT_TRUE(WaitsOn(behind));
  clock.Advance(spl::kPortTurnWaitMs - 1);
  EXPECT_TRUE(WaitsOn(behind)) << "44:59.999 later";
  clock.Advance(1);
  EndsByItself(waiting, clock, "45:00 later");
  EXPECT_EQ(waiting.error, spl::ERROR_BUSY);
  EXPECT_EQ(behind.End(), spl::ERROR_BUSY);
  const std::string log = win::ReadFile(spl::SpoolerLogPath()).value_or("");
  EXPECT_NE(log.find("job " + std::to_string(behind.id) + ": job " + std::to_string(ahead.id) +
                     " did not reach the port \"LPT1:\" within 45 minutes: it is passed over\n"),
            std::string::npos)
      << log;
  holder.reset();
  Job later;
  const Bytes l = Pattern(300, 121), a = Pattern(300, 122);
  ASSERT_TRUE(later.Write(l, &error)) << error;
  EXPECT_EQ(later.End(), 0u);
  EXPECT_FALSE(PassedBy(later.id, ahead.id)) << "the later job waited for the job passed over";
  ASSERT_TRUE(ahead.Write(a, &error)) << error;
  EXPECT_EQ(ahead.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({l, a}));
}

// A writer killed while it holds the port lets the turn and its job's lock
// go at once, however it ends: the job waiting behind it gets the port,
// and the dead job leaves the queue with its lock's file.
TEST_F(PortTurns, AHolderKilledLetsItsTurnAndItsJobsLockGoAtOnce) {
  ForeignJob foreign(root(), "hold");
  ASSERT_NE(foreign.id, 0u);
  const std::string id = std::to_string(foreign.id);
  ASSERT_TRUE(testing_support::Within([&] { return device().HostBytes().size() == 3; })) << "its first write";
  Job waiter;
  const Bytes w = Pattern(500, 130);
  WaitingWrite waiting(waiter, w, true);
  ASSERT_TRUE(WaitsOn(waiter));
  EXPECT_EQ(win::RootLock::Held("port-lock", "lpt1"), 1);
  EXPECT_EQ(win::RootLock::Held("job-writer", id), 1);
  foreign.Kill();
  // Its locks went with it: its job's lock is free, and the turn is free or
  // already the waiter's (which takes it as soon as it is let go), so the
  // waiter's write ends well within its bound.
  EXPECT_EQ(win::RootLock::Held("job-writer", id), 0) << "the job's lock, at once";
  waiting.Join();
  EXPECT_TRUE(waiting.ok) << waiting.error;
  EXPECT_EQ(waiting.ended, 0u);
  EXPECT_EQ(device().HostBytes(), Cat({Bytes{'a', 'b', 'c'}, w}));
  uint32_t needed = 0, count = 0;
  EXPECT_NE(spl::EnumJobsW(waiter.h, 0, 10, 2, nullptr, 0, &needed, &count), 0)
      << "the dead job left the queue when it was looked at: an empty list needs no room";
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(fs::exists(root() / "run" / "job-writer" / id));
}

// An abstract socket name ("brv-KIND-ROOT-WHAT"), which any account of the
// machine can bind; -1 when it cannot.
int BindName(const std::string& name) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Another user of the machine, for as long as it lives, holding what it
// can of the port's turn and of the next jobs' writers: the abstract names
// that every account sees, and the lock files under the root, which it
// cannot reach. Made before any lock of the test is taken: the child
// shares the descriptors it is forked with.
class OtherUserHolds {
 public:
  OtherUserHolds(std::vector<std::string> names, std::vector<fs::path> files) {
    if (::pipe2(ready_, O_CLOEXEC) != 0 || ::pipe2(hold_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this, names = std::move(names), files = std::move(files)] {
      tried_ = testing_support::RunAsOtherUser(
          [&] {
            ::close(hold_[1]);
            int reached = 0;
            std::vector<int> held;
            for (const std::string& name : names)
              if (const int fd = BindName(name); fd >= 0) held.push_back(fd);
            const char bound = static_cast<char>(held.size());
            for (const fs::path& file : files) {
              const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
              if (fd < 0) continue;
              ++reached;
              struct flock l {};
              l.l_type = F_WRLCK;
              l.l_whence = SEEK_SET;
              l.l_len = 1;
              ::fcntl(fd, F_OFD_SETLK, &l);
              held.push_back(fd);
            }
            [[maybe_unused]] const ssize_t said = ::write(ready_[1], &bound, 1);
            char c;
            while (::read(hold_[0], &c, 1) > 0) {
            }
            return reached;
          },
          &why_);
      done_ = true;
    });
  }
  // How many of the names it bound; -1 when it never said.
  int Bound() {
    char bound = 0;
    const bool said = testing_support::Within([&] {
      pollfd p{ready_[0], POLLIN, 0};
      return done_ || ::poll(&p, 1, 0) > 0;
    });
    return said && !done_ && ::read(ready_[0], &bound, 1) == 1 ? bound : -1;
  }
  // Lets it end: how many lock files it could open or lock (nullopt, and
  // why, when the tests cannot act as another user).
  std::optional<int> End(std::string* why) {
    if (hold_[1] >= 0) ::close(hold_[1]);
    hold_[1] = -1;
    testing_support::JoinWithin(thread_, [this] { return done_.load(); }, "the other user's step");
    *why = why_;
    return tried_;
  }
  ~OtherUserHolds() {
    std::string why;
    if (thread_.joinable()) End(&why);
    for (int fd : {ready_[0], ready_[1], hold_[0], hold_[1]})
      if (fd >= 0) ::close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, hold_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::optional<int> tried_;
  std::string why_;
};

// Another user of the machine can neither hold nor block the port's turn or
// a job writer's lock: holding the abstract names that once stood for them
// and trying the lock files, it keeps no job from starting, none from its
// port and none waiting behind another from getting it.
TEST_F(PortTurns, AnotherUserCanNeitherHoldNorBlockTheTurnOrAJobsWriter) {
  if (::geteuid() != 0) GTEST_SKIP() << "the tests do not run as root, so they cannot act as another user";
  char root_id[17];
  std::snprintf(root_id, sizeof root_id, "%016llx", static_cast<unsigned long long>(win::RuntimeRootId()));
  const uint32_t next = static_cast<uint32_t>(
      std::atol(win::ReadFile(win::SpoolDir() / "jobs" / "next-id").value_or("1").c_str()));
  std::vector<std::string> names{std::string("brv-turn-") + root_id + "-lpt1"};
  std::vector<fs::path> files{spl::PortTurnLockFile(u"LPT1:")};
  for (uint32_t id = next; id < next + 3; ++id) {
    names.push_back(std::string("brv-job-") + root_id + "-" + std::to_string(id));
    files.push_back(root() / "run" / "job-writer" / std::to_string(id));
  }
  OtherUserHolds other(names, files);
  std::string why;
  const int bound = other.Bound();
  if (bound < 0) {
    if (!other.End(&why)) GTEST_SKIP() << why;
    FAIL() << "the other user's step never said what it holds";
  }
  EXPECT_EQ(bound, static_cast<int>(names.size())) << "the other user holds the names every account can";

  const Bytes a = Pattern(700, 140), b = Pattern(800, 141);
  Job first, second;
  ASSERT_EQ(first.id, next) << "a job starts whose writer's name the other user holds";
  WaitingWrite first_writes(first, a);
  first_writes.Join();
  EXPECT_TRUE(first_writes.ok) << first_writes.error;
  WaitingWrite second_writes(second, b, true);
  EXPECT_TRUE(WaitsOn(second));
  EXPECT_EQ(first.End(), 0u);
  second_writes.Join();
  EXPECT_TRUE(second_writes.ok) << second_writes.error;
  EXPECT_EQ(second_writes.ended, 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a, b}));

  const std::optional<int> reached = other.End(&why);
  if (!reached) GTEST_SKIP() << why;
  EXPECT_EQ(*reached, 0) << "the other user opened or locked a lock file of the root";
}

}  // namespace
