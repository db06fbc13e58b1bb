// The status monitor as the program it is: real processes in a test root,
// started as a person starts them (a shell's lines) or as the engine does.
// Where a monitor's side is enough, this process plays it: it holds the
// model's door and answers what comes through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "comsvc/cs_module.h"
#include "monitor/monitor.h"
#include "platform/ui/messages.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/window.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/other_user.h"
#include "platform/win/clock.h"
#include "platform/win/detached_start.h"
#include "platform/win/local_socket.h"
#include "platform/win/process.h"
#include "platform/win/root_lock.h"
#include "platform/win/text.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/main_window.h"
#include "watcher/lib/door_wire.h"
#include "watcher/lib/monitor_app.h"
#include "watcher/lib/monitor_door.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;
using watchertest::kModel;

// This process as the monitor of a model: it holds the model's door and
// keeps what comes through it once open, answering link requests with
// `answer`, and a link request it took with `report` (none: the monitor
// ended before the task was over).
class StandIn {
 public:
  StandIn(uint16_t model, const std::u16string& name) {
    win::LockResult taken = win::LockResult::kFailed;
    std::string why;
    door_ = MonitorDoor::Take(model, name, &taken, &why);
    EXPECT_TRUE(door_) << "the lock is free: " << why;
  }
  bool Open() {
    MonitorDoor::Steps steps;
    steps.serve = [this](const DoorRequest& r, const MonitorDoor::Stopping&) -> std::optional<uint32_t> {
      std::lock_guard<std::mutex> hold(mutex_);
      requests_.push_back(r);
      return answer;
    };
    steps.served = [this](int fd, const DoorRequest& r, uint32_t answer) {
      std::lock_guard<std::mutex> hold(mutex_);
      const bool task = fd >= 0 && answer == 0 && r.kind != DoorRequest::kEnd && r.code >= 150 && r.code <= 169;
      if (task && runs) {
        running_.push_back(fd);
        return true;
      }
      if (task && report) {
        const auto bytes = EncodeDoorReport(*report);
        win::SendAll(fd, bytes.data(), bytes.size());
      }
      return false;
    };
    steps.end = [this](const MonitorDoor::Stopping&) {
      std::lock_guard<std::mutex> hold(mutex_);
      ++ends_;
    };
    return door_ && door_->Open(std::move(steps));
  }
  std::vector<DoorRequest> Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }
  int Ends() {
    std::lock_guard<std::mutex> hold(mutex_);
    return ends_;
  }
  MonitorDoor* Door() { return door_.get(); }
  // The monitor ends: its door goes.
  void End() { door_.reset(); }
  ~StandIn() {
    End();
    for (int fd : running_) ::close(fd);
  }

  std::atomic<uint32_t> answer{0};
  std::optional<DoorReport> report = DoorReport{DoorReport::kNotRun, u"", u""};  // guarded by mutex_ once open
  // A task taken runs on for the stand-in's life: no report, its
  // connection open.
  std::atomic<bool> runs{false};

 private:
  std::unique_ptr<MonitorDoor> door_;
  std::mutex mutex_;
  std::vector<DoorRequest> requests_;
  std::vector<int> running_;
  int ends_ = 0;
};

// Lets other accounts further into the test's folders for a while: each
// path given gets the permissions added that it lacks, and has them taken
// back with the object.
class OpenedToOthers {
 public:
  ~OpenedToOthers() {
    for (auto it = was_.rbegin(); it != was_.rend(); ++it) fs::permissions(it->first, it->second);
  }
  void Add(const fs::path& p, fs::perms more) {
    const fs::perms now = fs::status(p).permissions();
    if ((now & more) == more) return;
    was_.emplace_back(p, now);
    fs::permissions(p, more, fs::perm_options::add);
  }
  // Every folder from `dir` up searchable by all.
  void Reach(const fs::path& dir) {
    for (fs::path d = dir; d != d.parent_path(); d = d.parent_path()) Add(d, fs::perms::others_exec);
  }

 private:
  std::vector<std::pair<fs::path, fs::perms>> was_;
};

class MonitorProcess : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    caps.realName = kModel;
    AddPrinter(u"Desk", u"LPT1:", kModel);
    watchertest::InstallKgraphDriver(kModel);
    model = Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0);
    table = std::make_unique<MonitorInstanceTable>([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
    ASSERT_TRUE(table->Valid());
  }
  void TearDown() override {
    // No monitor outlives its test: every one still running is ended.
    if (FindWindowW(MonitorMainWindow::kClassName, nullptr)) {
      EXPECT_EQ(Run("KillAll"), 0);
    }
    table.reset();
    WatcherTest::TearDown();
  }
  // Starts the program; `env` entries go before it through env(1).
  std::unique_ptr<win::Process> Launch(const std::string& argument, const std::vector<std::string>& env = {}) {
    const auto program = win::DriversDir() / "watcher";
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(program.string());
    if (!argument.empty()) argv.push_back(argument);
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start("/usr/bin/env", argv, &p), win::Status::Ok);
    return p;
  }
  // Runs a shell script with "$0" the program and "$1"... the words given,
  // its lines back to back as a shell runs a pasted block.
  std::unique_ptr<win::Process> Shell(const std::string& script, const std::vector<std::string>& words) {
    std::vector<std::string> argv{"sh", "-c", script, (win::DriversDir() / "watcher").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start("/bin/sh", argv, &p), win::Status::Ok);
    return p;
  }
  // What a program wrote into a file that stands for its terminal.
  static std::string Said(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs it to its end, answering what it sends meanwhile.
  int Run(const std::string& argument, const std::vector<std::string>& env = {}) {
    auto p = Launch(argument, env);
    return p ? Ended(*p) : -1;
  }
  static int Ended(win::Process& p) {
    std::optional<int> code;
    if (Eventually([&] { return (code = p.Wait(0)).has_value(); }, 60000)) return *code;
    p.Kill();
    return -2;
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Waits in real time for a condition that another process brings about.
  template <class F>
  static bool Eventually(F done, int ms = 20000) {
    for (int i = 0; i < ms / 5; ++i) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The running monitor's main window and process.
  static HWND Monitor() { return FindWindowW(MonitorMainWindow::kClassName, nullptr); }
  static uint32_t MonitorPid() {
    DWORD pid = 0;
    if (HWND w = Monitor()) GetWindowThreadProcessId(w, &pid);
    return pid;
  }
  // Ends the real monitor as the window menu's Close would, and waits for
  // its process.
  void EndMonitor() {
    const uint32_t pid = MonitorPid();
    ASSERT_NE(pid, 0u);
    PostMessageW(Monitor(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(testing_support::WaitProcessEnd(pid, 20000));
  }
  // The monitors up on the root: registered, with a window.
  int Monitors() {
    MonitorInstanceTable now([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
    return now.Count();
  }

  uint16_t model = 0;
  std::unique_ptr<MonitorInstanceTable> table;
};

// Said by a start that is the monitor, and by one that handed its request on.
constexpr const char* kOpen = "watcher: the status monitor for CV Brevant B87 Printer is open";
constexpr const char* kHandedOn =
    "watcher: the status monitor for CV Brevant B87 Printer runs already: the request went to it\n";
// Said of a test page (task 150) that no printer took, where it was asked:
// the first printout of the root on LPT1, or the second (after a job) on
// LPT2, and where each is kept.
constexpr const char* kKeptFirst =
    "watchtsk: the status monitor's printout for \"Desk\" (job 1) did not print: no printer served its port LPT1:, "
    "so its command stream is kept as ";
constexpr const char* kKeptFirstFile = "/run/printer/lpt1/job-1.prn; ";
constexpr const char* kKeptSecond =
    "watchtsk: the status monitor's printout for \"Annex\" (job 2) did not print: no printer served its port LPT2:, "
    "so its command stream is kept as ";
constexpr const char* kKeptSecondFile = "/run/printer/lpt2/job-2.prn; ";

// How a start becomes the model's one monitor, or reaches it, as a person
// meets it: each row is a shell script ("$0" the program, "$1" to "$3"
// files for what its lines say) whose texts are checked, and the monitors
// left running. A row may have this process hold the model's door as a
// monitor still starting, or run a job whose engine starts the monitor.
struct StartRow {
  const char* name;
  const char* script;
  // The texts said into "$1" to "$3" together, each as many times as it is
  // listed (in any order).
  std::vector<std::string> said;
  int monitors;  // up once the script has ended
  enum Extra { kNone, kStartingHolder, kJob } extra = kNone;
};

class MonitorStart : public MonitorProcess, public testing::WithParamInterface<StartRow> {};

TEST_P(MonitorStart, OneMonitorPerModel) {
  const StartRow& row = GetParam();
  AddPrinter(u"Annex", u"LPT2:", kModel);
  const fs::path files[3] = {root() / "one.txt", root() / "two.txt", root() / "three.txt"};
  const auto all_said = [&] { return Said(files[0]) + Said(files[1]) + Said(files[2]); };
  // This process takes the door, as a monitor that is not up yet.
  std::unique_ptr<StandIn> starting;
  if (row.extra == StartRow::kStartingHolder) starting = std::make_unique<StandIn>(model, kModel);
  std::unique_ptr<win::Process> shell;
  const auto start_shell = [&] {
    if (row.script[0]) shell = Shell(row.script, {files[0].string(), files[1].string(), files[2].string()});
  };
  // With a job, the script runs once the engine's monitor is up.
  if (row.extra != StartRow::kJob) start_shell();

  if (starting) {
    // The KillAll of the script asks it to end, and waits until it has let
    // the door go.
    ASSERT_TRUE(shell && starting->Door());
    ASSERT_TRUE(Eventually([&] { return starting->Door()->EndAsked(); }));
    EXPECT_FALSE(starting->Open()) << "a monitor asked to end before it was up never opens";
    // (That KillAll waits for the lock to go, and not for the answer or
    // the connection's end, TheWaitsForTheMonitorAreThirtySeconds pins.)
    starting->End();
  }
  if (row.extra == StartRow::kJob) {
    // A job of another process opens on LPT1: the engine starts the
    // monitor, hidden, which holds none of the job's standard streams.
    std::unique_ptr<win::Process> job;
    ASSERT_TRUE(win::Ok(win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job",
                                            {"prncore_remote_job", "held"}, &job)));
    const fs::path dir = win::RuntimeRoot() / "remote-job";
    ASSERT_TRUE(Eventually([&] { return MonitorPid() != 0 && Monitors() == 1; }, 30000));
    const uint32_t pid = MonitorPid();
    for (int fd = 0; fd < 3; ++fd) {
      std::error_code ec;
      EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec), "/dev/null");
    }
    EXPECT_FALSE(IsWindowVisible(Monitor())) << "started hidden";
    start_shell();
    for (int band = 1; band <= 4; ++band) std::ofstream(dir / ("go-" + std::to_string(band))) << "1\n";
    EXPECT_EQ(Ended(*job), 0);
  }
  if (shell) {
    EXPECT_EQ(Ended(*shell), 0) << all_said();
  }
  const std::string said = all_said();
  for (const std::string& text : row.said) {
    size_t times = 0;
    for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++times;
    EXPECT_EQ(times, size_t(std::count(row.said.begin(), row.said.end(), text))) << "\"" << text << "\" in:\n" << said;
  }
  EXPECT_EQ(Monitors(), row.monitors);
  EXPECT_EQ(Monitor() != nullptr, row.monitors > 0);
}

// The pid the monitor named in "$1" ("process N"), in a script.
#define PID_OF_ONE "$(sed -n 's/.*(process \\([0-9]*\\)).*/\\1/p' \"$1\")"

INSTANTIATE_TEST_SUITE_P(
    Starts, MonitorStart,
    testing::Values(
        // Two starts at once: one is the monitor, the other's request goes
        // to it and is answered.
        StartRow{"two_starts_at_once",
                 "\"$0\" LPT1:,Desk >\"$1\" & \"$0\" LPT2:,Annex >\"$2\" & wait",
                 {kOpen, kHandedOn},
                 1},
        // A monitor killed lets its lock go at once: the next start (whose
        // wait for an answer would pass in 3 s) is the monitor.
        StartRow{"a_killed_monitor_is_replaced_at_once",
                 "\"$0\" LPT1:,Desk >\"$1\" && kill -9 " PID_OF_ONE
                 " && BREVANT_CLOCK_RATE=10 \"$0\" LPT1:,Desk >\"$2\"",
                 {kOpen, kOpen},
                 1},
        // The running monitor's lock file and door removed (by a cleaner of
        // old files, or a person): the next start still hands its request
        // to it, and KillAll (at the test's end) still reaches it.
        StartRow{"a_monitor_whose_files_are_removed_stays_the_one",
                 "\"$0\" LPT1:,Desk >\"$1\" && rm \"$BREVANT_ROOT\"/run/watcher/* && \"$0\" LPT2:,Annex >\"$2\"",
                 {kOpen, kHandedOn},
                 1},
        // A stopped monitor does not answer: the start waits its bound (30 s
        // on its clock, which runs 100 times faster) and says so; the request
        // it gave up is not served later.
        StartRow{"a_stopped_monitor_gives_exit_4",
                 "\"$0\" LPT1:,Desk >\"$1\" && pid=" PID_OF_ONE
                 " && kill -STOP $pid && { BREVANT_CLOCK_RATE=100 \"$0\" LPT2:,Annex,150 2>\"$2\"; echo \"exit $?\" "
                 ">\"$3\"; kill -CONT $pid; }",
                 {kOpen,
                  "watcher: the status monitor for CV Brevant B87 Printer did not answer within 30 s (is it "
                  "stopped?): the request went nowhere; ask again once it answers\n",
                  "exit 4\n"},
                 1},
        // KillAll asks a stopped monitor to end: it says that it did not in
        // time, and the monitor ends once continued.
        StartRow{"a_killall_of_a_stopped_monitor",
                 "\"$0\" LPT1:,Desk >\"$1\" && pid=" PID_OF_ONE
                 " && kill -STOP $pid && { BREVANT_CLOCK_RATE=100 \"$0\" KillAll 2>\"$2\"; echo \"exit $?\" >\"$3\"; "
                 "kill -CONT $pid; i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 400 ]; do sleep 0.05; "
                 "i=$((i+1)); done; }",
                 {kOpen,
                  "watcher: the status monitor for CV Brevant B87 Printer did not end within 30 s: it does not "
                  "answer (is it stopped?)\n",
                  "exit 4\n"},
                 0},
        // A KillAll while a monitor has its lock and is not up yet: it ends
        // before it registers, and KillAll returns once it has.
        StartRow{"a_killall_before_the_monitor_is_up",
                 "\"$0\" KillAll >\"$1\"",
                 {"watcher: the status monitor for CV Brevant B87 Printer has ended\n"},
                 0,
                 StartRow::kStartingHolder},
        // A start after KillAll returned is an ordinary start.
        StartRow{"a_start_after_a_killall_comes_up",
                 "\"$0\" LPT1:,Desk >/dev/null && \"$0\" KillAll >\"$1\" && \"$0\" LPT1:,Desk >\"$2\"",
                 {"watcher: the status monitor for CV Brevant B87 Printer has ended\n", kOpen},
                 1},
        // A start in a pipeline is up while the other side still runs (it
        // gives up after 20 s).
        StartRow{"a_start_in_a_pipeline_comes_up_at_once",
                 "{ i=0; while [ ! -s \"$1\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; "
                 "[ -s \"$1\" ]; echo \"up before the pipeline ended: $?\" >\"$2\"; } | \"$0\" LPT1:,Desk >\"$1\"",
                 {kOpen, "up before the pipeline ended: 0\n"},
                 1},
        // The engine's own hidden start of the monitor for a job.
        StartRow{"the_engines_start_for_a_job", "", {}, 1, StartRow::kJob},
        // A test page handed on to a monitor (one started by hand, its
        // output let go) or asked by the first start: no printer takes it,
        // and the start that asked says where it is kept before it returns.
        StartRow{"a_task_handed_on_says_where_its_page_went",
                 "\"$0\" LPT1:,Desk >\"$1\" && \"$0\" LPT1:,Desk,150 >\"$2\"",
                 {kOpen, kHandedOn, kKeptFirst, kKeptFirstFile},
                 1},
        StartRow{"the_first_starts_task_says_where_its_page_went",
                 "\"$0\" LPT1:,Desk,150 >\"$1\"",
                 {kOpen, kKeptFirst, kKeptFirstFile},
                 1},
        // The same of the engine's hidden monitor, whose output goes nowhere,
        // while its job holds LPT1.
        StartRow{"a_task_handed_to_the_engines_hidden_monitor",
                 "\"$0\" LPT2:,Annex,150 >\"$1\"",
                 {kHandedOn, kKeptSecond, kKeptSecondFile},
                 1,
                 StartRow::kJob}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal for a shell script, as a terminal window is: the script's
// shell runs in a session of its own with the terminal as its controlling
// one and as its standard streams; the test reads what it shows.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) name_ = ::ptsname(master_);
  }
  ~Terminal() {
    if (shell_ > 0 && ::waitpid(shell_, nullptr, WNOHANG) == 0) ::kill(shell_, SIGKILL);
    if (shell_ > 0) ::waitpid(shell_, nullptr, 0);
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  bool ok() const { return !name_.empty(); }
  // Runs `sh -c script` there, with "$0" the program.
  void Run(const std::string& script, const std::string& program) {
    const char* argv[] = {"sh", "-c", script.c_str(), program.c_str(), nullptr};
    const std::string name = name_;
    shell_ = ::fork();
    if (shell_ != 0) return;
    ::setsid();
    const int tty = ::open(name.c_str(), O_RDWR);  // the session's controlling terminal
    if (tty < 0) ::_exit(126);
    for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
    ::execv("/bin/sh", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  // What the terminal showed up to `mark` and the line it ends (a minute at
  // most), without the terminal's carriage returns.
  std::string ReadUntil(const std::string& mark) {
    std::string shown;
    testing_support::Within([&] {
      char chunk[4096];
      pollfd pf{master_, POLLIN, 0};
      if (::poll(&pf, 1, 10) > 0) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        for (ssize_t i = 0; i < n; ++i)
          if (chunk[i] != '\r') shown += chunk[i];
      }
      const size_t at = shown.find(mark);
      return at != std::string::npos && shown.find('\n', at) != std::string::npos;
    });
    return shown;
  }
  // Stops the terminal's output, as Ctrl-S does (a write to it then
  // waits), or lets it go again.
  bool Pause(bool paused) {
    const int tty = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool done = tty >= 0 && ::tcflow(tty, paused ? TCOOFF : TCOON) == 0;
    if (tty >= 0) ::close(tty);
    return done;
  }

 private:
  int master_ = -1;
  std::string name_;
  pid_t shell_ = -1;
};

// Whether a thread of the process sits in a write to its standard output.
bool WritesToItsOutput(uint32_t pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "syscall");
    long number = -1;
    std::string fd;
    if (in >> number >> fd && number == SYS_write && fd == "0x1") return true;
  }
  return false;
}

// Pasted in a terminal, the README's lines say all of a task they asked for
// before the last of them returns: the test page that no printer took is
// said by the start that asked, not later by the monitor that keeps the
// terminal, after the prompt.
TEST_F(MonitorProcess, OnATerminalATaskIsSaidBeforeItsStartReturns) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal.Run("\"$0\" LPT1:,Desk && \"$0\" LPT1:,Desk,150; echo \"the block ended with $?\"",
               (win::DriversDir() / "watcher").string());
  const std::string shown = terminal.ReadUntil("the block ended with ");
  const size_t handed = shown.find(kHandedOn), kept = shown.find(kKeptFirst), end = shown.find("the block ended with 0");
  EXPECT_NE(end, std::string::npos) << shown;
  EXPECT_LT(handed, kept) << shown;
  EXPECT_LT(kept, end) << shown;
  EXPECT_EQ(shown.find(kKeptFirst, kept + 1), std::string::npos) << "said once\n" << shown;
}

// A monitor whose terminal is paused (Ctrl-S) goes on: while it has lines
// to say there that the terminal does not take, it still polls, and
// KillAll, which its message thread answers, ends it at once.
TEST_F(MonitorProcess, APausedTerminalNeverHoldsItsMonitor) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall to see a write wait";
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal.Run("\"$0\" LPT1:,Desk; echo \"the start ended with $?\"", (win::DriversDir() / "watcher").string());
  ASSERT_NE(terminal.ReadUntil("the start ended with ").find("the start ended with 0"), std::string::npos);
  const uint32_t pid = MonitorPid();
  ASSERT_NE(pid, 0u);
  // A job in the queue: the monitor says that it prints.
  spl::HANDLE queue = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Desk", &queue, nullptr), 0);
  spl::DOC_INFO_1W document{u"Letter", nullptr, u"RAW"};
  const uint32_t job = spl::StartDocPrinterW(queue, 1, reinterpret_cast<const uint8_t*>(&document));
  ASSERT_NE(job, 0u);
  uint32_t written = 0;
  ASSERT_NE(spl::WritePrinter(queue, "$", 1, &written), 0);
  const std::string prints = "watcher: Desk on LPT1: job " + std::to_string(job) + " prints: ";
  ASSERT_NE(terminal.ReadUntil(prints).find(prints), std::string::npos);
  // Paused, the terminal takes nothing of the job's end.
  ASSERT_TRUE(terminal.Pause(true));
  ASSERT_NE(spl::EndDocPrinter(queue), 0);
  spl::ClosePrinter(queue);
  EXPECT_TRUE(Eventually([&] { return WritesToItsOutput(pid); }, 60000)) << "the monitor says the job's end";
  EXPECT_EQ(Run("KillAll"), 0);
  EXPECT_TRUE(testing_support::WaitProcessEnd(pid, 20000));
  EXPECT_TRUE(terminal.Pause(false));
}

// A start in the background of a terminal that stops its background jobs
// when they write (`stty tostop`) leaves the terminal's session before it
// writes: it comes up and says so.
TEST_F(MonitorProcess, AStartInTheBackgroundUnderTostopComesUp) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal.Run("set -m; stty tostop; \"$0\" LPT1:,Desk & wait $!; echo \"the start ended with $?\"",
               (win::DriversDir() / "watcher").string());
  const std::string shown = terminal.ReadUntil("the start ended with ");
  EXPECT_NE(shown.find(kOpen), std::string::npos) << shown;
  EXPECT_NE(shown.find("the start ended with 0"), std::string::npos) << shown;
  EXPECT_NE(MonitorPid(), 0u);
}

TEST_F(MonitorProcess, ASecondStartHandsItsRequestToTheRunningMonitor) {
  StandIn first(model, kModel);
  ASSERT_TRUE(first.Open());
  EXPECT_EQ(Run("LPT2:,Desk"), 0);
  // A port of a server keeps its colon; link codes and the preview start.
  EXPECT_EQ(Run("\\\\srv\\queue:,Desk,150"), 0);
  EXPECT_EQ(Run("LPT1:,Desk,-1"), 0);
  EXPECT_EQ(Run("LPT1:,Desk,abc"), 0);  // not a code: a printer "Desk,abc" of no model
  EXPECT_EQ(Run("--no-such-option"), 2);
  const auto requests = first.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, DoorRequest::kHandOn);
  EXPECT_FALSE(requests[0].noArgument);
  EXPECT_EQ(requests[0].code, 168);
  EXPECT_EQ(requests[0].port, u"LPT2");
  EXPECT_EQ(requests[0].printer, u"Desk");
  EXPECT_EQ(requests[1].code, 150);
  EXPECT_EQ(requests[1].port, u"\\\\srv\\queue:");
  EXPECT_EQ(requests[2].code, -1);
  EXPECT_EQ(requests[2].show, SW_SHOWNORMAL) << "the starter's show command";
  EXPECT_EQ(Monitors(), 0) << "no second monitor";
  EXPECT_EQ(Monitor(), nullptr);
}

// A maintenance task the running monitor refuses (its printer prints, or
// runs a task already) is refused where it was asked: on the starter's
// standard error, with exit code 3; one it takes is said to have gone to it,
// and then what its report says (what the task said of its printout), or
// that the monitor ended first. A start while the monitor is still
// starting waits for it.
TEST_F(MonitorProcess, ATaskTheRunningMonitorRefusesIsRefusedWhereItWasAsked) {
  const fs::path out = root() / "out.txt", err = root() / "err.txt";
  const std::string refused = "watcher: the status monitor for CV Brevant B87 Printer runs already and refused task 150: "
                              "the printer \"Desk\" on LPT1 ";
  const DoorReport done{DoorReport::kDone, u"watchtsk: kept as job-2.prn\n", u"watchtsk: a step failed\n"};
  struct Case {
    uint32_t answer;
    bool starting;  // the monitor opens only once the start waits for it
    int code;
    std::string said, complained;
    std::optional<DoorReport> report = DoorReport{DoorReport::kNotRun, u"", u""};
  } cases[] = {
      {0x20117C79, false, 3, "",
       refused + "is busy with a job (the monitor shows \"Test Page Not Printed\"); nothing was started: ask again once it "
           "is done\n"},
      {MonitorMainWindow::kLinkRunning, false, 3, "",
       refused + "runs a maintenance task already; nothing was started: ask again once it is done\n"},
      {0, false, 0, kHandedOn, ""},
      {0x20117C79, true, 3, "",
       refused + "is busy with a job (the monitor shows \"Test Page Not Printed\"); nothing was started: ask again once it "
           "is done\n"},
      {0, true, 0, kHandedOn, ""},
      {0, false, 0, std::string(kHandedOn) + "watchtsk: kept as job-2.prn\n", "watchtsk: a step failed\n", done},
      {0, false, 0, kHandedOn,
       "watcher: the status monitor for CV Brevant B87 Printer ended before task 150 was over: what became of its "
       "printout is not known\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << (c.starting ? " starting" : ""));
    StandIn monitor(model, kModel);
    monitor.answer = c.answer;
    monitor.report = c.report;
    if (!c.starting) {
      ASSERT_TRUE(monitor.Open());
    }
    auto p = Shell("exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"", {"LPT1:,Desk,150", out.string(), err.string()});
    ASSERT_TRUE(p);
    if (c.starting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the start is (most likely) waiting
      EXPECT_TRUE(monitor.Requests().empty());
      ASSERT_TRUE(monitor.Open());
    }
    EXPECT_EQ(Ended(*p), c.code);
    EXPECT_EQ(Said(out), c.said);
    EXPECT_EQ(Said(err), c.complained);
    EXPECT_EQ(monitor.Requests().size(), 1u);
  }
}

// A start that gave up waiting for a monitor that did not answer was told
// that its request went nowhere: the monitor never serves it later.
TEST_F(MonitorProcess, ARequestItsStarterGaveUpIsNotServedLater) {
  StandIn monitor(model, kModel);
  SetStartedClockRate(100);  // the start's 30 s pass in a moment
  EXPECT_EQ(Run("LPT1:,Desk,150"), 4);
  ASSERT_TRUE(monitor.Open());
  EXPECT_EQ(Run("LPT1:,Desk,151"), 0) << "served after the one given up, in turn";
  const auto requests = monitor.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 151);
}

// This process as the holder of a model's lock that listens at its door
// and answers nothing but a KillAll (which a door answers at once): the
// test lets each connection go when it chooses, keeping the lock.
class BareHolder {
 public:
  explicit BareHolder(uint16_t model) {
    EXPECT_EQ(win::RootLock::Take(kMonitorLockKind, MonitorLockName(model), &lock_), win::LockResult::kTaken);
    listener_ = win::ListenLocal(DoorPath(model));
    EXPECT_GE(listener_, 0);
  }
  ~BareHolder() {
    if (listener_ >= 0) ::close(listener_);
  }
  // The next connection at the door, its request read; -1 when `gave_up`
  // comes true first (or after a minute).
  int Next(const std::function<bool()>& gave_up) {
    int fd = -1;
    testing_support::Within([&] {
      pollfd pf{listener_, POLLIN, 0};
      if (listener_ >= 0 && ::poll(&pf, 1, 2) > 0) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      return fd >= 0 || gave_up();
    });
    uint8_t bytes[kDoorRequestSize];
    DoorRequest request;
    if (fd >= 0 && win::ReadAll(fd, bytes, sizeof bytes, win::Deadline::RealTime(20000)) &&
        DecodeDoorRequest(bytes, &request) && request.kind == DoorRequest::kEnd) {
      const auto answer = EncodeDoorAnswer({0, kModel});
      win::SendAll(fd, answer.data(), answer.size());
    }
    return fd;
  }

 private:
  std::unique_ptr<win::RootLock> lock_;
  int listener_ = -1;
};

// A start waits 30 s for the answer of the monitor that holds its model's
// lock, and KillAll 30 s for each monitor to let its lock go, counted on
// the waiting process's clock. At 29.999 s the holder lets the connection
// go unanswered (a KillAll's answered), keeping its lock: each knocks
// again, and KillAll takes neither the answer nor the connection's end for
// the end of the monitor. At 30 s neither knocks again.
TEST_F(MonitorProcess, TheWaitsForTheMonitorAreThirtySeconds) {
  for (const char* argument : {"LPT1:,Desk,150", "KillAll"}) {
    SCOPED_TRACE(argument);
    win::ManualClock clock;
    BareHolder holder(model);
    std::atomic<bool> ended{false};
    StatusMonitorApp app(u"WATCHER.EXE " + win::FromUtf8(argument), SW_SHOWNORMAL);
    std::thread waiter([&] {
      app.StartUp();
      ended = true;
    });
    const auto gave_up = [&] { return ended.load(); };
    const int first = holder.Next(gave_up);
    EXPECT_GE(first, 0) << "it knocked";
    clock.Advance(29999);
    if (first >= 0) ::close(first);
    const int second = holder.Next(gave_up);
    EXPECT_GE(second, 0) << "it gave up before 30 s";
    clock.Advance(1);
    if (second >= 0) ::close(second);
    const int third = holder.Next(gave_up);
    EXPECT_LT(third, 0) << "it waited on past 30 s";
    if (third >= 0) ::close(third);
    testing_support::JoinWithin(waiter, gave_up, "the wait to pass");
    if (app.Arguments().killAll) {
      ASSERT_EQ(app.Ended().size(), 1u);
      EXPECT_FALSE(app.Ended()[0].ended) << "its lock is held";
    } else {
      EXPECT_TRUE(app.NoAnswer());
      EXPECT_FALSE(app.HandedOn());
    }
  }
}

// A start that handed a maintenance task on waits 60 s for its report,
// counted from the monitor's answer on the start's clock; then it says
// that the task still runs. Its starter going ends the wait before that
// (nothing is said then). At 59.999 s the starter goes: the start waited
// still. At 60 s the wait is over, also as the starter goes.
TEST_F(MonitorProcess, AStartWaitsSixtySecondsForTheReportOfATaskItHandedOn) {
  for (const uint64_t waited : {59999u, 60000u}) {
    SCOPED_TRACE(waited);
    win::ManualClock clock;
    StandIn monitor(model, kModel);
    monitor.runs = true;
    ASSERT_TRUE(monitor.Open());
    StatusMonitorApp app(u"WATCHER.EXE LPT1:,Desk,150", SW_SHOWNORMAL);
    EXPECT_FALSE(app.StartUp());
    ASSERT_TRUE(app.HandedOn());
    ASSERT_TRUE(app.TaskReportFollows());
    clock.Advance(waited);
    int starter[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, starter), 0);
    ::close(starter[1]);
    DoorReport report;
    EXPECT_EQ(app.WaitForTaskReport(starter[0], &report),
              waited < 60000 ? ReportWait::kAskerGone : ReportWait::kStillRuns);
    ::close(starter[0]);
  }
}

// A start and KillAll ask no process of another user at the model's door,
// also one that answers there: the test lets another account listen and
// puts its socket in the door's place while this process holds the lock.
// The start refuses it and says so; KillAll does not ask it to end, and
// waits for the lock to go as for a monitor that does not answer.
TEST_F(MonitorProcess, AStartAndKillAllAskNoProcessOfAnotherUserAtTheDoor) {
  const fs::path theirs = root() / "theirs";
  fs::create_directory(theirs);
  if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "the tests do not run as root";
  OpenedToOthers opened;
  opened.Reach(root());
  // What the other user's listener heard on its first connection: 0 the
  // peer went without a word, 1 a request (answered as a monitor does); 2
  // no connection, 3 no listener.
  const auto listen = [&] {
    const int fd = win::ListenLocal(theirs / "door");
    if (fd < 0) return 3;
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 60000) <= 0) return 2;
    const int peer = ::accept(fd, nullptr, nullptr);
    if (peer < 0) return 2;
    uint8_t bytes[kDoorRequestSize];
    if (!win::ReadAll(peer, bytes, sizeof bytes, win::Deadline::RealTime(20000))) return 0;
    const auto answer = EncodeDoorAnswer({0, kModel});
    win::SendAll(peer, answer.data(), answer.size());
    return 1;
  };
  for (const char* argument : {"LPT1:,Desk", "KillAll"}) {
    SCOPED_TRACE(argument);
    std::unique_ptr<win::RootLock> lock;
    ASSERT_EQ(win::RootLock::Take(kMonitorLockKind, MonitorLockName(model), &lock), win::LockResult::kTaken);
    std::optional<int> heard;
    std::string why;
    std::atomic<bool> listened{false};
    std::thread other([&] {
      heard = testing_support::RunAsOtherUser(listen, &why);
      listened = true;
    });
    // Its socket takes the door's place once it listens.
    const bool listening =
        testing_support::Within([&] { return listened || fs::exists(theirs / "door"); }) && !listened;
    if (listening) fs::rename(theirs / "door", DoorPath(model));
    StatusMonitorApp app(u"WATCHER.EXE " + win::FromUtf8(argument), SW_SHOWNORMAL);
    std::atomic<bool> returned{false};
    std::thread start;
    if (listening)
      start = std::thread([&] {
        app.StartUp();
        returned = true;
      });
    testing_support::JoinWithin(other, [&] { return listened.load(); }, "the other user's listener");
    // KillAll returns once the lock has gone.
    lock.reset();
    testing_support::JoinWithin(start, [&] { return returned.load(); }, "the start to return");
    fs::remove(DoorPath(model));
    if (!heard) GTEST_SKIP() << why;
    ASSERT_TRUE(listening) << "the other user's listener did not listen: " << *heard;
    EXPECT_EQ(*heard, 0) << "the other user's process was asked";
    if (app.Arguments().killAll) {
      ASSERT_EQ(app.Ended().size(), 1u);
      EXPECT_TRUE(app.Ended()[0].ended);
    } else {
      EXPECT_TRUE(app.DoorOfOtherUser());
      EXPECT_FALSE(app.HandedOn());
    }
  }
}

// Another account of the machine can neither hold nor block the model's
// monitor, nor reach its door: the lock and the door lie in the private
// root. A start after it still becomes the monitor, and KillAll finds it.
TEST_F(MonitorProcess, AnotherUserCanNeitherHoldNorBlockTheMonitorNorReachItsDoor) {
  const std::string name = MonitorLockName(model);
  const fs::path door = DoorPath(model), lock = win::RootLock::File(kMonitorLockKind, name);
  // What the other user reached: 0 nothing.
  const auto reach = [&] {
    std::unique_ptr<win::RootLock> theirs;
    if (win::RootLock::Take(kMonitorLockKind, name, &theirs) == win::LockResult::kTaken) return 1;
    if (::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666) >= 0) return 2;  // held open, or made
    if (win::ListenLocal(door) >= 0) return 3;                                       // a door of its own
    if (win::ConnectLocal(door) >= 0) return 4;
    return 0;
  };
  std::string why;
  const auto before = testing_support::RunAsOtherUser(reach, &why);
  if (!before) GTEST_SKIP() << why;
  EXPECT_EQ(*before, 0);
  ASSERT_EQ(Run("LPT1:,Desk"), 0);
  EXPECT_NE(MonitorPid(), 0u) << "the start became the monitor";
  EXPECT_EQ(testing_support::RunAsOtherUser(reach, &why), 0) << "with the monitor up " << why;
  const fs::path out = root() / "out.txt";
  auto killer = Shell("exec \"$0\" KillAll >\"$1\"", {out.string()});
  ASSERT_TRUE(killer);
  EXPECT_EQ(Ended(*killer), 0);
  EXPECT_EQ(Said(out), "watcher: the status monitor for CV Brevant B87 Printer has ended\n");
}

// The door hears only this user's processes, also where the root's folders
// would let another account in: the test opens that first wall itself (the
// door's folders searchable by all, its socket writable by all), and
// another user's request and KillAll go unheard.
TEST_F(MonitorProcess, TheDoorHearsNoOtherUserEvenWhereItsFoldersLetThemIn) {
  StandIn monitor(model, kModel);
  ASSERT_TRUE(monitor.Open());
  const fs::path door = DoorPath(model);
  OpenedToOthers opened;
  opened.Reach(door.parent_path());
  opened.Add(door, fs::perms::others_read | fs::perms::others_write);
  // 1: it could not connect (the wall is not open), 2: its request was
  // answered, 3: its KillAll was; 0: unheard.
  const auto knock = [&] {
    for (const auto kind : {DoorRequest::kHandOn, DoorRequest::kEnd}) {
      const int fd = win::ConnectLocal(door);
      if (fd < 0) return 1;
      DoorRequest request;
      request.kind = kind;
      request.code = 150;
      request.port = u"LPT1";
      request.printer = u"Desk";
      const auto bytes = EncodeDoorRequest(request);
      uint8_t got[kDoorAnswerSize];
      const bool answered = win::SendAll(fd, bytes.data(), bytes.size()) &&
                            win::ReadAll(fd, got, sizeof got, win::Deadline::RealTime(20000));
      ::close(fd);
      if (answered) return kind == DoorRequest::kHandOn ? 2 : 3;
    }
    return 0;
  };
  std::string why;
  const auto knocked = testing_support::RunAsOtherUser(knock, &why);
  if (!knocked) GTEST_SKIP() << why;
  EXPECT_EQ(*knocked, 0);
  EXPECT_TRUE(monitor.Requests().empty());
  EXPECT_EQ(monitor.Ends(), 0);
  EXPECT_FALSE(monitor.Door()->EndAsked());
}

// KillAll asks the monitor of every model to end and returns once each has
// let its lock go, saying which ended.
TEST_F(MonitorProcess, KillAllReachesTheMonitorOfEveryModel) {
  auto none = Launch("KillAll");
  EXPECT_EQ(Ended(*none), 0);
  StandIn a(1, u"Model One"), b(3, u"Model Three");
  ASSERT_TRUE(a.Open() && b.Open());
  const fs::path out = root() / "out.txt";
  auto killer = Shell("exec \"$0\" KillAll >\"$1\"", {out.string()});
  ASSERT_TRUE(Eventually([&] { return a.Ends() == 1 && b.Ends() == 1; }));
  a.End();
  b.End();
  EXPECT_EQ(Ended(*killer), 0);
  EXPECT_EQ(Said(out),
            "watcher: the status monitor for Model One has ended\n"
            "watcher: the status monitor for Model Three has ended\n");
}

TEST_F(MonitorProcess, AStarterRunningAsSystemTakesOverFromTheUsersMonitor) {
  ASSERT_EQ(Run("LPT1:,Desk"), 0);
  const uint32_t users = MonitorPid();
  ASSERT_NE(users, 0u);
  EXPECT_EQ(table->Read(table->Find(model)).system, 0u);
  EXPECT_EQ(Run("LPT1:,Desk", {"BREVANT_USERNAME=SYSTEM"}), 0);
  EXPECT_TRUE(testing_support::WaitProcessEnd(users, 20000)) << "the user's monitor ended";
  ASSERT_NE(MonitorPid(), 0u);
  EXPECT_NE(MonitorPid(), users);
  EXPECT_EQ(table->Read(table->Find(model)).system, 1u);
  EXPECT_EQ(Monitors(), 1);
  // A second start as SYSTEM finds a SYSTEM monitor: its request goes to it.
  const uint32_t system = MonitorPid();
  EXPECT_EQ(Run("LPT1:,Desk", {"BREVANT_USERNAME=SYSTEM"}), 0);
  EXPECT_EQ(MonitorPid(), system);
  EndMonitor();
  EXPECT_EQ(table->Count(), 0u);
}

TEST_F(MonitorProcess, DeadSlotsAreClearedAndAChangeOfDevicesRestartsTheMonitor) {
  // Two monitors that ended without freeing their slots.
  {
    MonitorInstanceTable raw([](uint32_t) { return true; });
    raw.Register(0x7FFFF001, 1, false);
    raw.Register(0x7FFFF002, 2, false);
  }
  EXPECT_EQ(table->Count(), 2u);
  ASSERT_EQ(Run("LPT1:,Desk"), 0);
  HWND first = Monitor();
  ASSERT_NE(first, nullptr);
  const uint32_t first_pid = MonitorPid();
  EXPECT_EQ(table->Count(), 1u) << "both dead slots cleared, its own taken";
  EXPECT_EQ(table->Read(0).window, HwndToValue(first));

  SendMessageW(first, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  EXPECT_TRUE(testing_support::WaitProcessEnd(first_pid, 20000));
  HWND second = nullptr;
  ASSERT_TRUE(Eventually([&] {
    second = Monitor();
    return second && second != first && table->Find(model) >= 0;
  })) << "started again without arguments";
  EndMonitor();
  EXPECT_TRUE(Eventually([&] { return table->Count() == 0; }));
}

TEST_F(MonitorProcess, AMonitorEndsWhenItsRootIsRemovedAndMadeAgain) {
  ASSERT_EQ(Run("LPT1:,Desk"), 0);
  const uint32_t pid = MonitorPid();
  ASSERT_NE(pid, 0u);
  // The root's contents go and the folder stays: a root made again that got
  // its inode back looks so. The monitor ends all the same.
  const fs::path kept = root().string() + ".kept";
  fs::create_directory(kept);
  for (const auto& e : fs::directory_iterator(root())) fs::rename(e.path(), kept / e.path().filename());
  const bool ended = testing_support::WaitProcessEnd(pid, 20000);
  // What was written meanwhile gives way to the root as it was.
  for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(kept)) fs::rename(e.path(), root() / e.path().filename());
  fs::remove(kept);
  EXPECT_TRUE(ended);
}

// Started by hand, a start returns once its monitor is up, saying what it
// shows and how it ends (windows here are headless); the monitor runs on
// in the background, holding none of the terminal's streams. A second start
// says where its request went, and KillAll that the monitor ended.
TEST_F(MonitorProcess, AMonitorStartedByHandSaysWhatItShowsAndHowItEnds) {
  AddPrinter(u"Annex", u"LPT2:", kModel);
  const fs::path first = root() / "first.txt", second = root() / "second.txt", third = root() / "third.txt";
  const auto start = [this](const std::string& argument, const fs::path& out) {
    return Shell("exec \"$0\" \"$1\" >\"$2\"", {argument, out.string()});
  };
  auto monitor = start("LPT2:,Annex", first);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(Ended(*monitor), 0);
  const uint32_t pid = MonitorPid();
  ASSERT_NE(pid, 0u);
  EXPECT_EQ(Said(first),
            "watcher: the status monitor for CV Brevant B87 Printer is open, showing Annex on LPT2; its printers: "
            "Desk on LPT1, Annex on LPT2\n"
            "watcher: windows here are headless: nothing shows on a screen; it runs on in the background (process " +
                std::to_string(pid) + ") until \"watcher KillAll\" ends it\n");
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", ec), "/dev/null");

  auto again = start("LPT1:,Desk", second);
  ASSERT_TRUE(again);
  EXPECT_EQ(Ended(*again), 0);
  EXPECT_EQ(Said(second), kHandedOn);
  auto killer = start("KillAll", third);
  EXPECT_EQ(Ended(*killer), 0);
  EXPECT_EQ(Said(third), "watcher: the status monitor for CV Brevant B87 Printer has ended\n");
  // Freed before KillAll returned: a start now is the monitor at once.
  EXPECT_EQ(win::RootLock::Held(kMonitorLockKind, MonitorLockName(model)), 0);
  win::LockResult taken = win::LockResult::kFailed;
  EXPECT_TRUE(MonitorDoor::Take(model, kModel, &taken, nullptr)) << "its lock went before KillAll returned";
  EXPECT_TRUE(testing_support::WaitProcessEnd(pid, 20000));
}

TEST_F(MonitorProcess, AMonitorOfAnUnknownModelOrWithoutPrintersEndsAtOnce) {
  AddPrinter(u"Other", u"LPT3:", u"Unknown Model");
  EXPECT_EQ(Run("LPT3:,Other"), 0);
  EXPECT_EQ(Run("MODEL?,CV Brevant C12 Printer"), 0) << "a known model with no printer";
  EXPECT_EQ(table->Count(), 0u);
}

// The print engine's start of the monitor for a preview, as the playback
// driver makes it (detached, hidden, "port,printer,-1"): it waits for the
// start to go idle, which the monitor marks once it is up, its window
// registered, although the start itself has ended by then. A start that
// hands its request to the monitor running never goes idle.
TEST_F(MonitorProcess, APreviewStartIsIdleOnceItsMonitorIsUp) {
  const auto start = [] {
    pid_t pid = 0;
    EXPECT_EQ(win::StartDetached(win::DriversDir() / "watcher", {"WATCHER.EXE", "LPT1,Desk,-1"}, ui::SW_HIDE, &pid),
              win::Status::Ok);
    return static_cast<uint32_t>(pid);
  };
  ASSERT_TRUE(win::WaitForInputIdle(start(), 60000)) << "the monitor is up within a minute";
  EXPECT_NE(FindWindowW(MonitorMainWindow::kClassName, nullptr), nullptr) << "its window, there when idle";
  EXPECT_EQ(Monitors(), 1);
  EXPECT_FALSE(win::WaitForInputIdle(start(), 60000)) << "a start that handed its request on ends, never idle";
  EXPECT_EQ(Monitors(), 1) << "no second monitor";
}

}  // namespace
