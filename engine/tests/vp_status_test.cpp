// A virtual printer and the status monitor: starting and stopping it, the
// cable test, traps, state queries, prompt waits, warnings, the path code
// and the device ID's alignment mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "engine/cancel_state.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/tests/vp_fixture.h"
#include "engine/vp_api.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"
#include "platform/win/window_post.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using vptest::VPTest;
using Calls = std::vector<std::string>;

// The running children of this process started from program, by their
// /proc entries: a started monitor stand-in has ended once it is not there.
bool ChildrenRunning() {
  const std::string me = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read after ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state != "Z") return true;
  }
  return false;
}

// The argument vectors the monitor stand-in recorded, once every started
// copy has ended.
std::vector<std::vector<std::string>> MonitorRuns(const fs::path& root) {
  for (int i = 0; i < 20000 && ChildrenRunning(); ++i) std::this_thread::yield();
  std::vector<std::vector<std::string>> runs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "watcher-runs", ec)) {
    if (e.path().extension() != ".args") continue;
    std::ifstream in(e.path());
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    runs.push_back(args);
  }
  return runs;
}

class Monitor : public VPTest {
 protected:
  // The stand-in as the printer-driver directory's "watcher".
  void InstallMonitor() {
    fs::create_symlink(testing_support::TestBinDir() / "prncore_watcher_probe", win::DriversDir() / "watcher");
  }
  // The plug-in stand-in as CABLECHK, answering `answer`.
  void InstallCableTest(int32_t answer) {
    // The root's entry links to the build's own library: copying over the
    // link would write through it.
    fs::remove(win::DriversDir() / "libcablechk.so");
    fs::copy_file(testing_support::TestBinDir() / "libprncore_test_plugin.so", win::DriversDir() / "libcablechk.so",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(CSLoadLibrary(u"CABLECHK", &cable), 0);
    void* entry = nullptr;
    ASSERT_EQ(CSGetProcAddress(cable, "StubScript", &entry), 0);
    reinterpret_cast<void (*)(const int32_t*, int32_t)>(entry)(&answer, 1);
    ASSERT_EQ(CSGetProcAddress(cable, "StubCalls", &entry), 0);
    cableCalls = reinterpret_cast<int32_t (*)()>(entry);
  }
  void TearDown() override {
    if (cable) CSFreeLibrary(cable);
    VPTest::TearDown();
  }
  uint16_t CableValue() {
    uint16_t v = 0;
    EXPECT_EQ(ReadWatcherIniWord(u"LPT1:", u"Office", u"CableTest", &v), 0);
    return v;
  }
  int32_t Job() {
    uint32_t handle = 0;
    const int32_t st = VPOpenJob(vp, &job, &handle);
    if (st < 0) return st;
    return VPCloseJob(vp, &job, handle);
  }

  CSModule cable = nullptr;
  int32_t (*cableCalls)() = nullptr;
};

TEST_F(Monitor, StartedOncePerJobWithPortAndPrinter) {
  InstallMonitor();
  ASSERT_EQ(Job(), 0);
  ASSERT_EQ(Job(), 0);
  const auto runs = MonitorRuns(root());
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& args : runs) EXPECT_EQ(args, (std::vector<std::string>{"WATCHER.EXE", "LPT1:,Office"}));

  // The printer's device settings say the monitor is enabled.
  int32_t st = 0;
  PerPrinter who(&st, u"LPT1:", u"Office");
  DeviceSettings settings(&st, who);
  EXPECT_EQ(settings.RetrieveWord(u"VGLEnable"), 2);
}

TEST_F(Monitor, NotStartedForAFileAndNotNeededToPrint) {
  InstallMonitor();
  EXPECT_EQ(vp->StartVGL(u"FILE:", 2), 0);
  EXPECT_EQ(vp->StartVGL(u"C:\\out.prn", 2), 0);
  EXPECT_TRUE(MonitorRuns(root()).empty());
  // Without the program a job still prints; the start itself answers -8.
  fs::remove(win::DriversDir() / "watcher");
  EXPECT_EQ(vp->StartVGL(u"LPT1:", 2), -8);
  EXPECT_EQ(Job(), 0);
  // The printer's capabilities must be readable.
  caps.encapsulatorStatus = -805;
  EXPECT_EQ(vp->StartVGL(u"LPT1:", 2), -805);
}

TEST_F(Monitor, TheTrapWindowHearsWhenThePrinterGoesAway) {
  static std::vector<std::pair<uint32_t, uint32_t>> posted;
  posted.clear();
  const win::WindowPoster poster{[](uint32_t w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                   if (wp == 0 && lp == 0) posted.emplace_back(w, m);
                                   return true;
                                 },
                                 [](uint32_t) { return true; }};
  win::SetWindowPoster(&poster);
  int32_t st = 0;
  auto* printer = new VirtualPrinter(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(printer->EnableTraps(77, 1400), 0);
  EXPECT_EQ(printer->TrapWindow(), 77u);
  delete printer;
  EXPECT_EQ(posted, (std::vector<std::pair<uint32_t, uint32_t>>{{77, 1031}}));

  // A window that removed its traps hears nothing.
  printer = new VirtualPrinter(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &st);
  EXPECT_EQ(printer->EnableTraps(78, 1400), 0);
  EXPECT_EQ(printer->EnableTraps(78, 0), 0);
  EXPECT_EQ(printer->TrapWindow(), 0u);
  delete printer;
  win::SetWindowPoster(nullptr);
  EXPECT_EQ(posted.size(), 1u);
  const Calls calls = log.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enc.RegisterEventMessage(64,77,1400)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enc.UnregisterEventMessage(64,78)"), 1);
}

TEST_F(Monitor, CableTestRoundTripThroughTheMonitorsIni) {
  caps.ui.value3 = 0x8;  // a model that talks both ways by default
  InstallCableTest(-1);
  ASSERT_EQ(Job(), 0);
  EXPECT_EQ(cableCalls(), 1);
  EXPECT_EQ(CableValue(), 1);  // failed: not run again
  Calls calls = log.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enc.FreeIO"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "make.Encapsulator"), 0);
  ASSERT_EQ(Job(), 0);
  EXPECT_EQ(cableCalls(), 1);

  // A passing cable gets a fresh encapsulator before the job opens on it; the
  // old one goes only once the new one is there, so a monitor asking
  // meanwhile always finds a back end.
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Office", u"CableTest", 0), 0);
  CSFreeLibrary(cable);
  cable = nullptr;
  InstallCableTest(0);
  log.Take();
  ASSERT_EQ(Job(), 0);
  EXPECT_EQ(cableCalls(), 1);
  EXPECT_EQ(CableValue(), 0);
  calls = log.Take();
  const Calls head(calls.begin(), calls.begin() + 5);
  EXPECT_EQ(head, (Calls{"enc.PrepareOpenJob", "enc.FreeIO", "make.Encapsulator", "enc.Delete", "enc.OpenJob"}));

  // A confirmed cable is not tested.
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Office", u"CableTest", 2), 0);
  ASSERT_EQ(Job(), 0);
  EXPECT_EQ(cableCalls(), 1);
}

TEST_F(Monitor, CableTestWithoutItsLibrary) {
  fs::remove(win::DriversDir() / "libcablechk.so");  // the build's own stand-in
  EXPECT_EQ(vp->DoCableTest(u"Brevant 600", u"Office", u"LPT1:"), -8);
  EXPECT_EQ(CableValue(), 0);
}

TEST_F(Monitor, WithoutAnEncapsulatorTheMonitorsCallsAreRefused) {
  SetEncapsulatorFactory(nullptr);
  int32_t st = 0;
  VirtualPrinter printer(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(printer.HasEncapsulator());
  _devstate state;
  EXPECT_EQ(printer.EnableTraps(77, 1400), -906);
  EXPECT_EQ(printer.FindState(&state, 0, 2), -906);
  EXPECT_EQ(printer.SetEventClientHwnd(77), -906);
  EXPECT_EQ(printer.IsSupportedByTamber(), 0);
  EXPECT_EQ(printer.ControlPrinter('e', 300, u"x"), -906);
  uint32_t handle = 1;
  EXPECT_EQ(printer.OpenJob(&job, &handle), -906);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(VPGetIOUseCount(&printer), 0);
  SetEncapsulatorFactory(vptest::MakeRecording);
}

TEST_F(Monitor, ControlCallsGoToTheirSlots) {
  log.Answer("PickAndKick", -5);
  EXPECT_EQ(vp->ControlPrinter('e', 300, u"PRTRES.DLL"), 0);
  EXPECT_EQ(VPPickAndKick(vp, &job), 0);  // a blank side never fails the job
  EXPECT_EQ(VPSendBlockCommand(vp, &job, 0xC0200000u, 0), 0);
  EXPECT_FALSE(vp->Installed());
  EXPECT_EQ(vp->DevInstall(u"a", u"b", u"c"), 0);
  EXPECT_TRUE(vp->Installed());
  EXPECT_EQ(vp->AddEvent(33), 0);
  EXPECT_EQ(vp->DeleteEvent(33), 0);
  EXPECT_EQ(VPUseIO(vp), 0);
  EXPECT_EQ(VPFreeIO(vp), 0);
  EXPECT_EQ(log.Take(), (Calls{"enc.ControlPrinter(101,300)", "enc.PickAndKick", "enc.SendBlockCommand(3223322624,0)",
                               "enc.DevInstall", "enc.AddEvent(33)", "enc.DeleteEvent(33)", "enc.UseIO",
                               "enc.FreeIO"}));
  EXPECT_EQ(VPSendBlockCommand(nullptr, &job, 1, 0), -4);

  // The job information keeps at most 255 bytes.
  const std::string longer(300, 'j');
  EXPECT_EQ(VPSetJobInfo(vp, longer.c_str()), 0);
  EXPECT_EQ(std::string(vptest::LastEncapsulator()->JobInfo()), std::string(255, 'j'));
  EXPECT_EQ(VPSetJobInfo(vp, "job 7"), 0);
  EXPECT_EQ(std::string(vptest::LastEncapsulator()->JobInfo()), "job 7");
  EXPECT_EQ(VPClearJobInfo(vp), 0);
  EXPECT_EQ(std::string(vptest::LastEncapsulator()->JobInfo()), "");
}

TEST_F(Monitor, WarningsWaitForTheUser) {
  static std::vector<std::u16string> shown;
  static uint32_t style = 0;
  shown.clear();
  win::SetMessageBoxHandler([](uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    shown.push_back(text);
    shown.push_back(caption);
    style = type | owner;
    return int32_t{win::kIdOk};
  });
  EXPECT_EQ(vp->BlockData(u' ', u"Banner"), 0);
  EXPECT_EQ(vp->BlockData(u'D', u"Duplex"), 0);
  win::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0],
            u"You selected BANNER printing.\n Please ensure that you have inserted \n the banner paper for printing.\n "
            u"Press OK to continue printing.");
  EXPECT_EQ(shown[1], u"Banner");
  EXPECT_EQ(shown[2],
            u"You have selected DOUBLE-SIDED printing. \n After the printer has stopped printing, please re-insert "
            u"the pages. \n Press OK to continue printing.");
  EXPECT_EQ(style, 0x42030u);  // OK, warning, task-modal, topmost, no owner
}

// The status monitor's answer to a prompt: the job's thread waits in the
// encapsulator, the monitor answers through FindState.
class Prompt : public VPTest {
 protected:
  void SetUp() override {
    VPTest::SetUp();
    uint32_t handle = 0;
    ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
    enc = vptest::LastEncapsulator();
  }
  void TearDown() override {
    win::SetMessageDispatcher(nullptr);
    VPCloseJob(vp, &job, VirtualPrinter::kJobHandle);
    VPTest::TearDown();
  }
  vptest::RecordingEncapsulator* enc = nullptr;
};

TEST_F(Prompt, NoMonitorEndsTheWaitWithItsTimeOut) {
  win::ManualClock clock;
  const uint64_t start = win::GetTickCount64();
  EXPECT_EQ(enc->wait.Await(&job, 33), -905);
  const uint64_t waited = win::GetTickCount64() - start;
  EXPECT_GE(waited, EventWait::kSilenceMs);
  EXPECT_LT(waited, EventWait::kSilenceMs + 1000);
  EXPECT_FALSE(enc->wait.Awaited(nullptr));
}

// The monitor's queries arrive as window messages that the wait dispatches.
VirtualPrinter* g_printer = nullptr;
uint32_t g_pollQuery = 2;
uint64_t g_nextPoll = 0;
bool PollEveryTwoSeconds(bool) {
  if (win::GetTickCount64() < g_nextPoll) return false;
  g_nextPoll = win::GetTickCount64() + 2000;
  _devstate state;
  g_printer->FindState(&state, 0, g_pollQuery);
  return false;
}

TEST_F(Prompt, APollingMonitorKeepsTheWaitUntilItAnswersOrTheBound) {
  win::ManualClock clock;
  g_printer = vp;
  g_nextPoll = 0;
  g_pollQuery = 2;  // it polls but the user never answers
  win::SetMessageDispatcher(PollEveryTwoSeconds);
  const uint64_t start = win::GetTickCount64();
  EXPECT_EQ(enc->wait.Await(&job, 49), -905);
  EXPECT_GE(win::GetTickCount64() - start, EventWait::kLimitMs);

  g_nextPoll = win::GetTickCount64() + 30000;
  g_pollQuery = 8;  // the user's answer, half a minute later
  EXPECT_EQ(enc->wait.Await(&job, 49), 8);
}

TEST_F(Prompt, ACancelFromTheMonitorsThreadEndsTheWait) {
  std::thread monitor([&] {
    while (!enc->wait.Awaited(nullptr)) std::this_thread::yield();
    _devstate state;
    vp->FindState(&state, 0, 7);
  });
  EXPECT_EQ(enc->wait.Await(&job, 34), 7);
  monitor.join();
  EXPECT_EQ(TlxYield(&job, 0, 0), -6);  // and the job is cancelled
  TlxSetCancelState(u"Brevant 600", u"LPT1:", kBackEnd, kRunning);
}

TEST(PathIO, CodesByPortAndPathData) {
  struct Case {
    const char16_t* port;
    uint32_t a, b;
    bool bidi;
    uint16_t code;
  } cases[] = {
      {u"\\\\server\\queue", 0, 0x04, false, 8}, {u"\\\\server\\queue", 0, 0, false, 1},
      {u"FILE:", 0, 0x04, false, 9},             {u"FILE:", 0, 0, false, 2},
      {u"LPT1:", 0x1000, 0x05, true, 5},         {u"LPT1:", 0x1000, 0x04, true, 6},
      {u"LPT1:", 0x0100, 0x04, true, 11},        {u"LPT1:", 0x0100, 0, true, 3},
      {u"LPT1:", 0, 0, true, 12},                {u"LPT1:", 0x0800, 0x05, false, 10},
      {u"LPT1:", 0x0900, 0, false, 4},           {u"LPT1:", 0x1100, 0, false, 3},
      {u"LPT1:", 0x1000, 0x01, false, 13},       {u"LPT1:", 0, 0, false, 12},
  };
  testing_support::TempRoot root;
  enginetest::FakeCaps caps;
  enginetest::ServedCaps() = &caps;
  const PrinterCapsProvider previous = SetPrinterCapsProvider(enginetest::ServeCaps);
  caps.ui.value3 = 0x8;
  for (const Case& c : cases) {
    ASSERT_EQ(WriteWatcherIniWord(c.port, u"Brevant 600", u"CableTest", c.bidi ? 2 : 0), 0);
    caps.path = {c.a, c.b};
    uint16_t code = 99;
    EXPECT_EQ(GetPathIOCode(c.port, &caps, &code), 0);
    EXPECT_EQ(code, c.code) << win::ToUtf8(c.port) << " " << c.a << " " << c.b;
  }
  caps.realName = std::u16string(200, u'M');  // the model name does not fit
  uint16_t code = 99;
  EXPECT_LT(GetPathIOCode(u"LPT1:", &caps, &code), 0);
  EXPECT_EQ(code, 99);
  EXPECT_EQ(VPGetPathIO(u"LPT1:", nullptr, &code), -4);
  SetPrinterCapsProvider(previous);
  enginetest::ServedCaps() = nullptr;
}

TEST(AlignPens, TheDeviceIdsMarkFollowsTheValue) {
  struct Case {
    const char16_t* id;
    uint16_t value;
    const char16_t* after;
  } cases[] = {
      {u"MFG:Brevant;VSTATUS:$0,1,2,3,4,A0,x;", 1, u"MFG:Brevant;VSTATUS:$0,1,2,3,4,A1,x;"},
      {u"VSTATUS:,,,,,A1", 0, u"VSTATUS:,,,,,A0"},
      {u"VSTATUS:,,,,,A1", 3, u"VSTATUS:,,,,,A0"},
      {u"MFG:Brevant;CMD:SCP;", 1, u"MFG:Brevant;CMD:SCP;"},  // no VSTATUS
      {u"VSTATUS:1,2,3,4,A0", 1, u"VSTATUS:1,2,3,4,A0"},       // four commas only
      {u"VSTATUS:,,,,,B0", 1, u"VSTATUS:,,,,,B0"},
      {u"VSTATUS:,,,,,A", 1, u"VSTATUS:,,,,,A"},
  };
  testing_support::TempRoot root;
  for (const Case& c : cases) {
    CISErr err = 0;
    CrossInstanceStore watcher(&err, u"Office,LPT1:", kCISPrivate, u"WATCHER.INI");
    ASSERT_EQ(watcher.StoreStr(u"DeviceID", c.id), 0);
    EXPECT_EQ(VPUpdateCISAlignPens(u"Office", u"LPT1:", c.value), 0);
    char16_t id[300] = {};
    ASSERT_EQ(watcher.RetrieveStr(u"DeviceID", id, 300), 0);
    EXPECT_EQ(std::u16string(id), c.after) << win::ToUtf8(c.id);
  }
  EXPECT_EQ(VPUpdateCISAlignPens(nullptr, u"LPT1:", 1), 0);
}

}  // namespace
