#pragma once
// Test support: the status monitor program run inside the test process on
// a manual clock, for printers "Desk" (LPT1:) and, when asked, "Desk 2"
// (LPT2:) of one model with real capability and resource files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "monitor/monitor.h"
#include "net/netxport/netxport.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/registry.h"
#include "platform/win/resource_search.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/monitor_app.h"
#include "watcher/tests/watcher_fixture.h"

namespace watchertest {

inline constexpr char16_t kModel[] = u"CV Brevant B87 Printer";

// The model's driver, as the installer enters it, so that a start without
// arguments finds the model.
inline void InstallKgraphDriver(const std::u16string& model) {
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE",
                                    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers"
                                    u"\\Version-2\\" + model,
                                    u"Driver", win::RegValue::Text(u"KGRAPH.DLL")),
            win::Status::Ok);
}

class MonitorAppTest : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    caps.realName = kModel;
    AddPrinter(u"Desk", u"LPT1:", kModel);
    InstallKgraphDriver(kModel);
    clock = std::make_unique<win::ManualClock>();
  }
  void TearDown() override {
    ui::test::ClearScript();
    app.reset();
    // A monitor that did not end within the test (one that failed) ends
    // here: the quit its window left in this thread's queue as it went, and
    // whatever else waits there, goes too, or the next test's monitor would
    // take it for its own and stop.
    ui::MSG m;
    while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) {
    }
    // The network library starts afresh, as at a restart of the program:
    // a later monitor of this process opens its own session (an agent the
    // monitor used is told to end).
    NetDestroy(u"VGL:Daemon");
    NetCreate();
    clock.reset();
    Monitor::MonDeInit();
    WatcherTest::TearDown();
  }

  bool Start(const std::u16string& argument, int show = ui::SW_SHOWNORMAL) {
    app = std::make_unique<StatusMonitorApp>(u"WATCHER.EXE " + argument, show);
    if (!app->StartUp()) return false;
    Pump();
    return true;
  }
  // Runs what is waiting, as the program's message loop would.
  void Pump() {
    ui::MSG m;
    while (!quit && ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) {
      if (m.message == ui::WM_QUIT) {
        quit = true;
        break;
      }
      app->Dispatch(m);
    }
  }
  // Half-second ticks of the main window's timer.
  void Ticks(int n) {
    for (int i = 0; i < n && !quit; ++i) {
      clock->Advance(500);
      Pump();
    }
  }
  MonitorState& State() { return app->State(); }
  ui::HWND Main() { return app->Window()->Handle(); }
  PrinterContext& Current() { return *State().Current(); }

  std::unique_ptr<win::ManualClock> clock;
  std::unique_ptr<StatusMonitorApp> app;
  bool quit = false;
};

}  // namespace watchertest
