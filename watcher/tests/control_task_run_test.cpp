// The control task WATCHTSK as a real child process: its end report clears
// the control-task flag, a task that ends without one frees the sequence
// too, and a second start while one runs is refused.
#include <gtest/gtest.h>

#include "monitor/monitor.h"
#include "platform/ui/window.h"
#include "watcher/lib/control_task_run.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

PrinterContext* g_context = nullptr;
int g_reports = 0;

// Stands for the status dialog: the end report clears the flag.
ui::LRESULT StatusProc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
  if (m == ui::WM_USER + 32 && g_context) {
    ++g_reports;
    g_context->controlTask = 0;
    return 1;
  }
  return ui::DefWindowProcW(h, m, w, l);
}

class ControlTaskChild : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    AddPrinter(u"Serial", u"COM1:", u"Brevant 600");
    context.Attach(u"Serial", u"COM1:");
    g_context = &context;
    g_reports = 0;
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &StatusProc;
    wc.lpszClassName = u"StatusStandIn";
    ui::RegisterClassW(&wc);
    status = ui::CreateWindowExW(0, u"StatusStandIn", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    model.resourceFile = u"CVB87RES.DLL";
  }
  void TearDown() override {
    g_context = nullptr;
    ui::DestroyWindow(status);
    ui::UnregisterClassW(u"StatusStandIn", nullptr);
    WatcherTest::TearDown();
  }
  PrinterContext context;
  MaintenanceModel model;
  ui::HWND status = nullptr;
};

TEST_F(ControlTaskChild, TheEndReportClearsTheFlagAndASecondStartWaits) {
  ControlTaskRun task;
  context.taskCancelled = 1;
  ASSERT_TRUE(task.Start(context, model, status, 116));
  EXPECT_EQ(context.controlTask, 1u);
  EXPECT_EQ(context.taskCancelled, 0u);
  EXPECT_FALSE(task.Start(context, model, status, 117));  // one runs
  task.Wait(context);
  EXPECT_EQ(g_reports, 1);
  EXPECT_EQ(context.controlTask, 0u);
  ASSERT_TRUE(task.Start(context, model, status, 117));
  task.Wait(context);
  EXPECT_EQ(g_reports, 2);
}

TEST_F(ControlTaskChild, ATaskThatEndsWithoutItsReportFreesTheSequence) {
  ControlTaskRun task;
  // No window to report to: the process ends and no report comes.
  ASSERT_TRUE(task.Start(context, model, nullptr, 116));
  task.Wait(context);
  EXPECT_EQ(context.controlTask, 0u);
  EXPECT_EQ(g_reports, 0);
  // A flag that a task left behind does not block the next start.
  context.controlTask = 1;
  EXPECT_TRUE(task.Start(context, model, status, 116));
  task.Wait(context);
}

}  // namespace
