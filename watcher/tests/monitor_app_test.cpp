// The status monitor program inside the test process, on a manual clock:
// its start, main window, ticks, notification icon, dropped files and the
// requests of other processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/vp.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/menu.h"
#include "platform/ui/shell.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/testing/bounded_join.h"
#include "platform/win/process.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"
#include "platform/win/shell_assoc.h"
#include "platform/win/text.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/status_preview.h"
#include "watcher/lib/vp_link.h"
#include "watcher/printers/installed_printers.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

using namespace ui;
using watchertest::kModel;
using watchertest::MonitorAppTest;

uint16_t Setting(const char16_t* key) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", kCISMain);
  return store.RetrieveWord(key);
}

std::u16string CurPrinter() {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", kCISMain);
  char16_t text[260] = {};
  store.RetrieveStr(u"curprinter", text, 260);
  return text;
}

RECT WindowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// What the current status dialog is sent and posted, seen in front of its
// own procedure.
struct DialogSpy {
  static std::vector<std::pair<UINT, WPARAM>>& Seen() {
    static std::vector<std::pair<UINT, WPARAM>> seen;
    return seen;
  }
  static WNDPROC& Previous() {
    static WNDPROC previous = nullptr;
    return previous;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) Seen().emplace_back(m, wp);
    return CallWindowProcW(Previous(), w, m, wp, lp);
  }
  static void Attach(HWND dialog) {
    Seen().clear();
    Previous() = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
  }
  static bool Got(WPARAM command) {
    for (const auto& s : Seen())
      if (LOWORD(s.second) == command) return true;
    return false;
  }
};

void Snapshot(HWND w, const char* name) {
  UpdateWindow(w);
  const auto png = testing_support::TestBinDir() / "snapshots" / (std::string("watcher_main_") + name + ".png");
  std::filesystem::create_directories(png.parent_path());
  EXPECT_EQ(SnapshotWindow(w, png), win::Status::Ok);
}

TEST_F(MonitorAppTest, StartRegistersShowsThePrinterAndSizesTheWindow) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  const uint16_t model = Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0);
  MonitorInstanceTable table([](uint32_t) { return true; });
  EXPECT_EQ(table.Read(table.Find(model)).window, HwndToValue(Main()));
  EXPECT_EQ(FindWindowW(u"WATCHER_WndClass", nullptr), Main());
  EXPECT_TRUE(State().registered);
  EXPECT_EQ(CurPrinter(), u"Desk,LPT1");
  EXPECT_EQ(ReadStatusDialogHandle(u"Desk", u"LPT1"), HwndToValue(State().CurrentDialog()));
  EXPECT_TRUE(IsWindowVisible(Main()));
  // The printer request (no code) reached the window itself.
  EXPECT_EQ(Current().pagesSent, 0u);

  // The window menu: no size or maximise, About and the print assistant.
  HMENU sys = GetSystemMenu(Main(), FALSE);
  EXPECT_EQ(GetMenuState(sys, SC_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(sys, 1302, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(sys, 1304, MF_BYCOMMAND), 0xFFFFFFFFu);

  // Narrow without the preview, as wide as the dialog with it.
  HWND dialog = State().CurrentDialog();
  const RECT d = WindowRect(dialog), edge = WindowRect(GetDlgItem(dialog, 955));
  const int borders = 2 * GetSystemMetrics(SM_CXDLGFRAME);
  int height = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME) + (d.bottom - d.top);
  if (GetMenu(Main())) height += GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYDLGFRAME);
  RECT r = WindowRect(Main());
  EXPECT_EQ(r.right - r.left, edge.left - d.left + borders);
  EXPECT_EQ(r.bottom - r.top, height);
  // Idle: nothing to cancel, and the focus is not on it.
  HWND cancel = GetDlgItem(dialog, 919);
  EXPECT_FALSE(IsWindowEnabled(cancel));
  EXPECT_NE(GetFocus(), cancel);
  Snapshot(Main(), "idle");
  // A job's device mode brings the preview (the model has it): its redraw
  // widens the window, and narrows it again once the preview is gone.
  ASSERT_TRUE(State().previewEnabled);
  Current().devModeAvailable = 1;
  Current().previewRedraw = 1;
  RedrawPreview(Current());
  r = WindowRect(Main());
  EXPECT_EQ(r.right - r.left, d.right - d.left + borders);
  EXPECT_EQ(r.left, 100) << "resized only, not moved";
  Current().devModeAvailable = 0;
  Current().previewRedraw = 1;
  RedrawPreview(Current());
  r = WindowRect(Main());
  EXPECT_EQ(r.right - r.left, edge.left - d.left + borders);

  // Printing: the job line and the busy icons.
  Current().devState.jobOpen = 1;
  Current().activity = 1;
  CopyBounded(Current().documentName, u"Quarterly report.doc");
  Ticks(1);
  EXPECT_TRUE(IsWindowEnabled(cancel));
  Snapshot(Main(), "printing");
}

// A printer on a parallel port opens its network link when it takes its
// port: its caller text waits for a session that only a listener or a job
// notice starts, so no agent runs for it.
TEST_F(MonitorAppTest, AParallelPrintersLinkWaitsForTheNetwork) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_NE(State().remote, nullptr);
  EXPECT_EQ(Current().networkSession, 1u);
  EXPECT_FALSE(State().remote->On());
  EXPECT_EQ(State().remote->WaitingCount(), 1u);
  EXPECT_EQ(FindWindowW(u"VGL:Daemon", nullptr), nullptr) << "no agent was started";
}

TEST_F(MonitorAppTest, TheTrayIconShowsIdleAndAnimatesWhileBusy) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_NE(State().tray, nullptr);
  auto icons = test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, kModel);
  for (size_t chars : {63u, 64u}) {
    State().tray->SetTip(std::u16string(chars, u'x'));
    EXPECT_EQ(test::NotifyIcons()[0].tip, std::u16string(63, u'x')) << "a tip holds 63 characters";
  }
  EXPECT_EQ(icons[0].callback, WM_USER + 29);
  EXPECT_EQ(State().tray->ShownIcon(), 128);
  Current().activity = 1;
  std::vector<uint16_t> shown;
  for (int i = 0; i < 5; ++i) {
    Ticks(1);
    shown.push_back(State().tray->ShownIcon());
  }
  EXPECT_EQ(shown, (std::vector<uint16_t>{130, 131, 132, 133, 130}));
  const auto png = testing_support::TestBinDir() / "snapshots" / "watcher_tray_busy.png";
  EXPECT_EQ(test::SnapshotNotifyArea(png), win::Status::Ok);
  Current().activity = 0;
  Ticks(1);
  EXPECT_EQ(State().tray->ShownIcon(), 128);

  // The right button's pop-up menu: Exit is offered only when every
  // printer may close; its "Show" brings the window back.
  ShowWindow(Main(), SW_HIDE);
  test::ChoosePopupCommand(1303);
  ASSERT_TRUE(test::ClickNotifyIcon(Main(), State().tray->Id(), WM_RBUTTONDOWN));
  Pump();
  EXPECT_TRUE(IsWindowVisible(Main()));
  EXPECT_FALSE(IsIconic(Main()));
  HMENU menu = app->Window()->TrayMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  EXPECT_EQ(GetMenuItemID(menu, 5), 1305u);
  EXPECT_EQ(GetMenuState(menu, 1305, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(test::SnapshotPopupMenu(menu, testing_support::TestBinDir() / "snapshots" / "watcher_tray_menu.png"),
            win::Status::Ok);
  // A job printing on a two-way port: Exit is greyed.
  Current().portType = kPortParallel;
  Current().bidiEnabled = 1;
  Current().devState.jobOpen = 1;
  test::ChoosePopupCommand(0);
  ASSERT_TRUE(test::ClickNotifyIcon(Main(), State().tray->Id(), WM_RBUTTONDOWN));
  Pump();
  EXPECT_NE(GetMenuState(menu, 1305, MF_BYCOMMAND) & MF_GRAYED, 0u);
  Current().devState.jobOpen = 0;
}

TEST_F(MonitorAppTest, MinimisedTheWindowHidesAndTheProgramEndsThirtySecondsLater) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  SendMessageW(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(Main()));
  EXPECT_EQ(Setting(u"iswindowed"), 0u);
  const HWND main = Main();
  Ticks(59);
  EXPECT_TRUE(IsWindow(main));
  Ticks(1);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(quit);
  MonitorInstanceTable table([](uint32_t) { return true; });
  EXPECT_EQ(table.Count(), 0u) << "the slot was freed";
}

// A port that is a path of this platform is a file, not a network port
// (whose monitor never goes idle): hidden, the monitor ends 30 s later.
TEST_F(MonitorAppTest, AMonitorOfAPrinterOnANativePathEnds) {
  AddPrinter(u"Native", u"/tmp/native-out.prn", kModel);
  ASSERT_TRUE(Start(u"/tmp/native-out.prn,Native", SW_HIDE));
  EXPECT_NE(Current().portType, kPortNetwork);
  Ticks(90);
  EXPECT_TRUE(quit);
}

// Ports the spooler takes that name no parallel port or file (network
// ports by their names) and a printer connection's name: hidden and idle,
// the monitor ends 30 s later, as on any other port, when no network
// agent can be had (nothing can come from a print server then). Each start
// adds one printer, so the later monitors watch all the printers before it
// too.
TEST_F(MonitorAppTest, AMonitorOfANetworkPortOrAConnectionEnds) {
  std::filesystem::remove(win::DriversDir() / "lanagent");
  const struct {
    const char16_t* printer;
    const char16_t* port;
  } kCases[] = {
      {u"Office 1", u"NUL"},
      {u"Office 2", u"..\\..\\..\\rel.prn"},
      {u"Office 3", u"\\\\srv\\share\\unc.prn"},
      {u"Office 4", u"\\\\.\\pipe\\..\\..\\..\\x"},
      {u"\\\\server\\share", u"LPT1:"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(win::ToUtf8(k.printer) + " on " + win::ToUtf8(k.port));
    app.reset();
    quit = false;
    AddPrinter(k.printer, k.port, kModel);
    ASSERT_TRUE(Start(std::u16string(k.port) + u"," + k.printer, SW_HIDE));
    Ticks(90);
    EXPECT_TRUE(quit);
  }
}

// A fault the printer reported during a job, and then the job ended with
// no word from the printer (it went away, or the job's process died): no
// trap will ever clear the error, and once the printer reports nothing the
// error goes and the hidden monitor ends 30 s later.
// Started hidden as the engine starts it when a job opens on a network
// port, with its network up, the monitor waits for the print server's word
// of the job: the job may wait in the server's queue for hours, and the
// server's errors are shown whatever this computer's "NwJobs" and
// "JobDone" say. A job it cancels itself never reaches the server: then it
// ends 30 s later.
TEST_F(MonitorAppTest, AClientsMonitorWaitsForItsServersWordWhateverItsNoticeSettings) {
  std::unique_ptr<win::Process> agent;
  ASSERT_EQ(win::Process::Start(win::DriversDir() / "lanagent", {"lanagent", "VGL:Daemon"}, &agent), win::Status::Ok);
  // Idle: started whole, window and service. (On the manual clock the
  // pauses between NETXPORT's probes of an agent it starts pass at once.)
  ASSERT_TRUE(WaitForInputIdle(static_cast<uint32_t>(agent->pid()),
                               static_cast<uint32_t>(testing_support::kWaitLimit.count())))
      << "still waiting for the network agent to stand (idle, with its window and service) after "
      << testing_support::kWaitLimit.count() / 1000 << " s";
  AddPrinter(u"Shared", u"NET1:", kModel);
  const struct {
    const char* what;
    const char16_t* key;
    uint16_t value;
  } kCases[] = {{"the settings' defaults", nullptr, 0}, {"NwJobs 2", u"NwJobs", 2}, {"JobDone 0", u"JobDone", 0}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    ASSERT_EQ(err, 0);
    for (const char16_t* key : {u"NwJobs", u"JobDone"}) common.StoreWord(key, k.key && k.key == key ? k.value : 1);
    app.reset();
    quit = false;
    ASSERT_TRUE(Start(u"NET1:,Shared", SW_HIDE));
    ASSERT_EQ(Current().portType, kPortNetwork);
    ASSERT_EQ(Current().networkSession, 1u) << "the network is up";
    Ticks(90);
    EXPECT_FALSE(quit) << "30 s after the job's start the monitor waits on";
    clock->Advance(3 * 60 * 60 * 1000);
    Ticks(61);
    EXPECT_FALSE(quit) << "three hours later the monitor waits on";
    // The job shows in the queue, and the user cancels it here.
    spl::HANDLE own = nullptr;
    ASSERT_TRUE(spl::OpenPrinterW(u"Shared", &own, nullptr));
    spl::DOC_INFO_1W document{u"Report", nullptr, u"RAW"};
    ASSERT_NE(spl::StartDocPrinterW(own, 1, reinterpret_cast<const uint8_t*>(&document)), 0u);
    Ticks(24);
    ASSERT_GE(Current().jobId, 0) << "the monitor shows its job";
    SendMessageW(Current().statusDialog, WM_COMMAND, 919, 0);  // the cancel button
    spl::EndDocPrinter(own);
    spl::ClosePrinter(own);
    Ticks(90);
    EXPECT_TRUE(quit) << "30 s after its job was cancelled here";
  }
  // The agent ends once it reads its close, but it may first be handing
  // this process's network library a reply (it sends them to one client
  // 2 s apart from its start, so a run slowed down by a busy machine finds
  // one due). That reply is taken on this thread: while the thread ran no
  // messages, each try of the delivery waited 5 s for an answer, and the
  // close waited behind the tries. So the messages run meanwhile.
  if (HWND w = FindWindowW(u"VGL:Daemon", nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
  std::optional<int> ended;
  const bool agent_ended = testing_support::Within([&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message != WM_QUIT) DispatchMessageW(&m);
    ended = agent->Wait(0);
    return ended.has_value();
  });
  EXPECT_TRUE(agent_ended) << "still waiting for the network agent to end after its window was closed, after "
                           << testing_support::kWaitLimit.count() / 1000 << " s";
  if (!agent_ended) agent->Kill();
}

TEST_F(MonitorAppTest, APrintersFaultOfAJobThatEndedDoesNotKeepTheMonitor) {
  ASSERT_TRUE(Start(u"LPT1:,Desk", SW_HIDE));
  PrinterContext& c = Current();
  ASSERT_TRUE(c.link && c.link->Valid());
  c.devState.jobOpen = 1;
  c.activity = 1;
  c.eventSource = 1;  // the printer's own error
  constexpr uint32_t kJam = 0x26425C92;
  c.devState.eventError = kJam;
  ShowStatusCode(c, kJam, 2707, 1);
  Pump();
  ASSERT_NE(c.errorDialog, nullptr);
  Ticks(8);
  EXPECT_NE(c.errorDialog, nullptr) << "the fault stays while its job is open";
  SendMessageW(c.statusDialog, kWmEngineGone, 0, 0);
  Ticks(90);
  EXPECT_EQ(c.errorDialog, nullptr);
  EXPECT_TRUE(quit) << "activity " << c.activity << ", job " << c.devState.jobOpen << ", code " << std::hex
                    << c.devState.eventError << ", shown " << c.shownCode;
}

TEST_F(MonitorAppTest, ABusyPrinterKeepsTheProgramAndMoveKeepsTheWindow) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  const RECT before = WindowRect(Main());
  SendMessageW(Main(), WM_SYSCOMMAND, SC_MOVE, 0);
  const RECT after = WindowRect(Main());
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);

  SendMessageW(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Current().activity = 1;
  Ticks(120);
  EXPECT_FALSE(quit);
  // A close request while a job prints on a two-way port only minimises.
  Current().portType = kPortParallel;
  Current().bidiEnabled = 1;
  Current().devState.jobOpen = 1;
  SendMessageW(Main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_TRUE(IsIconic(Main()));
}

TEST_F(MonitorAppTest, LinkRequestsRunTasksOrTellThePrinterIsBusy) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  HWND dialog = State().CurrentDialog();
  DialogSpy::Attach(dialog);
  PrinterContext& c = Current();
  c.portType = kPortParallel;
  c.activity = 1;  // printing
  // The sequences' confirmations are cancelled.
  for (int k = 0; k < 2; ++k) test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDCANCEL); });
  SendMessageW(Main(), MonitorMainWindow::kWmLink, 157, 0);
  EXPECT_TRUE(DialogSpy::Got(1206)) << "two-way communication goes off even while busy";
  c.activity = 1;  // the command's end reset the job display
  // A refusal is also the answer to whoever sent the request (a second
  // start tells its terminal).
  EXPECT_EQ(SendMessageW(Main(), MonitorMainWindow::kWmLink, 150, 0), 0x20117C79);
  Pump();
  EXPECT_EQ(c.refusedCode, 0x20117C79u);
  EXPECT_FALSE(DialogSpy::Got(1201));
  EXPECT_EQ(c.sequence, 0u);
  EXPECT_EQ(SendMessageW(Main(), MonitorMainWindow::kWmLink, 159, 0), 0x20117C7F);
  EXPECT_EQ(c.refusedCode, 0x20117C7Fu);
  c.activity = 0;
  c.refusedCode = 0;
  c.controlTask = 1;  // a task runs: refused as well
  EXPECT_EQ(SendMessageW(Main(), MonitorMainWindow::kWmLink, 150, 0), MonitorMainWindow::kLinkRunning);
  EXPECT_EQ(c.sequence, 0u);
  c.controlTask = 0;
  EXPECT_EQ(SendMessageW(Main(), MonitorMainWindow::kWmLink, 150, 0), 0);
  EXPECT_EQ(c.sequence, 1u);
  Pump();
  EXPECT_TRUE(DialogSpy::Got(1201));
  EXPECT_EQ(c.sequence, 0u) << "the command's end clears the request";
  DialogSpy::Seen().clear();
  SendMessageW(Main(), MonitorMainWindow::kWmLink, 154, 0);  // no task of its own
  Pump();
  EXPECT_TRUE(DialogSpy::Seen().empty());
}

TEST_F(MonitorAppTest, TheCancelAcceleratorInEitherCase) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  HWND dialog = State().CurrentDialog();
  DialogSpy::Attach(dialog);
  HWND cancel = GetDlgItem(dialog, 919);
  EnableWindow(cancel, FALSE);
  EXPECT_EQ(SendMessageW(Main(), WM_MENUCHAR, u'c', 0), 0);
  for (char16_t typed : {u'c', u'C'}) {
    // A job to cancel: the button is offered (a cancel may end the job).
    Current().devState.jobOpen = 1;
    EnableWindow(cancel, TRUE);
    DialogSpy::Seen().clear();
    EXPECT_EQ(SendMessageW(Main(), WM_MENUCHAR, typed, 0), 1);
    Pump();
    EXPECT_TRUE(DialogSpy::Got(919)) << static_cast<char>(typed);
  }
  Current().devState.jobOpen = 1;
  EnableWindow(cancel, TRUE);
  DialogSpy::Seen().clear();
  EXPECT_EQ(SendMessageW(Main(), WM_MENUCHAR, u'x', 0), 1);
  Pump();
  EXPECT_FALSE(DialogSpy::Got(919));
}

// The cancel button's accelerator from its label (string 1809): the other
// case of a key up to 96 is 32 above it, of a key past 96 32 below it.
struct CancelLabelRow {
  const char* name;
  std::u16string_view label;
  std::vector<char16_t> cancels, ignored;
};

class CancelLabel : public MonitorAppTest, public testing::WithParamInterface<CancelLabelRow> {
 protected:
  // RESPACK with another cancel label, read afresh.
  static void UseLabel(std::u16string_view label) {
    const auto file = win::DriversDir() / "respack.res";
    std::unique_ptr<win::ResourceTable> table;
    ASSERT_EQ(win::ResourceTable::Load(file, &table), win::Status::Ok);
    win::ResourceWriter w;
    for (uint32_t type = 1; type <= 24; ++type)
      for (uint32_t id : table->Ids(type)) {
        auto bytes = table->Find(type, id);
        w.Add(type, id, std::vector<uint8_t>(bytes->begin(), bytes->end()));
      }
    std::vector<uint8_t> text;
    for (char16_t ch : label) text.push_back(uint8_t(ch)), text.push_back(uint8_t(ch >> 8));
    w.Add(win::kRtString, 1809, text);
    const auto bytes = w.Build();
    Monitor::MonDeInit();
    std::filesystem::remove(file);  // a link to the build's file: never written through
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Monitor::MonInit(nullptr);
  }
};

TEST_P(CancelLabel, TheOtherCaseTurnsAtKey96) {
  UseLabel(GetParam().label);
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  HWND dialog = State().CurrentDialog();
  DialogSpy::Attach(dialog);
  HWND cancel = GetDlgItem(dialog, 919);
  auto cancelled = [&](char16_t typed) {
    Current().devState.jobOpen = 1;
    EnableWindow(cancel, TRUE);
    DialogSpy::Seen().clear();
    EXPECT_EQ(SendMessageW(Main(), WM_MENUCHAR, typed, 0), 1);
    Pump();
    return DialogSpy::Got(919);
  };
  for (char16_t typed : GetParam().cancels) EXPECT_TRUE(cancelled(typed)) << int(typed);
  for (char16_t typed : GetParam().ignored) EXPECT_FALSE(cancelled(typed)) << int(typed);
}

INSTANTIATE_TEST_SUITE_P(Keys, CancelLabel,
                         testing::Values(CancelLabelRow{"key96", u"&`", {u'`', 0x80}, {u'@'}},
                                         CancelLabelRow{"key97", u"&a", {u'a', u'A'}, {0x81}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With one printer there is nothing to choose: the request stays in the
// slot, and the printer's page count is reset.
TEST_F(MonitorAppTest, WithOnePrinterARequestNeedsNoSlot) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_EQ(State().contexts.size(), 1u);
  MonitorInstanceTable table([](uint32_t) { return true; });
  const int slot = table.Find(Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0));
  table.SetRequest(slot, u"LPT9", u"Elsewhere");
  Current().pagesSent = 5;
  SendMessageW(Main(), MonitorMainWindow::kWmPrinter, 0, 0);
  EXPECT_EQ(Current().pagesSent, 0);
  EXPECT_EQ(table.Read(slot).port, u"LPT9");
}

TEST_F(MonitorAppTest, TheEndRequestSavesThePrinterThePlaceAndClearsTheHandles) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  SetWindowPos(Main(), nullptr, 150, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const HWND main = Main();
  PostMessageW(main, MonitorMainWindow::kWmEnd, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(quit);
  EXPECT_EQ(CurPrinter(), u"Desk,LPT1");
  EXPECT_EQ(Setting(u"x"), 150u);
  EXPECT_EQ(Setting(u"y"), 60u);
  EXPECT_EQ(Setting(u"iswindowed"), 1u);
  EXPECT_EQ(ReadStatusDialogHandle(u"Desk", u"LPT1"), 0u);
  EXPECT_TRUE(test::NotifyIcons().empty() || !IsWindow(test::NotifyIcons()[0].window));
}

// The place saved at the end: kept while the left edge lies on the screen's
// width and the bottom on its height; one pixel beyond either, 100 and 100.
struct SavedPlaceRow {
  const char* name;
  int beyondRight, beyondBottom;  // pixels past the screen's edges
  bool kept;
};

class SavedPlace : public MonitorAppTest, public testing::WithParamInterface<SavedPlaceRow> {};

TEST_P(SavedPlace, BeyondTheScreenTheDefaultIsSaved) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  const RECT r = WindowRect(Main());
  const int x = GetSystemMetrics(SM_CXSCREEN) + GetParam().beyondRight;
  const int y = GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top) + GetParam().beyondBottom;
  SetWindowPos(Main(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PostMessageW(Main(), MonitorMainWindow::kWmEnd, 0, 0);
  Pump();
  ASSERT_TRUE(quit);
  EXPECT_EQ(Setting(u"x"), GetParam().kept ? static_cast<uint16_t>(x) : 100u);
  EXPECT_EQ(Setting(u"y"), GetParam().kept ? static_cast<uint16_t>(y) : 100u);
}

INSTANTIATE_TEST_SUITE_P(Edges, SavedPlace,
                         testing::Values(SavedPlaceRow{"on_both_edges", 0, 0, true},
                                         SavedPlaceRow{"one_past_the_right", 1, 0, false},
                                         SavedPlaceRow{"one_below_the_bottom", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The place read at the start: a negative coordinate becomes 0, others
// hold.
struct StartPlaceRow {
  const char* name;
  int16_t x, y;
  int left, top;
};

class StartPlace : public MonitorAppTest, public testing::WithParamInterface<StartPlaceRow> {};

TEST_P(StartPlace, ANegativeCoordinateBecomesZero) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", kCISMain);
  ASSERT_EQ(store.StoreWord(u"x", static_cast<uint16_t>(GetParam().x)), 0);
  ASSERT_EQ(store.StoreWord(u"y", static_cast<uint16_t>(GetParam().y)), 0);
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  const RECT r = WindowRect(Main());
  EXPECT_EQ(r.left, GetParam().left);
  EXPECT_EQ(r.top, GetParam().top);
}

INSTANTIATE_TEST_SUITE_P(Edges, StartPlace,
                         testing::Values(StartPlaceRow{"one_left", -1, 1, 0, 1},
                                         StartPlaceRow{"one_above", 1, -1, 1, 0},
                                         StartPlaceRow{"on_both_edges", 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorAppTest, APrinterRequestSwitchesToThePrinterInTheSlot) {
  AddPrinter(u"Desk 2", u"LPT2:", kModel);
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_EQ(State().contexts.size(), 2u);
  EXPECT_EQ(State().current, 0u);
  HWND first = State().contexts[0].statusDialog;
  {
    MonitorInstanceTable table([](uint32_t) { return true; });
    const int slot = table.Find(Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0));
    table.SetRequest(slot, u"LPT2", u"Desk 2");
  }
  SendMessageW(Main(), MonitorMainWindow::kWmPrinter, 0, 0);
  EXPECT_EQ(State().current, 1u);
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_TRUE(IsWindowVisible(State().contexts[1].statusDialog));
  // The switch by the printer box's text, from this process.
  const std::u16string text = u"Desk on LPT1";
  SendMessageW(Main(), MonitorMainWindow::kWmSwitch, 0, reinterpret_cast<LPARAM>(text.c_str()));
  EXPECT_EQ(State().current, 0u);
  // Without a request in the slot nothing changes.
  SendMessageW(Main(), MonitorMainWindow::kWmPrinter, 0, 0);
  EXPECT_EQ(State().current, 0u);
  // A link request switches the same way first, with two printers already.
  {
    MonitorInstanceTable table([](uint32_t) { return true; });
    table.SetRequest(table.Find(Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0)), u"LPT2", u"Desk 2");
  }
  SendMessageW(Main(), MonitorMainWindow::kWmLink, 154, 0);  // a code without a task
  EXPECT_EQ(State().current, 1u);
}

TEST_F(MonitorAppTest, DroppedFilesPrintSixteenSecondsApartAndWaitWhileBusy) {
  // A program that prints ".txt" files notes each in a log.
  const auto log = root() / "printed.log";
  const auto editor = win::DriversDir() / "editor";
  std::ofstream(editor) << "#!/bin/sh\necho \"$1 $2\" >> \"" << log.string() << "\"\n";
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  ASSERT_EQ(win::SetAssociation(u".txt", u"EDITOR"), win::Status::Ok);
  std::vector<std::u16string> files;
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    std::ofstream(root() / name) << name;
    files.push_back(win::FromUtf8((root() / name).string()));
  }
  auto printed = [&](size_t lines) {
    std::vector<std::string> got;
    for (int i = 0; i < 2500; ++i) {
      got.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) got.push_back(line);
      if (got.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  };

  // Whether a print of this process runs now. A print started by a tick
  // either still runs or has written its line before it ended, so "none
  // runs, then one line" proves that none started.
  auto printing = [&] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      std::string stat, command;
      std::getline(std::ifstream(e.path() / "stat"), stat);
      std::getline(std::ifstream(e.path() / "cmdline"), command);
      const size_t after = stat.rfind(')');
      char state = 0;
      long parent = 0;
      if (after != std::string::npos && std::sscanf(stat.c_str() + after + 1, " %c %ld", &state, &parent) == 2 &&
          parent == ::getpid() && state != 'Z' && state != 'X' && command.find("editor") != std::string::npos)
        return true;
    }
    return false;
  };
  auto lines = [&] {
    size_t n = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };

  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_TRUE(test::DropFiles(Main(), files));
  Pump();
  ASSERT_EQ(printed(1).size(), 1u) << "the first prints at once";
  EXPECT_EQ(printed(1)[0], "/p " + (root() / "one.txt").string());
  for (int i = 0; i < 2500 && printing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Ticks(31);
  EXPECT_FALSE(printing()) << "nothing more before 16 s";
  EXPECT_EQ(lines(), 1u);
  Ticks(1);
  ASSERT_EQ(printed(2).size(), 2u) << "16 s later";

  // Busy: the program tells so and the file waits for the next round.
  const std::u16string port = u"LPT1";
  ASSERT_EQ(VPSetVPBusy(port.c_str(), kModel), 0);
  HWND error = nullptr;
  std::u16string texts;
  test::WhenIdle([&] {
    error = test::ModalDialog();
    for (HWND item = GetWindow(error, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
      char16_t text[512] = {};
      GetWindowTextW(item, text, 512);
      texts += text;
    }
    PostMessageW(error, WM_COMMAND, IDOK, 0);
  });
  Ticks(32);
  EXPECT_NE(error, nullptr) << "an error is shown";
  char16_t expected[512] = {};
  Monitor::MonLoadErrorString(0x11000042, expected, 512);
  EXPECT_NE(texts.find(expected), std::u16string::npos) << "error 0x11000042";
  EXPECT_EQ(printed(2).size(), 2u);
  ASSERT_EQ(VPSetVPNotBusy(port.c_str(), kModel), 0);
  Ticks(32);
  ASSERT_EQ(printed(3).size(), 3u);
  EXPECT_EQ(printed(3)[2], "/p " + (root() / "three.txt").string());
  EXPECT_EQ(test::OpenDrops(), 0u) << "the list is done";
}

}  // namespace
