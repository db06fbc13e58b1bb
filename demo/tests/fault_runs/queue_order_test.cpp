// Jobs sent at once to one printer, with the status monitor that the first
// job starts, as a person sends them with prnadmin play: the simulated
// printer on LPT1 holds the first job for paper out on its first page until
// every job is queued. The jobs print in their queue's order, each whole,
// also when a job ahead is killed while it waits; one whose play is stopped
// (Ctrl-Z) is passed by once the port stood free for a few seconds, and
// goes first again once it is continued; the monitor's fault text is on the
// job the printer holds and never on a job that waits; and each job reads
// "OK" while it prints: the printer is busy a while as it goes to take each
// job's second page, and goes on once the test has read the job's text. A
// job passes another by only where the spooler's log says so. The queue is
// also looked at every few milliseconds, as `prnadmin jobs` shows it: a
// look reads one job after another, so a job seen ahead of one that prints
// is taken for a fault only when it is still there after the look (a job
// that ended meanwhile was not ahead), and not when the spooler's log says
// the printing job passed it by.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "demo/tests/fault_runs/spawned_program.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/spooler_log.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using fault_runs::Ended;
using fault_runs::KeptDocument;
using fault_runs::Program;
using fault_runs::ReadText;
using std::chrono::steady_clock;

constexpr char kModel[] = "CV Brevant B87 Printer";
constexpr char16_t kOk[] = u"OK [00]00000000";
// The jobs, their monitor and its agent run their platform clock this many
// times faster than real time, as the watched fault runs do: the monitor
// polls the printer every 0.2 s and ends 3 s after its jobs.
constexpr int kClockRate = 10;
// One step of a run (the fault shown, a job ended) that takes longer fails
// the run, naming the step.
constexpr auto kStepLimit = std::chrono::seconds(60);
// The ports' write time-out, in real time: a job that the busy printer
// holds waits for the test longer than a step may take.
constexpr auto kWriteTimeout = std::chrono::seconds(150);

// A job as one look at the queue shows it.
struct Listed {
  uint32_t id;
  bool printing;
  std::u16string text;
};

// Job `id`'s record in the queue.
fs::path RecordOf(uint32_t id) { return win::SpoolDir() / "jobs" / (std::to_string(id) + ".job"); }

// The printer's queue as EnumJobsW lists it; nullopt when it cannot be read.
std::optional<std::vector<Listed>> Queue(spl::HANDLE printer) {
  uint32_t needed = 0, count = 0;
  spl::EnumJobsW(printer, 0, 100, 2, nullptr, 0, &needed, &count);
  std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
  if (!spl::EnumJobsW(printer, 0, 100, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                      static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)), &needed, &count))
    return std::nullopt;
  std::vector<Listed> jobs;
  const auto* info = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data());
  for (uint32_t i = 0; i < count; ++i)
    jobs.push_back({info[i].JobId, (info[i].Status & spl::JOB_STATUS_PRINTING) != 0,
                    info[i].pStatus ? info[i].pStatus : u""});
  return jobs;
}

// What the looks at the queue saw, from a thread of its own.
class QueueWatch {
 public:
  QueueWatch() : thread_([this] { Run(); }) {}
  ~QueueWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    testing_support::JoinWithin(thread_, [this] { return ended_.load(); }, "the looks at the queue");
  }

  struct Seen {
    std::set<uint32_t> queued;           // every job the queue held
    std::map<uint32_t, std::u16string> faults;  // the jobs that showed a fault text ([30]), and the text
    // A job that printed while another was queued ahead of it, as one look
    // saw them and the job ahead still there after the look.
    struct Ahead {
      uint32_t printing, ahead;
    };
    std::vector<Ahead> ahead;
    std::vector<std::string> wrong;      // what a look saw that must never be
    std::vector<Listed> last;            // the last look
  };
  Seen Get() {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }

 private:
  void Run() {
    spl::HANDLE printer = nullptr;
    if (spl::OpenPrinterW(u"Office", &printer, nullptr)) {
      while (!stop_) {
        if (std::optional<std::vector<Listed>> jobs = Queue(printer)) {
          // A job ahead of one that prints is still queued after the look
          // only if it was queued all the while: ids are never used twice.
          for (const QueueWatch::Seen::Ahead& a : Look(*jobs)) {
            std::error_code ec;
            if (!fs::exists(RecordOf(a.ahead), ec)) continue;
            std::lock_guard<std::mutex> hold(mutex_);
            if (seen_.ahead.size() < 20) seen_.ahead.push_back(a);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      spl::ClosePrinter(printer);
    }
    ended_ = true;
  }
  // Takes in one look; answers the jobs it saw printing with a job ahead.
  std::vector<Seen::Ahead> Look(const std::vector<Listed>& jobs) {
    std::vector<Seen::Ahead> ahead;
    std::lock_guard<std::mutex> hold(mutex_);
    seen_.last = jobs;
    for (size_t i = 0; i < jobs.size(); ++i) {
      const Listed& j = jobs[i];
      seen_.queued.insert(j.id);
      // The jobs are listed by id: a job that prints has none ahead of it.
      if (j.printing && i > 0) ahead.push_back({j.id, jobs[0].id});
      if (!j.text.empty() && !j.printing)
        Wrong("job " + std::to_string(j.id) + " read \"" + win::ToUtf8(j.text) + "\" while it waited");
      if (j.text.find(u"[30]") != std::u16string::npos) seen_.faults.emplace(j.id, j.text);
    }
    return ahead;
  }
  void Wrong(const std::string& what) {
    if (seen_.wrong.size() < 20) seen_.wrong.push_back(what);
  }

  std::mutex mutex_;
  Seen seen_;
  std::atomic<bool> stop_{false}, ended_{false};
  std::thread thread_;
};

std::string Shown(const std::vector<Listed>& jobs) {
  std::string s;
  for (const Listed& j : jobs)
    s += "\n  " + std::to_string(j.id) + (j.printing ? " printing " : " waiting ") + win::ToUtf8(j.text);
  return s.empty() ? " (empty)" : s;
}

// The process that writes job `id`, as its record in the queue says.
pid_t WriterOf(uint32_t id) {
  const std::optional<std::string> text = win::ReadFile(RecordOf(id));
  const size_t at = text ? text->find("\"process\":") : std::string::npos;
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(text->c_str() + at + 10));
}

// Whether process `pid` is stopped (SIGSTOP), as its state in /proc says.
bool Stopped(pid_t pid) {
  const std::string stat = win::ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// The jobs that job `by` passed by at the free port, as the spooler's log
// says it ("job 4: job 2 did not take the free port ... passed over this
// time").
std::set<uint32_t> PassedBy(uint32_t by) {
  std::set<uint32_t> passed;
  const std::string log = win::ReadFile(spl::SpoolerLogPath()).value_or("");
  const std::string head = "job " + std::to_string(by) + ": job ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    if (at != 0 && log[at - 1] != '\n') continue;
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (line.find(" did not take the free port \"LPT1:\" within ") != std::string::npos)
      passed.insert(static_cast<uint32_t>(std::atol(line.c_str() + head.size())));
  }
  return passed;
}

struct QueuedRun {
  const char* name;
  int jobs;
  int killed;   // the place in the queue of a job whose play is killed while it waits; 0 none
  int stopped;  // the place of one whose play is stopped (SIGSTOP) then, and continued (SIGCONT) once the
                // job behind it prints; 0 none
  std::vector<int> order;  // the places in the order they print; empty: the queue's
  // While the printer holds the first job, the turn's lock file, the jobs'
  // writers' lock files and the monitor's lock file and door are removed,
  // as a cleaner of old files or a person clearing a "stuck" job does.
  bool removed = false;
};

void PrintTo(const QueuedRun& run, std::ostream* out) { *out << run.name; }

// Four jobs, the second stopped: the third passes it by once the port
// stood free for the bound; continued while the third prints, the second
// goes before the fourth.
const QueuedRun kRuns[] = {{"two", 2, 0, 0, {}},
                           {"four_the_second_killed", 4, 2, 0, {}},
                           {"four_the_second_stopped", 4, 0, 2, {1, 3, 2, 4}},
                           {"eight", 8, 0, 0, {}},
                           {"four_their_lock_files_removed", 4, 0, 0, {}, true}};

class QueueOrder : public testing_support::RootTest, public testing::WithParamInterface<QueuedRun> {
 protected:
  void SetUp() override {
    // Made first: a document made here is made in a root of its own.
    ASSERT_EQ(KeptDocument::Problem(), "");
    RootTest::SetUp();
    ASSERT_TRUE(win::Ok(win::ProfileSet(root() / "windows" / "WIN.INI", u"windows", u"TransmissionRetryTimeout",
                                        win::FromUtf8(std::to_string(kWriteTimeout.count() * kClockRate)))));
    Program add = fault_runs::Start(PRNADMIN_PATH, {"add", "Office", "LPT1:", kModel}, root(), root() / "add");
    ASSERT_TRUE(testing_support::Within([&] { return Ended(add); }, kStepLimit)) << "prnadmin add";
    ASSERT_EQ(add.exit_code, 0) << ReadText(add.err);
  }
  void TearDown() override {
    for (Program* p : {&printer_}) fault_runs::Kill(*p);
    for (Program& p : plays_) fault_runs::Kill(p);
    RootTest::TearDown();
  }
  fs::path control() const { return root() / "control"; }

  Program printer_;
  std::vector<Program> plays_;
};

TEST_P(QueueOrder, TheJobsPrintInTheQueuesOrderAndTheMonitorSpeaksOfTheJobThatPrints) {
  const QueuedRun& run = GetParam();
  const int jobs_printed = run.jobs - (run.killed ? 1 : 0);
  printer_ = fault_runs::Start(testing_support::BuildDriversDir() / "simprinter",
                               {"--lpt", "LPT1", "--no-pictures", "--jobs", std::to_string(jobs_printed), "--fault",
                                "paper-out@1", "--fault-each-job", "busy@2", "--control", control().string(),
                                "--timeout", "300", "-o", (root() / "pages").string()},
                               root(), root() / "printer");
  ASSERT_TRUE(fault_runs::Serving(printer_, root())) << ReadText(printer_.err);
  const std::vector<std::string> fast{std::string(win::kRateVariable) + "=" + std::to_string(kClockRate)};
  for (int i = 0; i < run.jobs; ++i)
    plays_.push_back(fault_runs::Start(PRNADMIN_PATH, {"play", "Office", KeptDocument::File().string()}, root(),
                                       root() / ("play-" + std::to_string(i)), fast));
  QueueWatch watch;

  // The printer holds the job that reached it first; the monitor shows its
  // fault once every job is queued.
  ASSERT_TRUE(testing_support::Within([&] {
    const QueueWatch::Seen seen = watch.Get();
    return !seen.faults.empty() && seen.queued.size() == static_cast<size_t>(run.jobs);
  }, kStepLimit)) << "the fault shown on the held job, with every job queued; the queue:" << Shown(watch.Get().last);
  const std::set<uint32_t> queued = watch.Get().queued;
  const std::vector<uint32_t> ids(queued.begin(), queued.end());  // by place in the queue
  if (run.killed) {
    const uint32_t id = ids[run.killed - 1];
    const pid_t writer = WriterOf(id);
    ASSERT_GT(writer, 0);
    ::kill(writer, SIGKILL);
    EXPECT_TRUE(testing_support::Within([&] { return !fs::exists(RecordOf(id)); }, kStepLimit))
        << "job " << id << ", its play killed, left the queue";
  }
  if (run.removed) {
    const fs::path at = root() / "run";
    for (const char* folder : {"port-lock", "job-writer", "watcher"})
      for (const auto& e : fs::directory_iterator(at / folder)) fs::remove(e.path());
    // A second start of the model's monitor hands its request to the one
    // that runs.
    Program start = fault_runs::Start(testing_support::BuildDriversDir() / "watcher", {"LPT1:,Office"}, root(),
                                      root() / "second-start");
    EXPECT_EQ(fault_runs::RunToEnd(start, "a second start of the monitor"), 0) << ReadText(start.err);
    EXPECT_NE(ReadText(start.out).find(" runs already: the request went to it"), std::string::npos)
        << ReadText(start.out);
    // The queue keeps every job, and the holders take their files back.
    EXPECT_TRUE(testing_support::Within([&] {
      size_t writers = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(at / "job-writer")) ++writers;
      return writers == static_cast<size_t>(run.jobs) && fs::exists(at / "port-lock" / "lpt1");
    }, kStepLimit)) << "the lock files taken back";
    const QueueWatch::Seen seen = watch.Get();
    EXPECT_EQ(seen.last.size(), static_cast<size_t>(run.jobs)) << "the queue:" << Shown(seen.last);
  }
  pid_t stopped = 0;
  if (run.stopped) {
    stopped = WriterOf(ids[run.stopped - 1]);
    ASSERT_GT(stopped, 0);
    ::kill(stopped, SIGSTOP);
  }
  win::WriteFileAtomic(control(), "");  // paper loaded

  // Each job that prints is held as the printer goes to take its second
  // page (busy, no fault), and reads OK there: the monitor heard the
  // printer, which says state 0. The job's record holds the text while the
  // printer holds the job, and the printer goes on only once the text was
  // read: no job prints unseen however slowly the monitor runs. Each job
  // is let go once (a clear written before the printer is busy waits for
  // it), after the paper that the first job waited for. One job at a time
  // holds the port, so the jobs read OK in the order they print. The
  // stopped job is continued once the job behind it prints.
  spl::HANDLE office = nullptr;
  ASSERT_TRUE(spl::OpenPrinterW(u"Office", &office, nullptr));
  std::vector<uint32_t> printed;  // in the order they read OK
  std::string story;              // of each job that read OK, for a run that goes wrong
  // What the run did, for a run that goes wrong: each job's OK, the
  // processes of the root, the spooler's and the printer's logs.
  auto told = [&] {
    std::string processes;
    for (const uint32_t pid : testing_support::ProcessesOfRoot(root()))
      processes += " " + std::to_string(pid) + ":" +
                   win::ReadFile("/proc/" + std::to_string(pid) + "/comm").value_or("?\n");
    return story + "\nthe root's processes:" + processes + "the spooler's log:\n" +
           win::ReadFile(spl::SpoolerLogPath()).value_or("(none)") + "\nthe printer's log:\n" +
           ReadText(printer_.out);
  };
  auto all_ended = [&] {
    bool all = true;
    for (Program& p : plays_) all = Ended(p) && all;
    return all;
  };
  for (;;) {
    uint32_t shown = 0;
    std::vector<Listed> last;
    ASSERT_TRUE(testing_support::Within([&] {
      last = Queue(office).value_or(last);
      for (const Listed& j : last)
        if (j.printing && j.text == kOk && std::find(printed.begin(), printed.end(), j.id) == printed.end())
          shown = j.id;
      return shown != 0 || all_ended();
    }, kStepLimit)) << "after jobs " << testing::PrintToString(printed)
                    << " read OK, no other job did while the printer held it, and not every job ended; the queue:"
                    << Shown(last) << told();
    if (shown == 0) break;
    printed.push_back(shown);
    story += "\njob " + std::to_string(shown) + " read OK" +
             (stopped ? std::string(", the stopped play ") + (Stopped(stopped) ? "stopped" : "running") : "") +
             "; the queue:" + Shown(last);
    if (stopped && shown == ids[run.stopped]) ::kill(stopped, SIGCONT);
    win::WriteFileAtomic(control(), "");  // the printer goes on
  }
  spl::ClosePrinter(office);
  watch.Stop();
  const QueueWatch::Seen seen = watch.Get();
  for (const Program& p : plays_) {
    if (p.exit_code == 128 + SIGKILL) continue;
    EXPECT_EQ(p.exit_code, 0) << ReadText(p.err);
  }

  EXPECT_TRUE(seen.wrong.empty()) << testing::PrintToString(seen.wrong);
  // A job passed by at the free port prints after the jobs behind it that
  // passed it: only those may print while it is queued ahead.
  for (const QueueWatch::Seen::Ahead& a : seen.ahead)
    EXPECT_TRUE(PassedBy(a.printing).count(a.ahead))
        << "job " << a.printing << " printed while job " << a.ahead << " was queued ahead of it";
  // A job printed before a job ahead of it only where it passed that job by:
  // the stopped job, or on a busy machine a job that had not reached its
  // first write within the bound (which the spooler's log says, and the
  // run notes).
  std::set<uint32_t> passed;
  for (const uint32_t id : ids)
    for (const uint32_t p : PassedBy(id)) passed.insert(p);
  for (size_t i = 0; i < printed.size(); ++i) {
    for (size_t j = i + 1; j < printed.size(); ++j) {
      if (printed[j] < printed[i]) {
        EXPECT_TRUE(PassedBy(printed[i]).count(printed[j]))
            << "job " << printed[i] << " printed before job " << printed[j] << ", ahead of it, which it did not pass "
            << "by; the jobs printed in the order " << testing::PrintToString(printed);
      }
    }
  }
  std::vector<uint32_t> expected;
  for (const int place : run.order) expected.push_back(ids[place - 1]);
  if (run.order.empty())
    for (const uint32_t id : ids)
      if (!run.killed || id != ids[run.killed - 1]) expected.push_back(id);
  if (run.stopped) {
    EXPECT_TRUE(passed.count(ids[run.stopped - 1])) << "the stopped job was passed by";
    EXPECT_GT(std::find(printed.begin(), printed.end(), ids[run.stopped - 1]) - printed.begin(),
              std::find(printed.begin(), printed.end(), ids[run.stopped]) - printed.begin())
        << "the stopped job printed after the job behind it";
  }
  if (printed != expected || passed.size() > (run.stopped ? 1u : 0u))
    std::printf("note: the jobs printed in the order %s (on a machine that runs each in time, %s); jobs %s were "
                "passed by at the free port\n",
                testing::PrintToString(printed).c_str(), testing::PrintToString(expected).c_str(),
                testing::PrintToString(passed).c_str());
  std::set<uint32_t> expected_ok(ids.begin(), ids.end());
  if (run.killed) expected_ok.erase(ids[run.killed - 1]);
  EXPECT_EQ(std::set<uint32_t>(printed.begin(), printed.end()), expected_ok)
      << "each job read OK while the printer held it";
  ASSERT_EQ(seen.faults.size(), 1u) << "one job showed the fault";
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(seen.faults.begin()->first, printed.front()) << "the fault is on the job the printer held";
  EXPECT_NE(seen.faults.begin()->second.find(u"Out of Paper"), std::u16string::npos);

  ASSERT_TRUE(testing_support::Within([&] { return Ended(printer_); }, kStepLimit)) << "the printer's end";
  const std::string log = ReadText(printer_.out);
  for (int j = 1; j <= jobs_printed; ++j)
    EXPECT_NE(log.find("job " + std::to_string(j) + " ended: " + std::to_string(KeptDocument::kSheets) + " pages\n"),
              std::string::npos)
        << log;
  EXPECT_EQ(log.find("stream fault"), std::string::npos) << log;

  // Nothing of the jobs is left under run/, beside what the monitor still
  // uses (a play killed leaves its files to the next job that looks).
  if (!run.killed) {
    EXPECT_EQ(fault_runs::LeftInRun(root()), std::vector<std::string>{});
  }
  // What the run did, for a run that went wrong.
  if (HasFailure()) std::printf("%s\n", told().c_str());
}

INSTANTIATE_TEST_SUITE_P(OnePrinter, QueueOrder, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<QueuedRun>& info) { return std::string(info.param.name); });

}  // namespace
