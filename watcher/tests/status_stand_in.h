#pragma once
// Test support: a window standing for a context's status dialog as far as
// the control task goes: WATCHTSK's end report (WM_USER+32) is counted and
// clears the context's control-task flag; its outcome report (WM_USER+24)
// runs what the test gives.
#include <functional>

#include "platform/ui/window.h"
#include "watcher/lib/printer_context.h"

namespace watchertest {

class StatusStandIn {
 public:
  explicit StatusStandIn(PrinterContext* context) {
    Context() = context;
    Reports() = 0;
    OnOutcome() = nullptr;
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = kClass;
    ui::RegisterClassW(&wc);
    window_ = ui::CreateWindowExW(0, kClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~StatusStandIn() {
    Context() = nullptr;
    ui::DestroyWindow(window_);
    ui::UnregisterClassW(kClass, nullptr);
  }
  StatusStandIn(const StatusStandIn&) = delete;
  StatusStandIn& operator=(const StatusStandIn&) = delete;

  ui::HWND window() const { return window_; }
  // Runs on each outcome report, while the task waits for the answer.
  static std::function<void()>& OnOutcome() {
    static std::function<void()> action;
    return action;
  }
  // End reports received so far.
  static int& Reports() {
    static int reports = 0;
    return reports;
  }

 private:
  static constexpr const char16_t* kClass = u"StatusStandIn";
  static PrinterContext*& Context() {
    static PrinterContext* context = nullptr;
    return context;
  }
  static ui::LRESULT Proc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
    if (m == ui::WM_USER + 32 && Context()) {
      ++Reports();
      Context()->controlTask = 0;
      return 1;
    }
    if (m == ui::WM_USER + 24 && OnOutcome()) OnOutcome()();
    return ui::DefWindowProcW(h, m, w, l);
  }
  ui::HWND window_ = nullptr;
};

}  // namespace watchertest
