#pragma once
// Test support: a status dialog of the printer "Desk" (LPT1:) in this
// process, following a job that the engine prints in another process
// (prncore_remote_job), as the status monitor follows a spooler's job.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "engine/device/tests/scp_model_fixture.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"

namespace watchertest {

class RemoteJobTest : public scptest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
    context.Attach(u"Desk", u"LPT1:");
    context.modelIndex = 0;
    ASSERT_TRUE(context.OpenEngineLink());
    main = ui::CreateWindowExW(0, u"Static", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 500, 190, nullptr, nullptr,
                               nullptr, nullptr);
    setup.context = &context;
    setup.contexts = {&context};
    setup.ranges = {200, 203, 204, 204, 205, 205, 210, 213, 214, 214, 215, 215};  // the module's, as the program reads them
    dialog = CreateStatusDialog(&setup, main);
    ASSERT_NE(dialog, nullptr);
    TakePortAt(context, false);  // the engine's events come to the dialog
    ASSERT_EQ(context.statusReading, 1u);
  }
  void TearDown() override {
    if (job) job->Wait(30000);
    if (dialog) ui::DestroyWindow(dialog);
    if (main) ui::DestroyWindow(main);
    context.Destroy();
    Monitor::MonFreePrtRes();
    Monitor::MonDeInit();
    ModelTest::TearDown();
  }
  // Starts prncore_remote_job in the mode.
  void StartJob(const char* mode) {
    ASSERT_TRUE(win::Ok(
        win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job", {"prncore_remote_job", mode}, &job)));
  }
  // Dispatches this process's messages until the condition holds (real
  // time, bounded). The dialog reads the job's state only when the job's
  // trap comes.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ui::MSG m;
      while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Half-second ticks of the dialog's timer, as the main window forwards them.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ui::SendMessageW(dialog, ui::WM_TIMER, kTickTimerId, 0);
  }
  // Waits for the job's process, pumping; its exit code, or -1.
  int JobEnded() {
    std::optional<int> ended;
    if (!PumpUntil([&] { return ended || (ended = job->Wait(0)); })) return -1;
    job.reset();
    return *ended;
  }
  // The job's status as the helper wrote it; 1 when there is none.
  static int32_t JobResult() {
    int32_t status = 1;
    std::ifstream(win::RuntimeRoot() / "remote-job" / "result") >> status;
    return status;
  }

  PrinterContext context;
  StatusDialogSetup setup;
  ui::HWND main = nullptr, dialog = nullptr;
  std::unique_ptr<win::Process> job;
};

}  // namespace watchertest
