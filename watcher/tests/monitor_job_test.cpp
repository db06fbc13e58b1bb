// End to end: a job printed by another process starts the status monitor
// through the engine; the monitor (this process) shows the job and its
// Cancel ends it: the spooler job goes and the printer gets nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/vp.h"
#include "engine/engine_status.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test_input.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;

std::vector<UINT>& Heard() {
  static std::vector<UINT> heard;
  return heard;
}

LRESULT AutomationProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m > WM_USER && m <= WM_USER + 3) Heard().push_back(m - WM_USER);
  return DefWindowProcW(w, m, wp, lp);
}

class MonitorJob : public watchertest::MonitorAppTest {
 protected:
  void SetUp() override {
    MonitorAppTest::SetUp();
    clock.reset();  // the job's process runs in real time, and so does this monitor
    Heard().clear();
    WNDCLASSW wc;
    wc.lpfnWndProc = AutomationProc;
    wc.lpszClassName = u"AutomationSpy";
    RegisterClassW(&wc);
  }
  // A test-automation tool's window; made after the monitor's own start.
  void Automation() {
    automation = CreateWindowExW(0, u"AutomationSpy", u"Test Automation", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  }
  void TearDown() override {
    if (job) job->Wait(30000);
    if (automation) DestroyWindow(automation);
    MonitorAppTest::TearDown();
  }
  static fs::path Dir() { return win::RuntimeRoot() / "remote-job"; }
  // The spooler's jobs of the printer "Desk"; -1 when they cannot be read.
  static int SpooledJobs() {
    spl::HANDLE printer = nullptr;
    if (!spl::OpenPrinterW(u"Desk", &printer, nullptr)) return -1;
    uint32_t needed = 0, count = 0;
    spl::EnumJobsW(printer, 0, 100, 2, nullptr, 0, &needed, &count);
    std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
    const bool ok = spl::EnumJobsW(printer, 0, 100, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                                   static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)), &needed, &count);
    spl::ClosePrinter(printer);
    return ok ? static_cast<int>(count) : -1;
  }
  // Whether a starter is still handing a request to this monitor's slot.
  static bool RequestPending() {
    MonitorInstanceTable table([](uint32_t) { return true; });
    const int slot = table.Find(Monitor::MonGetPrinterIndexAndCVC(watchertest::kModel, nullptr, 0));
    return slot < 0 || table.Read(slot).pending != 0;
  }
  template <class F>
  bool Eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      Pump();
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  HWND automation = nullptr;
  std::unique_ptr<win::Process> job;
};

TEST_F(MonitorJob, AJobOfAnotherProcessIsShownAndCancelled) {
  ASSERT_TRUE(Start(u"LPT1:,Desk", SW_HIDE));
  Automation();
  ASSERT_TRUE(win::Ok(win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job",
                                          {"prncore_remote_job", "held"}, &job)));
  ASSERT_TRUE(Eventually([&] { return fs::exists(Dir() / "band-1"); }));
  // The engine started the monitor program, which handed its request to
  // this one: the test-automation window hears the start.
  ASSERT_TRUE(Eventually([&] { return !Heard().empty(); }));
  EXPECT_EQ(Heard()[0], 1u);

  PrinterContext& c = Current();
  HWND dialog = c.statusDialog;
  ASSERT_TRUE(Eventually([&] {
    SendMessageW(dialog, WM_TIMER, kTickTimerId, 0);
    return c.devState.jobOpen != 0 && c.jobId >= 0 && JobLine(c).find(u"Remote report") != std::u16string::npos;
  }));
  EXPECT_EQ(SpooledJobs(), 1);
  EXPECT_EQ(c.activity, 1u);
  EXPECT_NE(StatusText(c).find(u"Printing"), std::u16string::npos) << win::ToUtf8(StatusText(c));

  test::PressDlgItem(dialog, 919);
  for (int band = 1; band <= 4; ++band) std::ofstream(Dir() / ("go-" + std::to_string(band))) << "1\n";
  std::optional<int> exit;
  ASSERT_TRUE(Eventually([&] { return (exit = job->Wait(1)).has_value(); }));
  EXPECT_EQ(exit, 0);
  job.reset();
  int32_t result = 1;
  std::ifstream(Dir() / "result") >> result;
  EXPECT_EQ(result, kEngCancelled);
  EXPECT_FALSE(fs::exists(Dir() / "band-2")) << "the job ended within its band";
  EXPECT_EQ(JobLine(c), u"") << "the job's display is reset";
  EXPECT_EQ(VPIsVPBusy(u"LPT1", watchertest::kModel), kVPNotBusy);
  EXPECT_EQ(SpooledJobs(), 0) << "the cancelled job left the spooler";
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(spl::SimulatedPrinterDir(u"LPT1:"), ec) || ec) << "nothing reached the printer";
}

// A job whose process died never says it ended: the hidden monitor that
// followed it still goes idle and ends 30 s later.
TEST_F(MonitorJob, AHiddenMonitorEndsAfterTheJobsProcessDied) {
  ASSERT_TRUE(Start(u"LPT1:,Desk", SW_HIDE));
  Automation();
  ASSERT_TRUE(win::Ok(win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job",
                                          {"prncore_remote_job", "held"}, &job)));
  ASSERT_TRUE(Eventually([&] { return fs::exists(Dir() / "band-1"); }));
  PrinterContext& c = Current();
  // The monitor program that the job started hands its request over and
  // ends; it must be done with this process and the slot before the clock
  // is stopped: it would otherwise meet a clock that leaps here (its window
  // query lost, the slot cleared as stale) or leave its request pending on
  // the slot when the idle monitor asks to close.
  ASSERT_TRUE(Eventually([&] {
    SendMessageW(c.statusDialog, WM_TIMER, kTickTimerId, 0);
    return c.devState.jobOpen != 0 && c.activity == 1 && !Heard().empty() && !RequestPending();
  }));
  job->Kill();  // as kill -9, or a crash on a full disk
  EXPECT_TRUE(job->Wait(30000).has_value());
  job.reset();
  // Nothing runs in real time any more: half-second ticks on the platform
  // clock from now on.
  clock = std::make_unique<win::ManualClock>(win::GetTickCount64());
  for (int i = 0; i < 90 && !quit; ++i) {
    clock->Advance(500);
    Pump();
  }
  EXPECT_TRUE(quit) << "activity " << c.activity << ", job " << c.devState.jobOpen << ", code " << std::hex
                    << c.devState.eventError;
}

}  // namespace
