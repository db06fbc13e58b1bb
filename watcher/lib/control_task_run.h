#pragma once
// The control task WATCHTSK as the status monitor starts and waits for it.
#include <cstdint>
#include <memory>

#include "platform/ui/types.h"

struct PrinterContext;
struct MaintenanceModel;
namespace win {
class Process;
}

class ControlTaskRun {
 public:
  ControlTaskRun();
  ~ControlTaskRun();
  ControlTaskRun(const ControlTaskRun&) = delete;
  ControlTaskRun& operator=(const ControlTaskRun&) = delete;

  // Starts "WATCHTSK.EXE" with "res,model,port,printer,window,code,0" when
  // no task runs: clears the task-cancelled flag and, once started, sets
  // the control-task flag. A flag left by a task that has ended does not
  // count as a running task.
  bool Start(PrinterContext& context, const MaintenanceModel& model, ui::HWND status_dialog, uint16_t code);
  // Runs this thread's messages while the task runs: until its end report
  // (WM_USER+32) clears the flag or its process has ended, which clears the
  // flag too; at most the platform's wait ceiling. A monitor that ends (its
  // status dialog, when given, is gone) stops waiting and leaves the task to
  // end by itself: a task may wait long for its port.
  void Wait(PrinterContext& context, ui::HWND status_dialog = nullptr);

 private:
  bool Ended();
  std::unique_ptr<win::Process> process_;
};
