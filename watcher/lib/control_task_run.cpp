#include "watcher/lib/control_task_run.h"

#include <string>

#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"

namespace {
constexpr uint32_t kEndCeilingMs = 5000;
}

ControlTaskRun::ControlTaskRun() = default;
ControlTaskRun::~ControlTaskRun() = default;

bool ControlTaskRun::Ended() {
  if (process_ && process_->Wait(0)) process_.reset();
  return !process_;
}

bool ControlTaskRun::Start(PrinterContext& c, const MaintenanceModel& model, ui::HWND status_dialog, uint16_t code) {
  if (c.controlTask && !Ended()) return false;
  c.controlTask = 0;
  c.taskCancelled = 0;
  const std::string argument = win::ToUtf8(model.resourceFile) + "," + std::to_string(model.modelIndex) + "," +
                               win::ToUtf8(c.portName) + "," + win::ToUtf8(c.printerName) + "," +
                               std::to_string(ui::HwndToValue(status_dialog)) + "," + std::to_string(code) + ",0";
  // The program comes from the printer-driver directory only, started with
  // an argument vector.
  const win::fs::path program = win::FindProgram(u"WATCHTSK.EXE");
  if (program.empty() || !win::Ok(win::Process::Start(program, {"WATCHTSK.EXE", argument}, &process_))) {
    process_.reset();
    return false;
  }
  c.controlTask = 1;
  return true;
}

void ControlTaskRun::Wait(PrinterContext& c, ui::HWND status_dialog) {
  const win::Deadline ceiling(win::kInfinite);
  while (c.controlTask && !ceiling.Passed()) {
    if (status_dialog && !ui::IsWindow(status_dialog)) return;
    if (win::DispatchPendingMessage(true)) continue;
    if (Ended()) {
      // Its end report may still be queued; a task that died sent none.
      while (win::DispatchPendingMessage(true)) {
      }
      c.controlTask = 0;
      break;
    }
    win::Sleep(10);
  }
  // The task ends right after its end report: it is reaped now, not left a
  // zombie until the next task starts. One that lingers is reaped in the
  // background once it ends.
  if (process_) {
    process_->Wait(kEndCeilingMs);
    process_.reset();
  }
}
