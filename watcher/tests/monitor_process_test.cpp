// The status monitor as the program it is: real processes in a test root.
// This process plays the running monitor of a model where that is enough
// (its own window in the instance table), so that a second start can be
// watched handing over its request.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "comsvc/cs_module.h"
#include "monitor/monitor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/process_start.h"
#include "platform/win/text.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/main_window.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

using namespace ui;
using watchertest::kModel;

std::vector<MSG>& Received() {
  static std::vector<MSG> received;
  return received;
}

// What the stand-in answers a link request: 0 taken, else refused.
LRESULT& LinkAnswer() {
  static LRESULT answer = 0;
  return answer;
}

LRESULT StandInProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_USER) {
    MSG seen;
    seen.hwnd = w, seen.message = m, seen.wParam = wp, seen.lParam = lp;
    Received().push_back(seen);
  }
  if (m == MonitorMainWindow::kWmLink) return LinkAnswer();
  return DefWindowProcW(w, m, wp, lp);
}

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
    Received().clear();
    LinkAnswer() = 0;
    WNDCLASSW wc;
    wc.lpfnWndProc = StandInProc;
    wc.lpszClassName = u"StandInMonitor";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    for (HWND w : windows) DestroyWindow(w);
    table.reset();
    WatcherTest::TearDown();
  }
  // A window of this process registered as the monitor of a model.
  HWND StandIn(uint16_t for_model, bool system = false) {
    HWND w = CreateWindowExW(0, u"StandInMonitor", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    windows.push_back(w);
    EXPECT_GE(table->Register(HwndToValue(w), for_model, system), 0);
    return w;
  }
  // Starts the program; `env` entries go before it through env(1).
  std::unique_ptr<win::Process> Launch(const std::string& argument, const std::vector<std::string>& env = {}) {
    const auto program = win::DriversDir() / "watcher";
    std::vector<std::string> argv;
    std::filesystem::path run = program;
    if (!env.empty()) {
      run = "/usr/bin/env";
      argv = {"env"};
      argv.insert(argv.end(), env.begin(), env.end());
      argv.push_back(program.string());
    } else {
      argv.push_back("watcher");
    }
    if (!argument.empty()) argv.push_back(argument);
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start(run, argv, &p), win::Status::Ok);
    return p;
  }
  // Runs a shell script with "$0" the program and "$1"... the words given,
  // its lines back to back as a shell runs a pasted block (a program started
  // in the background may still be starting when the next line runs).
  std::unique_ptr<win::Process> Shell(const std::string& script, const std::vector<std::string>& words) {
    std::vector<std::string> argv{"sh", "-c", script, (win::DriversDir() / "watcher").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start("/bin/sh", argv, &p), win::Status::Ok);
    return p;
  }
  // What a program wrote into a file that stands for its terminal.
  static std::string Said(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs it to its end, answering what it sends meanwhile.
  int Run(const std::string& argument, const std::vector<std::string>& env = {}) {
    auto p = Launch(argument, env);
    if (!p) return -1;
    for (int i = 0; i < 20000; ++i) {
      Pump();
      if (auto code = p->Wait(5)) return *code;
    }
    p->Kill();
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
  std::vector<UINT> Messages(HWND w) {
    std::vector<UINT> out;
    for (const MSG& m : Received())
      if (m.hwnd == w) out.push_back(m.message);
    return out;
  }
  // Ends a real monitor as the window menu's Close would.
  void EndMonitor(HWND w) {
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(w); }));
  }

  uint16_t model = 0;
  std::unique_ptr<MonitorInstanceTable> table;
  std::vector<HWND> windows;
};

TEST_F(MonitorProcess, ASecondStartHandsItsRequestToTheRunningMonitor) {
  HWND first = StandIn(model);
  const int slot = table->Find(model);
  EXPECT_EQ(Run("LPT2:,Desk"), 0);
  Pump();
  ASSERT_EQ(Messages(first), std::vector<UINT>{WM_USER + 34});
  EXPECT_EQ(Received().back().wParam, 0u);
  MonitorInstanceTable::Slot s = table->Read(slot);
  EXPECT_EQ(s.window, HwndToValue(first));
  EXPECT_EQ(s.port, u"LPT2");
  EXPECT_EQ(s.printer, u"Desk");
  EXPECT_EQ(s.pending, 0u);
  EXPECT_EQ(table->Count(), 1u) << "no second monitor";

  // A port of a server keeps its colon; link codes and the preview start.
  Received().clear();
  EXPECT_EQ(Run("\\\\srv\\queue:,Desk,150"), 0);
  EXPECT_EQ(Run("LPT1:,Desk,-1"), 0);
  EXPECT_EQ(Run("LPT1:,Desk,abc"), 0);  // not a code: a printer "Desk,abc" of no model
  Pump();
  ASSERT_EQ(Messages(first), (std::vector<UINT>{WM_USER + 33, WM_USER + 8}));
  EXPECT_EQ(Received()[0].wParam, 150u);
  EXPECT_EQ(Received()[1].wParam, 1u) << "the starter's show command";
  EXPECT_EQ(table->Read(slot).port, u"LPT1");
  EXPECT_EQ(Run("--no-such-option"), 2);
}

// A maintenance task the running monitor refuses (its printer prints, or
// runs a task already) is refused where it was asked: on the starter's
// standard error, with exit code 3; one it takes is said to have gone to it.
TEST_F(MonitorProcess, ATaskTheRunningMonitorRefusesIsRefusedWhereItWasAsked) {
  StandIn(model);
  const std::filesystem::path out = root() / "out.txt", err = root() / "err.txt";
  const std::string refused = "watcher: the status monitor for CV Brevant B87 Printer runs already and refused task 150: "
                              "the printer \"Desk\" on LPT1 ";
  struct Case {
    LRESULT answer;
    int code;
    std::string said, complained;
  } cases[] = {
      {0x20117C79, 3, "",
       refused +
           "is busy with a job (the monitor shows \"Test Page Not Printed\"); nothing was started: ask again once it "
           "is done\n"},
      {MonitorMainWindow::kLinkRunning, 3, "",
       refused + "runs a maintenance task already; nothing was started: ask again once it is done\n"},
      {0, 0, "watcher: the status monitor for CV Brevant B87 Printer runs already: the request went to it\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    LinkAnswer() = c.answer;
    auto p = Shell("exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"", {"LPT1:,Desk,150", out.string(), err.string()});
    ASSERT_TRUE(p);
    std::optional<int> ended;
    EXPECT_TRUE(Eventually([&] { return (ended = p->Wait(0)).has_value(); }));
    EXPECT_EQ(ended.value_or(-1), c.code);
    EXPECT_EQ(Said(out), c.said);
    EXPECT_EQ(Said(err), c.complained);
  }
}

TEST_F(MonitorProcess, KillAllReachesTheMonitorOfEveryModel) {
  HWND a = StandIn(1), b = StandIn(3);
  EXPECT_EQ(Run("KillAll"), 0);
  Pump();
  EXPECT_EQ(Messages(a), std::vector<UINT>{WM_USER + 9});
  EXPECT_EQ(Messages(b), std::vector<UINT>{WM_USER + 9});
}

// A pasted "watcher ... &" and "watcher KillAll" on the next line: the
// KillAll ends that monitor whether it is up by then, still starting, or
// has not even begun its program (a start slow to begin, by a second),
// and none is left; a monitor started after the KillAll comes up.
TEST_F(MonitorProcess, AKillAllRightAfterAStartEndsThatMonitorUpOrNot) {
  const char* slow_to_begin[] = {"0", "0", "0", "0", "1"};
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    const std::filesystem::path out = root() / ("monitor-" + std::to_string(run) + ".txt");
    auto shell = Shell("(sleep \"$2\"; exec \"$0\" LPT1:,Desk >\"$1\") & \"$0\" KillAll; wait $!",
                       {out.string(), slow_to_begin[run]});
    ASSERT_TRUE(shell);
    std::optional<int> ended;
    ASSERT_TRUE(Eventually([&] { return (ended = shell->Wait(0)).has_value(); })) << Said(out);
    EXPECT_EQ(*ended, 0) << "the monitor's exit code";
    const std::string said = Said(out);
    EXPECT_TRUE(said == "watcher: \"watcher KillAll\" ended the status monitor for CV Brevant B87 Printer before it "
                        "was up\n" ||
                said.find("is open") != std::string::npos)
        << said;
    EXPECT_EQ(FindWindowW(MonitorMainWindow::kClassName, nullptr), nullptr);
    MonitorInstanceTable now([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
    EXPECT_EQ(now.Count(), 0u);
  }
  auto after = Launch("LPT1:,Desk");
  HWND w = nullptr;
  ASSERT_TRUE(Eventually([&] { return (w = FindWindowW(MonitorMainWindow::kClassName, nullptr)) != nullptr; }));
  EndMonitor(w);
  EXPECT_EQ(after->Wait(20000), 0);
}

// A pasted "watcher PRINTER &" and a second start on the next line: the
// first start is the monitor, whichever reaches the table first (also one
// slow to begin its program, by a second), and the second hands its request
// to it.
TEST_F(MonitorProcess, ASecondStartRightAfterTheFirstHandsItsRequestToIt) {
  const char* slow_to_begin[] = {"0", "0", "1"};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::filesystem::path first = root() / ("first-" + std::to_string(run) + ".txt"),
                                second = root() / ("second-" + std::to_string(run) + ".txt");
    auto shell = Shell("(sleep \"$3\"; exec \"$0\" LPT1:,Desk >\"$1\") & \"$0\" \"model?,CV Brevant B87 Printer\" "
                       ">\"$2\"; wait $!",
                       {first.string(), second.string(), slow_to_begin[run]});
    ASSERT_TRUE(shell);
    ASSERT_TRUE(Eventually([&] { return Said(first).find("ends it\n") != std::string::npos && !Said(second).empty(); }))
        << Said(first) << Said(second);
    EXPECT_EQ(Said(second),
              "watcher: the status monitor for CV Brevant B87 Printer runs already: the request went to it\n");
    MonitorInstanceTable now([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
    EXPECT_EQ(now.Count(), 1u);
    EndMonitor(FindWindowW(MonitorMainWindow::kClassName, nullptr));
    EXPECT_EQ(shell->Wait(20000), 0);
  }
}

// A subshell started in the background on the line before looks like a
// start not yet begun for as long as it runs: the start waits for it only a
// while (on the fast clock here), then is the monitor itself.
TEST_F(MonitorProcess, AStartAfterASubshellThatRunsOnComesUp) {
  SetStartedClockRate(100);
  const std::filesystem::path out = root() / "out.txt";
  auto shell = Shell("(trap exit TERM; while :; do sleep 0.1; done) & \"$0\" LPT1:,Desk >\"$1\"; kill $!",
                     {out.string()});
  ASSERT_TRUE(shell);
  HWND w = nullptr;
  ASSERT_TRUE(Eventually([&] { return (w = FindWindowW(MonitorMainWindow::kClassName, nullptr)) != nullptr; }))
      << Said(out);
  EXPECT_TRUE(Eventually([&] { return Said(out).find("is open") != std::string::npos; })) << Said(out);
  EndMonitor(w);
  EXPECT_EQ(shell->Wait(20000), 0);
}

// While this process plays a monitor that is still starting (it holds the
// model's claim), a second start waits for it and, once it is up, hands its
// task to it: served or refused where it was asked, never lost. A monitor
// that never comes up is waited for 60 s, and said so.
TEST_F(MonitorProcess, AStartWhileAnotherStartsWaitsForItAndHandsItsTaskOn) {
  const win::ProcessStart own = win::StartOfProcess(win::CurrentProcessId()).value();
  const std::filesystem::path out = root() / "out.txt", err = root() / "err.txt";
  const auto second = [&](const std::string& argument) {
    return Shell("exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"", {argument, out.string(), err.string()});
  };
  struct Case {
    LRESULT answer;
    int code;
    std::string said, complained;
  } cases[] = {
      {0, 0, "watcher: the status monitor for CV Brevant B87 Printer runs already: the request went to it\n", ""},
      {0x20117C79, 3, "",
       "watcher: the status monitor for CV Brevant B87 Printer runs already and refused task 150: the printer "
       "\"Desk\" on LPT1 is busy with a job (the monitor shows \"Test Page Not Printed\"); nothing was started: ask "
       "again once it is done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    LinkAnswer() = c.answer;
    Received().clear();
    int slot = -1;
    ASSERT_EQ(table->StartAs(model, own, true, &slot), MonitorInstanceTable::Start::kClaimed);
    auto p = second("LPT1:,Desk,150");
    ASSERT_TRUE(p);
    // Up: registered, its own request posted, the claim given up.
    HWND w = CreateWindowExW(0, u"StandInMonitor", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    windows.push_back(w);
    slot = table->Register(HwndToValue(w), model, false, &own);
    ASSERT_GE(slot, 0);
    table->EndClaim(model, own);
    std::optional<int> ended;
    EXPECT_TRUE(Eventually([&] { return (ended = p->Wait(0)).has_value(); }));
    EXPECT_EQ(ended.value_or(-1), c.code);
    EXPECT_EQ(Said(out), c.said);
    EXPECT_EQ(Said(err), c.complained);
    EXPECT_EQ(Messages(w), std::vector<UINT>{WM_USER + 33});
    EXPECT_EQ(table->Count(), 1u) << "no second monitor";
    table->Free(slot);
  }

  SetStartedClockRate(100);
  int slot = -1;
  ASSERT_EQ(table->StartAs(model, own, true, &slot), MonitorInstanceTable::Start::kClaimed);
  auto p = second("LPT1:,Desk");
  std::optional<int> ended;
  EXPECT_TRUE(Eventually([&] { return (ended = p->Wait(0)).has_value(); }));
  EXPECT_EQ(ended.value_or(-1), 4);
  EXPECT_EQ(Said(out), "");
  EXPECT_EQ(Said(err), "watcher: the status monitor for CV Brevant B87 Printer is still starting after 60 s: the "
                       "request went nowhere; ask again once it is up\n");
  EXPECT_EQ(table->Count(), 0u);
}

TEST_F(MonitorProcess, AStarterRunningAsSystemTakesOverFromTheUsersMonitor) {
  HWND users = StandIn(model, false);
  auto p = Launch("LPT1:,Desk", {"BREVANT_USERNAME=SYSTEM"});
  ASSERT_TRUE(p);
  ASSERT_TRUE(Eventually([&] { return !Messages(users).empty(); }));
  EXPECT_EQ(Messages(users), std::vector<UINT>{WM_USER + 9});
  HWND system_monitor = nullptr;
  ASSERT_TRUE(Eventually([&] {
    const int slot = table->Find(model);
    system_monitor = slot >= 0 ? HwndFromValue(table->Read(slot).window) : nullptr;
    return system_monitor && system_monitor != users;
  }));
  EXPECT_EQ(table->Read(table->Find(model)).system, 1u);
  EXPECT_EQ(table->Count(), 1u);
  EndMonitor(system_monitor);
  EXPECT_EQ(p->Wait(20000), 0);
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
  auto p = Launch("LPT1:,Desk");
  ASSERT_TRUE(p);
  HWND first = nullptr;
  ASSERT_TRUE(Eventually([&] {
    first = FindWindowW(MonitorMainWindow::kClassName, nullptr);
    return first && table->Find(model) >= 0;
  }));
  EXPECT_EQ(table->Count(), 1u) << "both dead slots cleared, its own taken";
  EXPECT_EQ(table->Read(0).window, HwndToValue(first));

  SendMessageW(first, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  EXPECT_EQ(p->Wait(20000), 0);
  HWND second = nullptr;
  ASSERT_TRUE(Eventually([&] {
    second = FindWindowW(MonitorMainWindow::kClassName, nullptr);
    return second && second != first && table->Find(model) >= 0;
  })) << "started again without arguments";
  EndMonitor(second);
  EXPECT_TRUE(Eventually([&] { return table->Count() == 0; }));
}

TEST_F(MonitorProcess, AMonitorEndsWhenItsRootIsRemovedAndMadeAgain) {
  auto p = Launch("LPT1:,Desk");
  ASSERT_TRUE(p);
  ASSERT_TRUE(Eventually([&] { return FindWindowW(MonitorMainWindow::kClassName, nullptr) != nullptr; }));
  // The root's contents go and the folder stays: a root made again that got
  // its inode back looks so. The monitor ends all the same.
  const std::filesystem::path kept = root().string() + ".kept";
  std::filesystem::create_directory(kept);
  for (const auto& e : std::filesystem::directory_iterator(root())) std::filesystem::rename(e.path(), kept / e.path().filename());
  const auto code = p->Wait(20000);
  // What was written meanwhile gives way to the root as it was.
  for (const auto& e : std::filesystem::directory_iterator(root())) std::filesystem::remove_all(e.path());
  for (const auto& e : std::filesystem::directory_iterator(kept)) std::filesystem::rename(e.path(), root() / e.path().filename());
  std::filesystem::remove(kept);
  EXPECT_EQ(code, 0);
  p->Kill();  // none outlives a failed test
}

// Started as the engine and the driver start it, a monitor keeps none of
// its starter's standard streams: a `$(prnadmin play ...)` returns when
// the job ends, not when the monitor does.
TEST_F(MonitorProcess, AMonitorStartedByTheSystemHoldsNoneOfItsStartersStreams) {
  uint32_t pid = 0;
  ASSERT_EQ(CSCreateProcess({u"WATCHER.EXE", u"LPT1:,Desk"}, SW_HIDE, 0, &pid), 0);
  std::vector<std::string> streams;
  for (int fd = 0; fd < 3; ++fd) {
    std::error_code ec;
    streams.push_back(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec)
                          .string());
  }
  EXPECT_EQ(streams, (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
  HWND w = nullptr;
  ASSERT_TRUE(Eventually([&] { return (w = FindWindowW(MonitorMainWindow::kClassName, nullptr)) != nullptr; }));
  EndMonitor(w);
  EXPECT_TRUE(Eventually([&] { return !win::ProcessAlive(pid); }));
}

// Started by hand, a monitor says on its terminal what it shows and how it
// ends (windows here are headless), and a second start says where its
// request went.
TEST_F(MonitorProcess, AMonitorStartedByHandSaysWhatItShowsAndHowItEnds) {
  // The monitors run their clock ten times faster than real time: the first
  // one's start and end, which wait on it, pass that much sooner.
  SetStartedClockRate(10);
  AddPrinter(u"Annex", u"LPT2:", kModel);
  const auto said = Said;
  // Its standard output a file, as a terminal or a pipe takes it.
  const auto start = [this](const std::string& argument, const std::filesystem::path& out) {
    return Shell("exec \"$0\" \"$1\" >\"$2\"", {argument, out.string()});
  };
  const std::filesystem::path first = root() / "first.txt", second = root() / "second.txt";
  auto monitor = start("LPT2:,Annex", first);
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(Eventually([&] { return said(first).find("ends it\n") != std::string::npos; })) << said(first);
  EXPECT_EQ(said(first),
            "watcher: the status monitor for CV Brevant B87 Printer is open, showing Annex on LPT2; its printers: "
            "Desk on LPT1, Annex on LPT2\n"
            "watcher: windows here are headless: nothing shows on a screen; \"watcher KillAll\" or Ctrl-C ends it\n");

  auto again = start("LPT1:,Desk", second);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Wait(20000), 0);
  EXPECT_EQ(said(second), "watcher: the status monitor for CV Brevant B87 Printer runs already: the request went to it\n");
  EndMonitor(FindWindowW(MonitorMainWindow::kClassName, nullptr));
  EXPECT_EQ(monitor->Wait(20000), 0);
}

TEST_F(MonitorProcess, AMonitorOfAnUnknownModelOrWithoutPrintersEndsAtOnce) {
  AddPrinter(u"Other", u"LPT3:", u"Unknown Model");
  EXPECT_EQ(Run("LPT3:,Other"), 0);
  EXPECT_EQ(Run("MODEL?,CV Brevant C12 Printer"), 0) << "a known model with no printer";
  EXPECT_EQ(table->Count(), 0u);
}

}  // namespace
