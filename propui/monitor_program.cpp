// Starting the status monitor for a document on a network printer.
#include <memory>

#include "platform/spooler/printer_calls.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "propui/entries.h"

namespace {

constexpr int kWindowTries = 10;
constexpr uint32_t kTryPauseMs = 500;

}  // namespace

ui::HWND StartMonitorProgram() {
  // The spooler names the printer-driver directory; the monitor is looked up
  // there and nowhere else.
  uint8_t dir[512];
  uint32_t needed = 0;
  if (!spl::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, dir, sizeof dir, &needed)) return nullptr;
  // The monitor of the directory's version subfolder 2, else 3.
  std::unique_ptr<win::Process> started;  // dropped at once: the monitor runs on, and is reaped when it ends
  bool ok = false;
  for (const char16_t* name : {u"2\\WATCHER.EXE", u"3\\WATCHER.EXE"}) {
    const auto program = win::FindProgram(name);
    if (!program.empty() && win::Ok(win::Process::Start(program, {"WATCHER.EXE"}, &started))) {
      ok = true;
      break;
    }
  }
  if (!ok) return nullptr;
  started.reset();
  for (int i = 0; i < kWindowTries; ++i) {
    if (ui::HWND w = ui::FindWindowW(u"WATCHER_WndClass", nullptr)) return w;
    win::Sleep(kTryPauseMs);
  }
  return nullptr;
}
