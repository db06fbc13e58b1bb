#pragma once
// Tells a test-automation tool, when one runs, what the status monitor
// does: the top-level window titled "Test Automation", looked for at each
// printer request, hears WM_USER+1 at the first such request, WM_USER+2
// when a job's display is reset after it, and WM_USER+3 whenever an error
// is shown. Without the window nothing is sent.
#include "platform/ui/types.h"

class AutomationNotifier {
 public:
  void RequestHandled();
  void JobDisplayReset();
  void ErrorShown();

 private:
  ui::HWND window_ = nullptr;
  bool started_ = false;
};
