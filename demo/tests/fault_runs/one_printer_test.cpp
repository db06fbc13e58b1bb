// Several jobs on one printer: prnadmin plays the same kept document
// through the spooler, its runner and the drivers to one simulated printer
// on LPT1 of one root. The jobs of the port print one after another, each
// whole, and so does a job the language monitor sends meanwhile; a job sent
// after one that was cut short while the printer held it prints whole; a
// job cancelled while it waits for the port never reaches the printer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "demo/tests/fault_runs/run_helpers.h"
#include "demo/tests/fault_runs/spawned_program.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;
using fault_runs::Background;
using fault_runs::KeptDocument;
using fault_runs::kProgramMs;
using fault_runs::WaitFor;
using testing_support::ProgramRun;
using testing_support::RunProgram;

constexpr int kSheets = KeptDocument::kSheets;
constexpr int kPrinterSeconds = 200;

// The printer has part of job `id`: the spooler kept what it took.
bool PrinterHas(uint32_t id) {
  std::error_code ec;
  return fs::file_size(win::SpoolDir() / "jobs" / (std::to_string(id) + ".out"), ec) > 0 && !ec;
}

fs::path JobRecord(uint32_t id) { return win::SpoolDir() / "jobs" / (std::to_string(id) + ".job"); }

bool Queued(uint32_t id) {
  std::error_code ec;
  return fs::exists(JobRecord(id), ec);
}

// Job `id` wrote to the printer and was told why it holds the job: its
// record keeps what the printer says.
bool HeldAt(uint32_t id) {
  const std::optional<std::string> text = win::ReadFile(JobRecord(id));
  return text && text->find("\"printerSays\":\"") != std::string::npos &&
         text->find("\"printerSays\":\"\"") == std::string::npos;
}

// The process that writes job `id`, as its record in the queue says; 0
// when it says none.
pid_t WriterOf(uint32_t id) {
  const std::optional<std::string> text = win::ReadFile(JobRecord(id));
  const size_t at = text ? text->find("\"process\":") : std::string::npos;
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(text->c_str() + at + 10));
}

// How many of the printer's log lines say so.
int Lines(const std::string& log, const std::string& line) {
  int n = 0;
  for (size_t at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1))
    n += at == 0 || log[at - 1] == '\n';
  return n;
}

class OnePrinter : public testing::Test {
 protected:
  // Each case in a root of its own with the printer "Office" on LPT1:; no
  // status monitor, as the runs are about the pages and the jobs' ends.
  void SetUp() override { fault_runs::MakeOfficeRoot(&root_); }
  void TearDown() override { root_.reset(); }

  std::unique_ptr<Background> Printer(int jobs, const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args{"--lpt", "LPT1", "--no-pictures", "--jobs", std::to_string(jobs), "--timeout",
                                  std::to_string(kPrinterSeconds), "-o", (root_->path() / "pages").string()};
    for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
    if (!faults.empty()) args.insert(args.end(), {"--control", control().string()});
    auto printer = std::make_unique<Background>(testing_support::BuildDriversDir() / "simprinter", args);
    // A job played before the printer serves its port is kept for the port.
    EXPECT_TRUE(WaitFor([this] { return fault_runs::PortServed(root_->path()); }, std::chrono::seconds(60)))
        << "no printer served LPT1";
    return printer;
  }
  std::unique_ptr<Background> Play() {
    return std::make_unique<Background>(PRNADMIN_PATH,
                                        std::vector<std::string>{"play", "Office", KeptDocument::File().string()});
  }
  fs::path control() const { return root_->path() / "control"; }
  // A person clears the printer's fault.
  void Clear() { win::WriteFileAtomic(control(), ""); }

  // Every job the printer ended printed every sheet, and nothing was cut.
  static void ExpectWholeJobs(const ProgramRun& printer, int jobs) {
    SCOPED_TRACE(printer.out + printer.err);
    EXPECT_EQ(printer.exit_code, 0);
    for (int j = 1; j <= jobs; ++j)
      EXPECT_EQ(Lines(printer.out, "job " + std::to_string(j) + " ended: " + std::to_string(kSheets) + " pages"), 1)
          << "job " << j;
    EXPECT_EQ(printer.out.find("stream fault"), std::string::npos);
  }

  std::unique_ptr<testing_support::TempRoot> root_;
};

// Jobs sent at once print one after another, each whole, whether the
// printer holds the first a while or not. Each case is a test of its own,
// so that the shards of the program run them side by side.
struct AtOnce {
  int jobs;
  const char* fault;  // held at the first page until cleared; null: none
};
class JobsAtOnce : public OnePrinter, public testing::WithParamInterface<AtOnce> {};

TEST_P(JobsAtOnce, PrintOneAfterAnotherEachWhole) {
  const AtOnce& c = GetParam();
  auto printer = c.fault ? Printer(c.jobs, {c.fault}) : Printer(c.jobs);
  std::vector<std::unique_ptr<Background>> players;
  for (int i = 0; i < c.jobs; ++i) players.push_back(Play());
  if (c.fault) {
    // The printer holds the job that reached it first until every job is
    // in the queue.
    const int jobs = c.jobs;
    EXPECT_TRUE(WaitFor([jobs] {
      bool held = false, queued = true;
      for (int id = 1; id <= jobs; ++id) {
        held = held || HeldAt(static_cast<uint32_t>(id));
        queued = queued && Queued(static_cast<uint32_t>(id));
      }
      return held && queued;
    }));
    Clear();
  }
  for (auto& p : players) {
    const ProgramRun& run = p->Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
  ExpectWholeJobs(printer->Wait(), c.jobs);
}

INSTANTIATE_TEST_SUITE_P(OnePrinter, JobsAtOnce, testing::Values(AtOnce{2, nullptr}, AtOnce{4, "paper-out@1"}),
                         [](const testing::TestParamInfo<AtOnce>& info) {
                           return std::to_string(info.param.jobs) + (info.param.fault ? "_held" : "_free");
                         });

// A job the printer held (jam or paper out on its first page) ends another
// way than printed: cancelled in the queue, its program interrupted or
// killed. The next job, sent meanwhile, prints whole once the fault is
// cleared, and its program says so; the printer ends the cut job there.
struct CutJob {
  const char* fault;
  int signal;  // sent to the held job's prnadmin; 0: cancelled in the queue
  int exit_code;
};
class AfterACutJob : public OnePrinter, public testing::WithParamInterface<CutJob> {};

TEST_P(AfterACutJob, TheNextJobPrintsWhole) {
  const CutJob& c = GetParam();
  auto printer = Printer(2, {c.fault});
  auto held = Play();
  ASSERT_TRUE(WaitFor([] { return PrinterHas(1); }));
  const pid_t writer = WriterOf(1);
  ASSERT_GT(writer, 0);
  if (c.signal == 0) {
    const ProgramRun cancel = RunProgram(PRNADMIN_PATH, {"cancel", "Office", "1"});
    EXPECT_EQ(cancel.exit_code, 0) << cancel.err;
  } else {
    ::kill(writer, c.signal);
  }
  const ProgramRun& cut = held->Wait();
  EXPECT_EQ(cut.exit_code, c.exit_code) << cut.err;
  // The next job reaches the held printer before the fault is cleared.
  auto next = Play();
  EXPECT_TRUE(WaitFor([] { return HeldAt(2); }));
  Clear();
  const ProgramRun& printed = next->Wait();
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  const ProgramRun& log = printer->Wait();
  SCOPED_TRACE(log.out + log.err);
  EXPECT_EQ(log.exit_code, 0);
  const size_t second = log.out.find("job 2 ended: " + std::to_string(kSheets) + " pages\n");
  ASSERT_NE(second, std::string::npos) << "the next job printed whole";
  EXPECT_EQ(log.out.find("stream fault", log.out.find("job 1 ended")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(OnePrinter, AfterACutJob,
                         testing::Values(CutJob{"jam@1", 0, 1}, CutJob{"paper-out@1", SIGTERM, 128 + SIGTERM},
                                         CutJob{"jam@1", SIGKILL, 128 + SIGKILL}),
                         [](const testing::TestParamInfo<CutJob>& info) {
                           return info.param.signal == 0 ? std::string("cancelled")
                                                         : "signal_" + std::to_string(info.param.signal);
                         });

// A job cancelled while it waits for the port that another job holds never
// reaches the printer; the jobs around it print whole.
TEST_F(OnePrinter, AJobCancelledWhileItWaitsNeverReachesThePrinter) {
  auto printer = Printer(2, {"paper-out@1"});
  auto holder = Play();
  ASSERT_TRUE(WaitFor([] { return PrinterHas(1); }));
  auto waiting = Play();
  ASSERT_TRUE(WaitFor([] { return Queued(2); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ProgramRun cancel = RunProgram(PRNADMIN_PATH, {"cancel", "Office", "2"});
  EXPECT_EQ(cancel.exit_code, 0) << cancel.err;
  const ProgramRun& cancelled = waiting->Wait();
  EXPECT_EQ(cancelled.exit_code, 1);
  EXPECT_NE(cancelled.err.find("cancelled"), std::string::npos) << cancelled.err;
  auto last = Play();
  ASSERT_TRUE(WaitFor([] { return Queued(3); }));
  Clear();
  EXPECT_EQ(holder->Wait().exit_code, 0) << holder->Wait().err;
  EXPECT_EQ(last->Wait().exit_code, 0) << last->Wait().err;
  ExpectWholeJobs(printer->Wait(), 2);
}

// A printer removed while one job of it prints (held for a fault) and
// another waits: the removal says what becomes of each, the job printing
// stays listed until it ends and prints whole, saying so whole, and the job
// waiting does not print once it has the port, saying why.
TEST_F(OnePrinter, APrinterRemovedWhileItsJobPrintsLetsThatJobEndWhole) {
  auto printer = Printer(1, {"paper-out@1"});
  auto holder = Play();
  ASSERT_TRUE(WaitFor([] { return PrinterHas(1); }));
  auto waiting = Play();
  ASSERT_TRUE(WaitFor([] { return Queued(2); }));
  const ProgramRun removed = RunProgram(PRNADMIN_PATH, {"remove", "Office"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out,
            "prnadmin: \"Office\" was removed with 2 jobs in its queue: job 1, which is printing, prints to the end "
            "(prnadmin jobs lists it until then); job 2, which waits in the queue, will not print (prnadmin play ends "
            "with 1 and says the printer was removed)\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"jobs"}, {"jobs", "Office"}}) {
    const ProgramRun jobs = RunProgram(PRNADMIN_PATH, args);
    EXPECT_EQ(jobs.exit_code, 0) << jobs.err;
    EXPECT_EQ(jobs.out.rfind("1\tOffice\t", 0), 0u) << jobs.out;
    EXPECT_NE(jobs.out.find("; its printer was removed (prnadmin remove)\n"), std::string::npos) << jobs.out;
  }
  Clear();
  const ProgramRun& printed = holder->Wait();
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(printed.out,
            "job 1 printed on \"Office\" (port LPT1:): the printer serving LPT1: took it (simprinter --lpt writes its "
            "pages); the printer \"Office\" was removed (prnadmin remove) while the job printed\n");
  // The job behind it finds its printer gone once it has the port.
  const ProgramRun& gone = waiting->Wait();
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_NE(gone.err.find("the printer \"Office\" was removed (prnadmin remove) while the job was in its queue"),
            std::string::npos)
      << gone.err;
  ExpectWholeJobs(printer->Wait(), 1);
  const ProgramRun after = RunProgram(PRNADMIN_PATH, {"jobs"});
  EXPECT_EQ(after.out, "");
}

// The language monitor writes a job to the port while a played job prints
// there: it waits for the port's turn, and both jobs print whole, one after
// the other, each program saying so.
TEST_F(OnePrinter, ALanguageMonitorJobSentWhileAJobPrintsWaitsItsTurn) {
  auto printer = Printer(2);
  auto played = Play();
  ASSERT_TRUE(WaitFor([] { return PrinterHas(1); }));
  Background monitor(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT1"});
  const ProgramRun& played_run = played->Wait();
  EXPECT_EQ(played_run.exit_code, 0) << played_run.err;
  const ProgramRun& monitor_run = monitor.Wait();
  EXPECT_EQ(monitor_run.exit_code, 0) << monitor_run.out << monitor_run.err;
  EXPECT_NE(monitor_run.out.find("written " + std::to_string(fs::file_size(KeptDocument::Stream()))), std::string::npos)
      << monitor_run.out;
  ExpectWholeJobs(printer->Wait(), 2);
}

// Over the MLC channel path (the root's WATCHER.INI asks for it) the job
// and with it `simprinter --jobs 1` end at the port's last close: the
// host's MLC_EXIT, which it sends as it frees its last channel after the
// print channel, reaches the printer and is answered.
TEST_F(OnePrinter, ALanguageMonitorJobOverTheLinkEndsAtThePortsLastClose) {
  std::ofstream(root_->path() / "windows" / "WATCHER.INI")
      << "[Common]\nBidi=0100\n\n[CV Simulated Series,LPT1]\nCableTest=0200\n";
  auto printer = Printer(1);
  const ProgramRun monitor = RunProgram(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT1"},
                                        2048, kProgramMs);
  EXPECT_EQ(monitor.exit_code, 0) << monitor.out << monitor.err;
  EXPECT_NE(monitor.out.find("path channel"), std::string::npos) << monitor.out;
  ExpectWholeJobs(printer->Wait(), 1);
  std::vector<std::string> lines;
  std::ifstream log(root_->path() / "pages" / "mlc.log");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "host    00 00 00 07 00 00 08");
  EXPECT_EQ(lines.back(), "printer 00 00 00 08 00 00 88 00");
}

// The language monitor started just before its printer (a script's lines
// run at once) says that it waits for it, and prints once it serves the
// port; with no printer at all it says so once its time-out passed.
TEST_F(OnePrinter, ALanguageMonitorStartedBeforeItsPrinterWaitsForIt) {
  fault_runs::Program monitor =
      fault_runs::Start(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT1", "--timeout", "120"},
                        root_->path(), root_->path() / "langmon");
  ASSERT_TRUE(WaitFor([&] {
    return fault_runs::ReadText(monitor.err).find("no printer serves LPT1 yet") != std::string::npos ||
           fault_runs::Ended(monitor);
  })) << "langmon never waited";
  auto printer = Printer(1);
  EXPECT_TRUE(WaitFor([&] { return fault_runs::Ended(monitor); }));
  fault_runs::Kill(monitor);
  EXPECT_EQ(monitor.exit_code, 0) << fault_runs::ReadText(monitor.err);
  EXPECT_EQ(fault_runs::ReadText(monitor.err), "langmon: no printer serves LPT1 yet: waiting up to 120 s for one\n");
  ExpectWholeJobs(printer->Wait(), 1);

  const ProgramRun alone =
      RunProgram(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT2", "--timeout", "1"});
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_NE(alone.err.find("langmon: no printer serves LPT2 of the runtime root " + root_->path().string() +
                           ": none came within 1 s (--timeout)\n"),
            std::string::npos)
      << alone.err;
}

}  // namespace
