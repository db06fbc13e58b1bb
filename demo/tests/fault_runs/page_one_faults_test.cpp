// Faults on the first page under load: many jobs at once, each in a
// runtime root of its own with the status monitor the job starts and a
// simulated printer on LPT1 that meets a fault with the job's first bytes.
// The machine is as busy as the jobs make it (three to each core). Every
// fault is shown in the job's status text, the text never reads "OK" while
// the printer holds the fault, and once a person has seen to it the job
// prints whole. A stress test: it runs on its own (label "stress").
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/fault_runs/spawned_program.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fault_runs::Ended;
using fault_runs::Kill;
using fault_runs::Program;
using fault_runs::ReadText;
using fault_runs::Serving;
using fault_runs::Start;

constexpr int kJobsPerCore = 3;
constexpr int kMaxJobs = 24;
// How long a fault held by the printer may go unshown: the monitor polls
// every 2 s, and a loaded machine is slow to start it.
constexpr auto kShownLimit = std::chrono::seconds(60);
constexpr auto kRunLimit = std::chrono::seconds(240);

int CoresToUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return std::max(cores, 1);
}

// What the spooler keeps of job 1 of a root: its record (which holds its
// status text) and what the printer on the port took of it.
std::string JobRecordText(const fs::path& root) { return ReadText(root / "spool" / "jobs" / "1.job"); }
bool PrinterTookSome(const fs::path& root) {
  std::error_code ec;
  return fs::file_size(root / "spool" / "jobs" / "1.out", ec) > 0 && !ec;
}

TEST(PageOneFaults, EachIsShownAndTheTextNeverReadsOkWhileThePrinterHoldsIt) {
  testing_support::TempRoot base;
  const fs::path document = base.path() / "doc";
  const testing_support::ProgramRun made = testing_support::RunProgram(
      testing_support::BuildDriversDir() / "demo", {document.string(), "--document", "--copies", "1", "--mode", "draft"},
      2048, 300000);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const fs::path job_file = document / "document.km";

  const char* const kFaults[] = {"paper-out@1", "jam@1", "cover-open@1"};
  struct Run {
    fs::path dir, root, control;
    std::string fault;
    Program printer, player;
    Clock::time_point held{};  // when the printer was first seen holding the job
    bool shown = false, cleared = false;
    std::string wrong;  // a text read while the printer held the fault
  };
  std::vector<Run> runs(std::min(kMaxJobs, kJobsPerCore * CoresToUse()));
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    r.dir = base.path() / ("run-" + std::to_string(i));
    r.root = r.dir / "root";
    r.control = r.dir / "control";
    r.fault = kFaults[i % std::size(kFaults)];
    for (const char* sub : {"windows", "drivers", "registry", "spool", "run"}) win::MakePrivateDirs(r.root / sub);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(testing_support::BuildDriversDir(), ec))
      fs::create_symlink(e.path(), r.root / "drivers" / e.path().filename(), ec);
    Program add = Start(PRNADMIN_PATH, {"add", "Office", "LPT1:", "CV Brevant B87 Printer"}, r.root, r.dir / "add");
    while (!Ended(add)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(add.exit_code, 0) << ReadText(add.err);
  }
  for (Run& r : runs)
    r.printer = Start(testing_support::BuildDriversDir() / "simprinter",
                      {"--lpt", "LPT1", "--fault", r.fault, "--control", r.control.string(), "--jobs", "1",
                       "--timeout", "300", "-o", (r.dir / "pages").string()},
                      r.root, r.dir / "printer");
  // Each job once its printer serves the port (else it is kept for the port).
  for (Run& r : runs) {
    EXPECT_TRUE(Serving(r.printer, r.root)) << r.dir << ": " << ReadText(r.printer.err);
    r.player = Start(PRNADMIN_PATH, {"play", "Office", job_file.string()}, r.root, r.dir / "play");
  }

  // The printer holds the job from its first byte on. Whether it holds is
  // looked at before the text, so a text read after it is read while it
  // holds. The person at the printer sees to the fault once it is shown, or
  // when it was not shown in time (the run then fails, and still ends).
  const auto limit = Clock::now() + kRunLimit;
  for (bool running = true; running && Clock::now() < limit;) {
    running = false;
    for (Run& r : runs) {
      const bool ended = Ended(r.player);
      running = running || !ended;
      if (ended || r.cleared) continue;
      const bool holds = PrinterTookSome(r.root);
      const std::string record = JobRecordText(r.root);
      if (!holds) continue;
      if (r.held == Clock::time_point{}) r.held = Clock::now();
      if (record.find("[00]") != std::string::npos && r.wrong.empty()) r.wrong = record;
      r.shown = record.find("[30]") != std::string::npos;
      if (r.shown || Clock::now() - r.held > kShownLimit) {
        win::WriteFileAtomic(r.control, "ready");
        r.cleared = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  for (Run& r : runs) {
    SCOPED_TRACE(r.dir.filename().string() + " " + r.fault);
    const bool hung = r.player.pid >= 0;
    Kill(r.player);
    for (int k = 0; k < 2000 && !Ended(r.printer); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Kill(r.printer);
    EXPECT_FALSE(hung) << "the job did not end";
    EXPECT_TRUE(r.shown) << "the fault was never shown in the job's status text";
    EXPECT_EQ(r.wrong, "") << "the job's text read OK while the printer held the fault";
    EXPECT_EQ(r.player.exit_code, 0) << ReadText(r.player.err);
    EXPECT_NE(ReadText(r.printer.out).find("job 1 ended: 1 pages\n"), std::string::npos) << ReadText(r.printer.out);
  }
}

}  // namespace
