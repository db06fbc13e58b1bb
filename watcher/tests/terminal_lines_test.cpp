// What the status dialog shows, said on the monitor's terminal: a job, its
// fault, the fault's clear, a notice and the job's end, one line each and
// in order; and only a terminal hears them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/testing/bounded_join.h"
#include "watcher/lib/info_dialog.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/terminal_lines.h"
#include "watcher/lib/terminal_queue.h"
#include "watcher/lib/vp_link.h"
#include "watcher/tests/status_dialog_fixture.h"

namespace {

using watchertest::StatusDialog;

// Standard output on a pseudo-terminal of the test's own, put back as it
// was by Restore or at the end.
class TerminalStdout {
 public:
  TerminalStdout() {
    SetTerminalLineSink({});
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ok_ = saved_ >= 0 && ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0;
  }
  ~TerminalStdout() {
    Restore();
    for (int fd : {master_, slave_})
      if (fd >= 0) ::close(fd);
  }
  TerminalStdout(const TerminalStdout&) = delete;
  TerminalStdout& operator=(const TerminalStdout&) = delete;

  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  bool Attach() const { return ::dup2(slave_, STDOUT_FILENO) >= 0; }
  void Restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  // Adds what the terminal shows (without its carriage returns) to `heard`
  // until `done`, for 30 s at the most.
  bool ReadUntil(std::string& heard, const std::function<bool()>& done) const {
    return testing_support::Within(
        [&] {
          char buffer[4096];
          pollfd ready{master_, POLLIN, 0};
          if (::poll(&ready, 1, 10) > 0)
            if (const ssize_t n = ::read(master_, buffer, sizeof buffer); n > 0)
              for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] != '\r') heard += buffer[i];
          return done();
        },
        std::chrono::seconds(30));
  }
  // Takes what the terminal shows, as a paused terminal's reader would.
  void Drain() const {
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0) ::read(master_, buffer, sizeof buffer);
  }

 private:
  int saved_ = -1, master_ = -1, slave_ = -1;
  bool ok_ = false;
};

class TerminalLines : public StatusDialog {
 protected:
  void SetUp() override {
    StatusDialog::SetUp();
    SetTerminalLineSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    SetTerminalLineSink({});
    StatusDialog::TearDown();
  }
  // A job prints and the printer finishes it (`finish`); three polls
  // later, with the job still in the queue, the next job starts, then the
  // first leaves the queue and the next job ends: what the terminal heard.
  std::vector<std::string> TwoJobs(void (*finish)(ui::HWND)) {
    spl::HANDLE first = nullptr, second = nullptr;
    EXPECT_NE(spl::OpenPrinterW(u"Office", &first, nullptr), 0);
    EXPECT_NE(spl::OpenPrinterW(u"Office", &second, nullptr), 0);
    spl::DOC_INFO_1W letter{u"Letter", nullptr, u"RAW"}, report{u"Report", nullptr, u"RAW"};
    first_job = spl::StartDocPrinterW(first, 1, reinterpret_cast<const uint8_t*>(&letter));
    uint32_t written = 0;
    EXPECT_NE(spl::WritePrinter(first, "$", 1, &written), 0);
    Ticks(4);
    EXPECT_EQ(context->jobId, static_cast<int32_t>(first_job));
    finish(dialog);
    Ticks(12);
    EXPECT_EQ(context->jobId, -1) << "the finished job is not shown again";
    next_job = spl::StartDocPrinterW(second, 1, reinterpret_cast<const uint8_t*>(&report));
    EXPECT_NE(spl::WritePrinter(second, "$", 1, &written), 0);
    Ticks(4);
    EXPECT_NE(spl::EndDocPrinter(first), 0);
    spl::ClosePrinter(first);
    Ticks(8);
    EXPECT_EQ(context->jobId, static_cast<int32_t>(next_job));
    ui::SendMessageW(dialog, kWmEngineGone, 0, 0);
    EXPECT_NE(spl::EndDocPrinter(second), 0);
    spl::ClosePrinter(second);
    Ticks(8);
    return lines;
  }
  std::vector<std::string> lines;
  uint32_t first_job = 0, next_job = 0;
};

TEST_F(TerminalLines, AJobItsFaultTheClearANoticeAndTheEnd) {
  spl::HANDLE queue = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &queue, nullptr), 0);
  spl::DOC_INFO_1W document{u"Quarterly\x1b[2Jreport", nullptr, u"RAW"};
  const uint32_t job = spl::StartDocPrinterW(queue, 1, reinterpret_cast<const uint8_t*>(&document));
  ASSERT_NE(job, 0u);
  uint32_t written = 0;
  ASSERT_NE(spl::WritePrinter(queue, "$", 1, &written), 0);
  Ticks(4);
  ASSERT_EQ(context->jobId, static_cast<int32_t>(job)) << "the printing job is shown";
  const std::string prefix = "watcher: Office on LPT1: ";
  const std::string who = prefix + "job " + std::to_string(job) + " prints: ";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(who, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(": Quarterly\\x1b[2Jreport"), std::string::npos) << "a document's name cannot steer the terminal: "
                                                                        << lines[0];
  // The printer's own error opens the error dialog; the same error on the
  // next polls says nothing more.
  watchertest::Script().stateValue = VirtualPrinterLink::kStateErrorText;
  watchertest::Script().errorText = "a1100040";
  Ticks(8);
  ASSERT_NE(context->errorDialog, nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind(prefix + "Printing Error: ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), prefix.size() + 20) << "the dialog's message follows its caption: " << lines[1];
  // The printer's trap says that all is well: the dialog closes (and the
  // job's text says OK, as the printer has been heard).
  context->devState.printerHeard = 1;
  watchertest::Script().stateValue = 0;
  watchertest::Script().errorText.clear();
  ui::SendMessageW(dialog, kTrapMessage, 11, 0);
  Ticks(4);
  EXPECT_EQ(context->errorDialog, nullptr);
  ASSERT_EQ(lines.size(), 3u) << lines.back();
  EXPECT_EQ(lines[2], prefix + "Printing Error: cleared");
  // An information dialog the job asks for, and its close.
  ui::SendMessageW(dialog, kWmJobCode, job, 0x40100000);
  ASSERT_NE(context->infoDialog, nullptr);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind(prefix + "Banner: ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("Load enough banner paper"), std::string::npos) << "what the dialog says: " << lines[3];
  CloseDialogsOfSource(*context);
  Ticks(1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], prefix + "Banner: closed");
  // The job leaves the queue.
  ASSERT_NE(spl::EndDocPrinter(queue), 0);
  spl::ClosePrinter(queue);
  Ticks(4);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], prefix + "job " + std::to_string(job) + " ended");
}

// The job is over (its engine stops the monitor's watch of it after the
// last page, or a print server says it ended) while its `play` has not
// yet taken it out of the queue, which still lists it as printing: its end
// is said once, and the polls meanwhile do not show it again. The job
// behind it is shown as it comes.
TEST_F(TerminalLines, AJobThePrinterFinishedIsToldOnceWhileTheQueueStillListsIt) {
  const struct {
    const char* name;
    void (*finish)(ui::HWND);
  } endings[] = {
      {"the engine stops the watch", [](ui::HWND d) { ui::SendMessageW(d, kWmEngineGone, 0, 0); }},
      {"a print server says it ended", [](ui::HWND d) { ui::SendMessageW(d, kWmJobEnded, 0, 0); }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    lines.clear();
    const std::vector<std::string> heard = TwoJobs(ending.finish);
    std::string said;
    for (const std::string& line : heard) said += line + "\n";
    const std::string prefix = "watcher: Office on LPT1: ";
    EXPECT_EQ(heard.size(), 4u) << said;
    if (heard.size() != 4) continue;
    EXPECT_EQ(heard[0].rfind(prefix + "job " + std::to_string(first_job) + " prints: ", 0), 0u) << said;
    EXPECT_EQ(heard[1], prefix + "job " + std::to_string(first_job) + " ended") << said;
    EXPECT_EQ(heard[2].rfind(prefix + "job " + std::to_string(next_job) + " prints: ", 0), 0u) << said;
    EXPECT_EQ(heard[3], prefix + "job " + std::to_string(next_job) + " ended") << said;
  }
}

// Standard output as the monitor keeps it: a terminal hears the line, a
// pipe (or the /dev/null of a monitor the engine started) does not.
TEST_F(TerminalLines, OnlyATerminalHearsThem) {
  TerminalStdout terminal;
  ASSERT_TRUE(terminal.ok());
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  auto tell_job = [&](int32_t id) {
    context->jobId = id;
    TellTerminal(*context);
  };
  ASSERT_TRUE(terminal.Attach());
  tell_job(41);
  EXPECT_TRUE(DrainTerminalText(30000)) << "written to the terminal before its standard output changes";
  ASSERT_GE(::dup2(pipe[1], STDOUT_FILENO), 0);
  tell_job(-1);
  terminal.Restore();

  char piped[64];
  EXPECT_EQ(::read(pipe[0], piped, sizeof piped), -1) << "nothing reaches a pipe";
  std::string heard;
  EXPECT_TRUE(terminal.ReadUntil(heard, [&] { return heard.find('\n') != std::string::npos; }))
      << "the line on the terminal: " << heard;
  EXPECT_EQ(heard.rfind("watcher: Office on LPT1: job 41 prints: ", 0), 0u) << heard;
  for (int fd : pipe) ::close(fd);
}

// A terminal that takes nothing (paused with Ctrl-S: its output stopped)
// never holds the monitor: the lines its ticks say are handed over and the
// tick goes on. The terminal gets them in order once it is let go, up to
// what waits at most; of the rest it hears how many there were.
TEST_F(TerminalLines, APausedTerminalNeverHoldsTheMonitor) {
  TerminalStdout terminal;
  ASSERT_TRUE(terminal.ok());
  const int slave = terminal.slave();
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  ASSERT_TRUE(terminal.Attach());
  // Should a tick wait for the terminal after all, the terminal is let go
  // and read after a generous while, and the test fails without hanging.
  std::mutex mutex;
  std::condition_variable changed;
  bool said = false, let_go = false;
  std::string heard;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(mutex);
    if (changed.wait_for(hold, std::chrono::seconds(30), [&] { return said; })) return;
    let_go = true;
    ::tcflow(slave, TCOON);
    while (!said) {
      hold.unlock();
      terminal.Drain();
      hold.lock();
    }
  });
  const std::string prefix = "watcher: Office on LPT1: ";
  std::vector<std::string> told;
  constexpr int kJobs = 200;  // 400 lines: more than wait at most
  for (int job = 1; job <= kJobs; ++job) {
    context->jobId = job;
    TellTerminal(*context);
    told.push_back(prefix + "job " + std::to_string(job) + " prints: ");
    context->jobId = -1;
    TellTerminal(*context);
    told.push_back(prefix + "job " + std::to_string(job) + " ended");
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    said = true;
  }
  changed.notify_all();
  watchdog.join();
  EXPECT_FALSE(let_go) << "the ticks waited for the paused terminal";

  // Let go: what waits comes out; the next line follows the note.
  ASSERT_EQ(::tcflow(slave, TCOON), 0);
  EXPECT_TRUE(DrainTerminalText(30000));
  context->jobId = kJobs + 1;
  TellTerminal(*context);
  EXPECT_TRUE(DrainTerminalText(30000));
  terminal.Restore();
  const std::string last = prefix + "job " + std::to_string(kJobs + 1) + " prints: ";
  terminal.ReadUntil(heard, [&] { return heard.find(last) != std::string::npos && heard.back() == '\n'; });
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = heard.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(heard.substr(at, end - at));
  ASSERT_FALSE(lines.empty()) << heard;
  EXPECT_EQ(lines.back().rfind(last, 0), 0u) << lines.back();
  lines.pop_back();
  // The lines that waited, in their order, each run of dropped ones told
  // by a note of how many: what waits at most (the queue, and the line the
  // writer took as the terminal stopped) came, and no more.
  const std::regex note("watcher: ([0-9]+) lines? not shown here: the terminal took nothing for a while");
  size_t next = 0, kept = 0, notes = 0;
  for (const std::string& line : lines) {
    std::smatch count;
    if (std::regex_match(line, count, note)) {
      next += std::stoul(count[1]);
      ++notes;
      continue;
    }
    ASSERT_LT(next, told.size()) << line;
    EXPECT_EQ(line.rfind(told[next], 0), 0u) << next << ": " << line;
    ++next;
    ++kept;
  }
  EXPECT_EQ(next, told.size()) << heard;
  EXPECT_GE(notes, 1u);
  EXPECT_GE(kept, kTerminalQueueLines);
  EXPECT_LE(kept, kTerminalQueueLines + notes + 1);
}

}  // namespace
