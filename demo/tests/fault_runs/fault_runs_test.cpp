// Many jobs at once on printers that meet faults: each run is a runtime
// root of its own with a simulated printer on LPT1, which holds the job at a
// planned fault and is then cleared and faulted again and again through its
// control file, while prnadmin plays the same kept document through the
// spooler, its runner and the drivers. Every job prints each page once or
// says that it failed, and no process or file of a job is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "demo/tests/fault_runs/spawned_program.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each fault twice, all at once.
constexpr int kRuns = 8;
// Bound of one run, far above what it takes: a run that hangs fails.
constexpr auto kRunLimit = std::chrono::seconds(120);
// How long a printer may take to end a job after its host has gone.
constexpr auto kPrinterLimit = std::chrono::seconds(10);

using fault_runs::Ended;
using fault_runs::KeptDocument;
using fault_runs::Kill;
using fault_runs::Program;
using fault_runs::ReadText;
using fault_runs::Serving;
using fault_runs::Start;

constexpr int kSheets = KeptDocument::kSheets;

// A fresh runtime root whose printer-driver directory links the build's.
void MakeRoot(const fs::path& root) {
  for (const char* sub : {"windows", "drivers", "registry", "spool", "run"}) win::MakePrivateDirs(root / sub);
  win::MakePrivateDirs(root.parent_path());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(testing_support::BuildDriversDir(), ec)) {
    // No status monitor: the runs are about the pages and the jobs' ends.
    if (e.path().filename() == "watcher") continue;
    fs::create_symlink(e.path(), root / "drivers" / e.path().filename(), ec);
  }
}

// What jobs left in the root's spool folder: anything but the printer
// table, its change marks and the job counter.
std::vector<std::string> LeftInSpool(const fs::path& root) {
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root / "spool", ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path name = fs::relative(it->path(), root / "spool");
    if (it->is_directory() || name == "printers.json" || *name.begin() == "changes" ||
        (name.parent_path() == "jobs" && name.filename().string().rfind("next-id", 0) == 0))
      continue;
    left.push_back(name.string());
  }
  return left;
}

class FaultRuns : public testing_support::RootTest {
 protected:
  static fs::path MakeDocument() {
    EXPECT_EQ(KeptDocument::Problem(), "");
    return KeptDocument::File();
  }
};

TEST_F(FaultRuns, EveryJobPrintsEachPageOnceOrSaysItFailedAndLeavesNothing) {
  const fs::path drivers = testing_support::BuildDriversDir();
  const fs::path job_file = MakeDocument();
  ASSERT_TRUE(fs::exists(job_file));

  struct Run {
    fs::path dir, root, control, pages;
    Program add, printer, player;
    Clock::time_point player_end;
    std::string fault;
  };
  // On the first page or on the last.
  const std::string last = std::to_string(kSheets);
  const std::string kFaults[] = {"paper-out@1", "paper-out@" + last, "jam@1", "jam@" + last};
  std::vector<Run> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    Run& r = runs[i];
    r.dir = root() / ("run-" + std::to_string(i));
    r.root = r.dir / "root";
    r.control = r.dir / "control";
    r.pages = r.dir / "pages";
    r.fault = kFaults[i % std::size(kFaults)];
    MakeRoot(r.root);
    r.add = Start(PRNADMIN_PATH, {"add", "Office", "LPT1:", "CV Brevant B87 Printer"}, r.root, r.dir / "add");
  }
  // The printers are added side by side.
  for (Run& r : runs) {
    ASSERT_EQ(fault_runs::RunToEnd(r.add, "prnadmin add"), 0) << ReadText(r.add.err);
  }
  for (Run& r : runs)
    r.printer = Start(drivers / "simprinter",
                      {"--lpt", "LPT1", "--no-pictures", "--fault", r.fault, "--control", r.control.string(), "--jobs",
                       "1", "--timeout", "300", "-o", r.pages.string()},
                      r.root, r.dir / "printer");
  // Each job once its printer serves the port (else it is kept for the port).
  for (Run& r : runs) {
    EXPECT_TRUE(Serving(r.printer, r.root)) << r.dir << ": " << ReadText(r.printer.err);
    r.player = Start(PRNADMIN_PATH, {"play", "Office", job_file.string()}, r.root, r.dir / "play");
  }

  // A person at each printer clears the fault, and every fifth turn the
  // printer meets another one: many holds and clears while the jobs run.
  // Each turn's text differs from the one before, so each is read. A job
  // that failed may have left its printer nothing to end: that printer is
  // given a moment, then switched off.
  const auto limit = Clock::now() + kRunLimit;
  for (int turn = 0;; ++turn) {
    bool running = false;
    for (Run& r : runs) {
      if (Ended(r.player) && r.player_end == Clock::time_point{}) r.player_end = Clock::now();
      const bool ended = r.player.pid < 0 && Ended(r.printer);
      if (!ended && r.player.pid < 0 && r.player.exit_code != 0 && Clock::now() - r.player_end > kPrinterLimit)
        Kill(r.printer);
      running = running || !ended;
      win::WriteFileAtomic(r.control, turn % 5 == 1 && !ended ? "paper-out" : turn % 2 ? "ready" : "");
    }
    if (!running || Clock::now() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }

  for (Run& r : runs) {
    SCOPED_TRACE(r.dir.filename().string() + " " + r.fault);
    const bool hung = r.player.pid >= 0 || r.printer.pid >= 0;
    Kill(r.player);
    Kill(r.printer);
    ASSERT_FALSE(hung) << "the run did not end within its bound";
    const std::string printed = ReadText(r.printer.out), said = ReadText(r.player.err);
    if (r.player.exit_code == 0) {
      EXPECT_NE(printed.find("job 1 ended: " + std::to_string(kSheets) + " pages\n"), std::string::npos)
          << "a job reported printed lost pages:\n" << printed;
      EXPECT_EQ(printed.find("stream fault"), std::string::npos) << printed;
      EXPECT_EQ(r.printer.exit_code, 0) << ReadText(r.printer.err);
      // A printer told to draw no pictures counted its pages all the same.
      EXPECT_FALSE(fs::exists(r.pages / "job1-page1.png"));
      EXPECT_TRUE(fs::exists(r.pages / "mlc.log"));
    } else {
      EXPECT_EQ(r.player.exit_code, 1) << said;
      EXPECT_NE(said.find("prnadmin: " + job_file.string() + ": "), std::string::npos) << said;
    }
    EXPECT_EQ(LeftInSpool(r.root), std::vector<std::string>{});
    EXPECT_EQ(fault_runs::LeftInRun(r.root), std::vector<std::string>{});
  }
}

// A job held by its printer that ends another way than printed: SIGINT
// and SIGTERM end prnadmin's job as a cancel does (the job is deleted
// through the spooler and its driver, and the program says so and ends
// with 128 + the signal); a printer switched off while it holds the job
// ends it failed, with the cause. Either way nothing of the job stays. A
// prnadmin killed outright (SIGKILL) says nothing, and what its job left
// is gone once the printer's next job has printed. The four endings run
// side by side.
TEST_F(FaultRuns, AJobInterruptedOrWhosePrinterWentAwayEndsFailedAndLeavesNothing) {
  const fs::path job_file = MakeDocument();
  ASSERT_TRUE(fs::exists(job_file));
  struct Ending {
    int signal;  // sent to prnadmin; 0: the printer is switched off
    int exit_code;
    std::string message;
  };
  const Ending endings[] = {
      {SIGINT, 128 + SIGINT, "interrupted by signal " + std::to_string(SIGINT) + ": the job was deleted"},
      {SIGTERM, 128 + SIGTERM, "interrupted by signal " + std::to_string(SIGTERM) + ": the job was deleted"},
      {0, 1, job_file.string() + ": the printer went away, or its port failed, while it held the job"},
      {SIGKILL, 128 + SIGKILL, ""},
  };
  struct Run {
    const Ending* ending;
    fs::path dir, root;
    Program printer, player;
    bool ended = false;  // the ending was brought about
  };
  std::vector<Run> runs;
  for (const Ending& ending : endings) {
    Run r{&ending, root() / ("ending-" + std::to_string(ending.signal)), {}, {}, {}};
    r.root = r.dir / "root";
    MakeRoot(r.root);
    Program add = Start(PRNADMIN_PATH, {"add", "Office", "LPT1:", "CV Brevant B87 Printer"}, r.root, r.dir / "add");
    ASSERT_EQ(fault_runs::RunToEnd(add, "prnadmin add"), 0) << ReadText(add.err);
    // The printer holds the job at its first page until the end.
    r.printer = Start(testing_support::BuildDriversDir() / "simprinter",
                      {"--lpt", "LPT1", "--no-pictures", "--fault", "paper-out@1", "--control",
                       (r.dir / "control").string(), "--timeout", "300", "-o", (r.dir / "pages").string()},
                      r.root, r.dir / "printer");
    runs.push_back(std::move(r));
  }
  for (Run& r : runs) {
    EXPECT_TRUE(Serving(r.printer, r.root)) << r.dir << ": " << ReadText(r.printer.err);
    r.player = Start(PRNADMIN_PATH, {"play", "Office", job_file.string()}, r.root, r.dir / "play");
  }
  // Each ends once its printer has part of the job.
  auto printing = [](const fs::path& run_root) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(run_root / "spool" / "jobs", ec))
      if (e.path().extension() == ".out" && fs::file_size(e.path(), ec) > 0) return true;
    return false;
  };
  const auto limit = Clock::now() + kRunLimit;
  for (bool waiting = true; waiting && Clock::now() < limit;) {
    waiting = false;
    for (Run& r : runs) {
      if (r.ended) continue;
      if (!printing(r.root) && !Ended(r.player)) {
        waiting = true;
        continue;
      }
      if (r.ending->signal == 0)
        Kill(r.printer);
      else if (r.player.pid > 0)
        ::kill(r.player.pid, r.ending->signal);
      r.ended = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (Run& r : runs) {
    SCOPED_TRACE(r.ending->signal);
    while (!Ended(r.player) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool hung = r.player.pid >= 0;
    Kill(r.player);
    win::WriteFileAtomic(r.dir / "control", "ready");
    while (!Ended(r.printer) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Kill(r.printer);
    ASSERT_FALSE(hung) << "prnadmin did not end";
    const std::string said = ReadText(r.player.err);
    EXPECT_EQ(r.player.exit_code, r.ending->exit_code) << said;
    EXPECT_NE(said.find(r.ending->message), std::string::npos) << said;
    EXPECT_EQ(ReadText(r.player.out), "");
    if (r.ending->signal == SIGKILL) {
      // The next job looks: it prints, and the killed one's files go.
      Program printer = Start(testing_support::BuildDriversDir() / "simprinter",
                              {"--lpt", "LPT1", "--no-pictures", "--timeout", "300", "-o", (r.dir / "pages").string()},
                              r.root, r.dir / "next-printer");
      EXPECT_TRUE(Serving(printer, r.root)) << ReadText(printer.err);
      Program next = Start(PRNADMIN_PATH, {"play", "Office", job_file.string()}, r.root, r.dir / "next-play");
      EXPECT_EQ(fault_runs::RunToEnd(next, "the next job"), 0) << ReadText(next.err);
      EXPECT_EQ(fault_runs::RunToEnd(printer, "the next job's printer"), 0) << ReadText(printer.err);
    }
    EXPECT_EQ(LeftInSpool(r.root), std::vector<std::string>{});
    EXPECT_EQ(fault_runs::LeftInRun(r.root), std::vector<std::string>{});
  }
}

}  // namespace
