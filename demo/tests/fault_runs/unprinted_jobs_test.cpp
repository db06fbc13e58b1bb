// What the language monitor and prnadmin play say of a job that did not
// print, each run as a person runs it against a simulated printer on LPT1
// of a root of its own; and a language-monitor job its printer holds for a
// fault moves on for the writers waiting behind it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "demo/tests/fault_runs/run_helpers.h"
#include "platform/spooler/port_turn.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/root_lock.h"

namespace {

namespace fs = std::filesystem;
using fault_runs::Background;
using fault_runs::KeptDocument;
using fault_runs::kProgramMs;
using fault_runs::WaitFor;
using testing_support::ProgramRun;
using testing_support::RunProgram;

class UnprintedJobs : public testing::Test {
 protected:
  void SetUp() override { fault_runs::MakeOfficeRoot(&root_); }
  void TearDown() override {
    StopPrinter();
    root_.reset();
  }

  // The printer on LPT1, for one job; the test waits until it serves the
  // port, so that nothing is written before it listens.
  void StartPrinter(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args{"simprinter", "--lpt", "LPT1", "--no-pictures", "--timeout", "120", "-q",
                                  "-o", (root_->path() / "pages").string(), "--control", control().string()};
    for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
    ASSERT_EQ(win::Process::Start(testing_support::BuildDriversDir() / "simprinter", args, &printer_), win::Status::Ok);
    ASSERT_TRUE(WaitFor([] { return fs::exists(par_socket()); })) << "the printer never served LPT1";
  }
  void StopPrinter() {
    if (!printer_) return;
    ::kill(printer_->pid(), SIGCONT);
    if (!printer_->Wait(0)) printer_->Kill();
    printer_->Wait(10000);
    printer_.reset();
  }
  static fs::path par_socket() {
    fs::path found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(win::RunDir(), ec); !ec && it != fs::end(it); it.increment(ec))
      if (it->is_socket(ec) && it->path().filename().string().find("LPT1") != std::string::npos) found = it->path();
    return found;
  }
  fs::path control() const { return root_->path() / "control"; }
  void SetWriteTimeout(const char16_t* seconds) {
    ASSERT_EQ(win::ProfileSet(win::ProfilePath(u"WIN.INI"), u"windows", u"TransmissionRetryTimeout", seconds),
              win::Status::Ok);
  }
  ProgramRun Play() {
    return RunProgram(PRNADMIN_PATH, {"play", "Office", KeptDocument::File().string()}, 2048, kProgramMs);
  }
  // A job started while the test holds its port's turn: `meanwhile` runs
  // once the job waits for the turn (it opened the turn's file), then the
  // turn is let go.
  ProgramRun PlayWhileTurnHeld(const std::function<void()>& meanwhile) {
    StartPrinter();
    uint32_t error = 0;
    std::shared_ptr<spl::PortTurn> held = spl::PortTurn::Wait(u"LPT1:", "the test", 0, nullptr, &error);
    if (!held) return ProgramRun{};
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, spl::PortTurnFile(u"LPT1:").c_str(), IN_OPEN);
    Background play(PRNADMIN_PATH, {"play", "Office", KeptDocument::File().string()});
    char events[4096];
    EXPECT_TRUE(WaitFor([&] { return ::read(watch, events, sizeof events) > 0; })) << "the job never waited";
    ::close(watch);
    meanwhile();
    held.reset();
    return play.Wait();
  }
  ProgramRun Langmon() {
    return RunProgram(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT1"}, 2048, kProgramMs);
  }

  std::unique_ptr<testing_support::TempRoot> root_;
  std::unique_ptr<win::Process> printer_;
};

// Each row makes a job fail one way and names what the program must say of
// it: why, for how long and by which setting, where the job is.
TEST_F(UnprintedJobs, EachProgramSaysWhyItsJobDidNotPrint) {
  struct Row {
    const char* what;
    std::function<ProgramRun()> run;
    int exit_code;
    std::vector<std::string> words;  // each a part of the program's output
  };
  const Row rows[] = {
      {"langmon: the printer holds the job past the write time-out",
       [this] {
         SetWriteTimeout(u"1");
         StartPrinter({"paper-out@1"});
         return Langmon();
       },
       1,
       {"langmon: the printer on LPT1 held the job (paper-out) and took nothing of it for the port's write time-out, "
        "1 s (WIN.INI [windows] TransmissionRetryTimeout=1): the write stopped after "}},
      {"play: the printer stops answering while it has the job",
       [this] {
         SetWriteTimeout(u"2");
         // The printer holds the job at its first page, then stops (its
         // process stopped): it takes nothing and shows no fault, and the
         // job waits the time-out and the 5 s a question to it is given.
         StartPrinter({"paper-out@1"});
         Background play(PRNADMIN_PATH, {"play", "Office", KeptDocument::File().string()});
         EXPECT_TRUE(WaitFor([] {
           std::error_code ec;
           return fs::file_size(win::SpoolDir() / "jobs" / "1.out", ec) > 0 && !ec;
         })) << "the printer never had the job";
         ::kill(printer_->pid(), SIGSTOP);
         return play.Wait();
       },
       1,
       {"(error 1460)", "the port's write time-out, 2 s (WIN.INI [windows] TransmissionRetryTimeout=2)"}},
      {"play: the printer is removed while the job waits for its port",
       [this] {
         return PlayWhileTurnHeld([] {
           const ProgramRun removed = RunProgram(PRNADMIN_PATH, {"remove", "Office"}, 2048, kProgramMs);
           EXPECT_EQ(removed.exit_code, 0) << removed.err;
         });
       },
       1,
       {"prnadmin: ", ": the printer \"Office\" was removed (prnadmin remove) while the job was in its queue: the job "
        "did not print whole (error 63)"}},
      {"play: the root is moved while the job waits for its port",
       [this] {
         // As another account could move it were its folder open to them.
         fs::path moved = root_->path();
         moved += ".moved";
         const ProgramRun run = PlayWhileTurnHeld([&] { fs::rename(root_->path(), moved); });
         // What the job made again at the root's path goes; the root comes
         // back for the test's end.
         testing_support::RemoveTree(root_->path());
         fs::rename(moved, root_->path());
         return run;
       },
       1,
       {"prnadmin: ", ": the runtime root /",
        " was moved or removed while the job was in its queue (the folder there now is not the one the job began "
        "in): the job did not print whole (error "}},
      {"play: no printer serves the port",
       [this] { return Play(); },
       0,
       {"of \"Office\" did not print: no printer served its port LPT1:, so its command stream is kept as ",
        " -o OUT --port LPT1: --job 1 prints its pages into OUT"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (&row != rows) {  // each row in a fresh root
      TearDown();
      SetUp();
    }
    const ProgramRun run = row.run();
    EXPECT_EQ(run.exit_code, row.exit_code) << run.out << run.err;
    for (const std::string& words : row.words)
      EXPECT_NE((run.out + run.err).find(words), std::string::npos) << run.out << run.err;
  }
}

// The command said for a job kept for its port runs as pasted into a shell,
// whatever the port's name and the root's path hold: here a port of a print
// server's share, "\\srv\prn", in a root whose path holds a blank and a
// quote, printed into a folder whose name holds them too.
TEST_F(UnprintedJobs, TheCommandForAKeptJobRunsAsPasted) {
  const fs::path scratch = win::RuntimeRoot();  // the test's own root
  const fs::path root = scratch / "Jo's printers" / "root";
  fs::create_directories(root.parent_path());
  ASSERT_EQ(::setenv("BREVANT_ROOT", root.c_str(), 1), 0);
  const ProgramRun add =
      RunProgram(PRNADMIN_PATH, {"add", "Share", "\\\\srv\\prn", "CV Brevant B87 Printer"}, 2048, kProgramMs);
  ASSERT_EQ(add.exit_code, 0) << add.err;
  fs::remove(root / "drivers" / "watcher");  // a job on a network port starts none
  const ProgramRun play =
      RunProgram(PRNADMIN_PATH, {"play", "Share", KeptDocument::File().string()}, 2048, kProgramMs);
  ASSERT_EQ(play.exit_code, 0) << play.err;
  const std::string lead = "; ", tail = " prints its pages into OUT";
  const size_t end = play.out.find(tail), start = play.out.rfind(lead, end);
  ASSERT_NE(end, std::string::npos) << play.out;
  ASSERT_NE(start, std::string::npos) << play.out;
  std::string command = play.out.substr(start + lead.size(), end - start - lead.size());
  const size_t out_word = command.find(" -o OUT ");
  ASSERT_NE(out_word, std::string::npos) << command;
  const fs::path pages = scratch / "the pages";
  command.replace(out_word, 8, " -o \"" + pages.string() + "\" ");
  const ProgramRun ran = RunProgram("/bin/sh", {"-c", command}, 2048, kProgramMs);
  EXPECT_EQ(ran.exit_code, 0) << command << "\n" << ran.out << ran.err;
  EXPECT_TRUE(fs::exists(pages / "job-1-page-1.png")) << command << "\n" << ran.err;
}

// The root's run/ folder removed whole while a job waits for its port (a
// person clearing a "stuck" job): the turn's holder keeps it (its lock
// holds a byte of the root's range file too), the job waits on, and prints
// once the turn is let go.
TEST_F(UnprintedJobs, AJobWaitingForItsPortWhenRunIsRemovedPrintsOnceItIsFree) {
  const ProgramRun run = PlayWhileTurnHeld([] {
    testing_support::RemoveTree(win::RunDir());
    // The simulated printer listens again, as one on its cable stays there.
    EXPECT_TRUE(WaitFor([] { return !par_socket().empty(); })) << "the printer came back";
    // The job tries the turn again and again (each try opens the range
    // file) and never gets it: it would have written its note.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, win::RootLock::RangeFile().c_str(), IN_OPEN);
    int opens = 0;
    EXPECT_TRUE(WaitFor([&] {
      char events[4096];
      for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                         reinterpret_cast<const inotify_event*>(events + at)->len)
          ++opens;
      return opens >= 3;
    })) << "the job looked again";
    ::close(watch);
    EXPECT_FALSE(fs::exists(spl::PortTurnFile(u"LPT1:"))) << "the job took the turn beside its holder";
  });
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("printed on \"Office\" (port LPT1:)"), std::string::npos) << run.out << run.err;
}

// The note of LPT1's turn: its holder's name and stamp, as one text.
std::string TurnNote() { return win::ReadFile(spl::PortTurnFile(u"LPT1:")).value_or(""); }

// A language-monitor job its printer holds for a fault a person clears
// moves on for the writers waiting for the port, as a held spooler job
// does: its turn's note is stamped while the printer holds it, so a job
// behind it waits as long as the hold lasts, and the job prints whole once
// the fault is cleared.
TEST_F(UnprintedJobs, ALanguageMonitorJobThePrinterHoldsMovesOnForTheJobsBehind) {
  SetWriteTimeout(u"600");
  StartPrinter({"paper-out@1"});
  Background monitor(LANGMON_PATH, {"--job", KeptDocument::Stream().string(), "--port", "LPT1"});
  ASSERT_TRUE(WaitFor([] { return TurnNote().starts_with("langmon --job"); }));
  // The printer holds the job at its first page: the stamps that follow
  // (one a second at most) are progress told while it takes nothing.
  std::string seen = TurnNote();
  for (int stamp = 0; stamp < 3; ++stamp) {
    ASSERT_TRUE(WaitFor([&] { return TurnNote() != seen; }, std::chrono::seconds(30))) << "no progress while held";
    seen = TurnNote();
  }
  win::WriteFileAtomic(control(), "");
  const ProgramRun& run = monitor.Wait();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("written " + std::to_string(fs::file_size(KeptDocument::Stream()))), std::string::npos)
      << run.out;
}

}  // namespace
