#include "gfxdrv/status_monitor.h"

#include <string>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace {

constexpr int32_t kShowMinimised = 2, kShowHidden = 0;
// The engine starts the monitor with this code after the printer.
constexpr const char16_t* kDriverStartCode = u"-1";

std::u16string PortKey(const char16_t* port) {
  std::u16string p = port ? port : u"";
  if (!p.empty() && p.back() == u':') p.pop_back();
  return p;
}

}  // namespace

uint32_t FindStatusMonitorWindow(const char16_t* printer, const char16_t* port) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  if (err != 0) return 0;
  const std::u16string key = std::u16string(printer ? printer : u"") + u',' + PortKey(port);
  return store.RetrieveDWord(key.c_str());
}

ui::HWND StartStatusMonitor(const char16_t* printer, const char16_t* port) {
  const std::u16string target = PortKey(port) + u',' + (printer ? printer : u"") + u',' + kDriverStartCode;
  uint32_t pid = 0;
  const int32_t show = CSGetOSVersion() == 1 ? kShowMinimised : kShowHidden;
  // The monitor of the driver directory's version subfolder 2, else 3.
  if (CSCreateProcess({u"2\\WATCHER.EXE", target}, show, 0, &pid) < 0 &&
      CSCreateProcess({u"3\\WATCHER.EXE", target}, show, 0, &pid) < 0)
    return nullptr;
  return AwaitMonitorWindow([pid](uint32_t ms) { return ui::WaitForInputIdle(pid, ms); },
                            [&] { return ui::HwndFromValue(FindStatusMonitorWindow(printer, port)); });
}

ui::HWND AwaitMonitorWindow(const std::function<bool(uint32_t)>& wait_idle, const std::function<ui::HWND()>& find) {
  // The monitor is up once its start is idle: it registers its window
  // before it first waits for messages.
  // A start that ends without going idle (it handed its request to the
  // monitor running) ends the wait too; the looks follow either way.
  wait_idle(win::kInfinite);
  ui::HWND window = nullptr;
  for (uint32_t i = 0; i < kMonitorPolls; ++i) {
    window = find();
    if (window && ui::IsWindow(window)) return window;
    win::Sleep(kMonitorPollMs);
  }
  return window;
}

void SendStatusMonitorMessage(const char16_t* printer, const char16_t* port, ui::UINT message, ui::WPARAM wparam,
                              ui::LPARAM lparam, bool send) {
  if (win::EqualsNoCase(PortKey(port), u"FILE")) return;
  ui::HWND window = ui::HwndFromValue(FindStatusMonitorWindow(printer, port));
  if (!window || !ui::IsWindow(window)) window = StartStatusMonitor(printer, port);
  if (!window || !ui::IsWindow(window)) return;
  // The send is bounded by the window layer: a monitor that hangs is given up.
  if (send)
    ui::SendMessageW(window, message, wparam, lparam);
  else
    ui::PostMessageW(window, message, wparam, lparam);
}
