// The print engine's start of the status monitor for a preview, as the
// playback driver makes it: it waits for the start to go idle, which the
// monitor marks once it is up, its window registered, although the start
// itself has ended by then. A start that hands its request to the monitor
// running never goes idle; the window it reached is the running one's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/types.h>

#include "platform/ui/window.h"
#include "platform/win/detached_start.h"
#include "platform/win/process.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/main_window.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

using watchertest::kModel;

class PreviewStart : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    caps.realName = kModel;
    AddPrinter(u"Desk", u"LPT1:", kModel);
    watchertest::InstallKgraphDriver(kModel);
  }
  void TearDown() override {
    // No monitor outlives its test.
    std::unique_ptr<win::Process> kill;
    if (win::Ok(win::Process::Start(win::DriversDir() / "watcher", {"WATCHER.EXE", "KillAll"}, &kill))) {
      EXPECT_EQ(kill->Wait(60000), std::optional<int>(0)) << "KillAll ended within a minute";
    }
    WatcherTest::TearDown();
  }
  // Started as the engine starts it: detached, hidden, "port,printer,-1".
  static uint32_t StartForPreview() {
    pid_t pid = 0;
    EXPECT_EQ(win::StartDetached(win::DriversDir() / "watcher", {"WATCHER.EXE", "LPT1,Desk,-1"}, ui::SW_HIDE, &pid),
              win::Status::Ok);
    return static_cast<uint32_t>(pid);
  }
  static int Monitors() {
    MonitorInstanceTable now([](uint32_t w) { return ui::IsWindow(ui::HwndFromValue(w)) != 0; });
    return now.Count();
  }
};

TEST_F(PreviewStart, TheStartIsIdleOnceItsMonitorIsUp) {
  const uint32_t first = StartForPreview();
  ASSERT_TRUE(win::WaitForInputIdle(first, 60000)) << "the monitor is up within a minute";
  EXPECT_NE(ui::FindWindowW(MonitorMainWindow::kClassName, nullptr), nullptr) << "its window, there when idle";
  EXPECT_EQ(Monitors(), 1);
  const uint32_t second = StartForPreview();
  EXPECT_FALSE(win::WaitForInputIdle(second, 60000)) << "a start that handed its request on ends, never idle";
  EXPECT_EQ(Monitors(), 1) << "no second monitor";
}

}  // namespace
