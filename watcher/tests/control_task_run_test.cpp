// The control task WATCHTSK as a real child process: its end report clears
// the control-task flag, a task that ends without one frees the sequence
// too, and a second start while one runs is refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "monitor/monitor.h"
#include "platform/ui/window.h"
#include "watcher/lib/control_task_run.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/tests/status_stand_in.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

// Runs `act` on each child of this process that runs as "WATCHTSK.EXE",
// with its pid and state; how many there were.
template <class F>
int ForControlTasks(F act) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat, name;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    std::getline(std::ifstream(entry.path() / "cmdline"), name, '\0');
    // The parent is the second field after the command's closing bracket.
    const size_t after = stat.rfind(')');
    if (after == std::string::npos || name != "WATCHTSK.EXE") continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + after + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid() &&
        act(static_cast<pid_t>(std::stol(pid)), state))
      ++found;
  }
  return found;
}

// Kills this process's control tasks; how many.
int KillControlTasks() {
  return ForControlTasks([](pid_t pid, char) { return ::kill(pid, SIGKILL) == 0; });
}

class ControlTaskChild : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    AddPrinter(u"Serial", u"COM1:", u"Brevant 600");
    context.Attach(u"Serial", u"COM1:");
    stand_in = std::make_unique<watchertest::StatusStandIn>(&context);
    status = stand_in->window();
    model.resourceFile = u"CVB87RES.DLL";
  }
  void TearDown() override {
    stand_in.reset();
    WatcherTest::TearDown();
  }
  PrinterContext context;
  MaintenanceModel model;
  std::unique_ptr<watchertest::StatusStandIn> stand_in;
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
  EXPECT_EQ(watchertest::StatusStandIn::Reports(), 1);
  EXPECT_EQ(context.controlTask, 0u);
  ASSERT_TRUE(task.Start(context, model, status, 117));
  task.Wait(context);
  EXPECT_EQ(watchertest::StatusStandIn::Reports(), 2);
  // Both tasks are gone, none left a zombie waiting for the next start.
  EXPECT_EQ(ForControlTasks([](pid_t, char) { return true; }), 0);
}

TEST_F(ControlTaskChild, ATaskThatEndsWithoutItsReportFreesTheSequence) {
  ControlTaskRun task;
  // No window to report to: the process ends and no report comes.
  ASSERT_TRUE(task.Start(context, model, nullptr, 116));
  task.Wait(context);
  EXPECT_EQ(context.controlTask, 0u);
  EXPECT_EQ(watchertest::StatusStandIn::Reports(), 0);
  // A flag that a task left behind does not block the next start.
  context.controlTask = 1;
  EXPECT_TRUE(task.Start(context, model, status, 116));
  task.Wait(context);
}

TEST_F(ControlTaskChild, AKilledTaskFreesTheSequence) {
  ControlTaskRun task;
  // Switching status reporting on, the task asks the caller for the outcome
  // and is killed while it waits for the answer.
  int killed = 0;
  watchertest::StatusStandIn::OnOutcome() = [&killed] { killed += KillControlTasks(); };
  ASSERT_TRUE(task.Start(context, model, status, 2112));
  task.Wait(context);
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(context.controlTask, 0u);
  EXPECT_EQ(watchertest::StatusStandIn::Reports(), 0);
  EXPECT_TRUE(task.Start(context, model, status, 116)) << "the next sequence may start its task";
  task.Wait(context);
  EXPECT_EQ(watchertest::StatusStandIn::Reports(), 1);
}

// A monitor that ends while its task runs (its status dialog is destroyed
// meanwhile) stops waiting for the task, which may wait long for its port,
// and leaves it to end by itself.
TEST_F(ControlTaskChild, AMonitorThatEndsLeavesItsTaskToEndByItself) {
  ControlTaskRun task;
  // The task waits for the outcome's answer when the monitor's window goes.
  watchertest::StatusStandIn::OnOutcome() = [this] { ui::DestroyWindow(status); };
  ASSERT_TRUE(task.Start(context, model, status, 2112));
  task.Wait(context, status);
  EXPECT_FALSE(ui::IsWindow(status));
  EXPECT_EQ(context.controlTask, 1u) << "the task was left running";
  for (int i = 0; i < 2000 && ForControlTasks([](pid_t, char state) { return state != 'Z'; }) > 0; ++i)
    ::usleep(5000);
  EXPECT_EQ(ForControlTasks([](pid_t, char state) { return state != 'Z'; }), 0) << "it ended by itself";
}

}  // namespace
