#pragma once
// The link to the status monitor (WATCHER): its main window, registered per
// printer and port in "WATCHER.INI", hears when a previewed job starts its
// document and when its preview begins. A monitor that is not running is
// started and given a bounded time to register.
#include <cstdint>
#include <functional>

#include "platform/ui/types.h"

inline constexpr ui::UINT kMonitorJobPreviewed = 1094;
inline constexpr ui::UINT kMonitorPreviewStarts = 1095;

// Polls for the window of a monitor just started: this many, this far apart.
inline constexpr uint32_t kMonitorPolls = 10;
inline constexpr uint32_t kMonitorPollMs = 500;

// The window registered for the printer and port (a trailing ':' of the
// port dropped); 0 when the settings file cannot be opened or has none.
uint32_t FindStatusMonitorWindow(const char16_t* printer, const char16_t* port);

// Waits for the window of a monitor just started: waits for its start to
// go idle (the monitor marks it once it is up; win::kInfinite, the
// ceiling), then looks for its window up to kMonitorPolls times,
// kMonitorPollMs apart. The window, or null.
ui::HWND AwaitMonitorWindow(const std::function<bool(uint32_t timeout_ms)>& wait_idle,
                            const std::function<ui::HWND()>& find);

// Starts WATCHER from the printer-driver directory for the port and
// printer and waits (bounded) for its window: the window, or null.
ui::HWND StartStatusMonitor(const char16_t* printer, const char16_t* port);

// Sends (or posts) the message to the monitor of the printer and port,
// starting a monitor when none is registered; nothing for the port "FILE".
// A monitor that cannot be had is skipped.
void SendStatusMonitorMessage(const char16_t* printer, const char16_t* port, ui::UINT message, ui::WPARAM wparam,
                              ui::LPARAM lparam, bool send);
