// Focus, activation, mouse capture, key state, system colours, cursors.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"

namespace ui {

using namespace detail;

HWND SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    // The focus belongs to a thread's queue, so a window of another thread has the whole call
    // repeated on its own thread, with kSendTimeoutMs as the limit.
    if (!OnOwnThread(*w))
      return reinterpret_cast<HWND>(RunOnWindowThread(
          hwnd, [hwnd] { return reinterpret_cast<LRESULT>(SetFocus(hwnd)); }, kSendTimeoutMs));
  }
  uint32_t old;
  {
    // The lock covers only the change of state. It must be free before the messages below go out,
    // because their handlers may call GetFocus or other functions here that take the same mutex.
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->focus;
    if (old == V(hwnd)) return H(old);
    q->focus = V(hwnd);
    if (Window* w = FindLocked(V(hwnd))) {
      Window* top = TopLevelLocked(w);
      q->active = top->handle;
      g.foreground = top->handle;
    }
  }
  // WM_KILLFOCUS goes out first, when GetFocus already reports the new window. Its handler may
  // destroy either window, hence the fresh IsWindow test before WM_SETFOCUS.
  if (old && IsWindow(H(old))) SendMessageW(H(old), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
  return H(old);
}

HWND GetFocus() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(q->focus) ? H(q->focus) : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  uint32_t old = q->active;
  // An unknown or null handle leaves the active window as it was. A child stands for its top-level
  // window.
  if (Window* w = FindLocked(V(hwnd))) q->active = TopLevelLocked(w)->handle;
  return H(old);
}

HWND GetActiveWindow() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(q->active) ? H(q->active) : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  Window* top = TopLevelLocked(w);
  g.foreground = top->handle;
  // Activation is recorded in the queue that owns the window, which need not be the caller's.
  top->queue->active = top->handle;
  return TRUE;
}

HWND GetForegroundWindow() {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(g.foreground) ? H(g.foreground) : nullptr;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

HWND SetCapture(HWND hwnd) {
  auto q = CurrentQueue();
  uint32_t old;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->capture;
    // A null or unknown handle ends the capture.
    q->capture = FindLocked(V(hwnd)) ? V(hwnd) : 0;
  }
  if (old && old != V(hwnd) && IsWindow(H(old))) SendMessageW(H(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return H(old);
}

BOOL ReleaseCapture() {
  auto q = CurrentQueue();
  uint32_t old;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->capture;
    q->capture = 0;
  }
  if (old && IsWindow(H(old))) SendMessageW(H(old), WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return H(q->capture);
}

int16_t GetKeyState(int virtual_key) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  // Only the low byte of the key code counts. A key that is down gives 0x8000, negative as
  // int16_t; the toggle bit is not reported.
  return g.keys[static_cast<size_t>(virtual_key) & 0xFF] ? static_cast<int16_t>(0x8000) : 0;
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours) {
  if (count < 0 || (count && (!indexes || !colours))) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> gl(GdiLock());
    for (int i = 0; i < count; ++i) SetSysColorLocked(indexes[i], colours[i]);
  }
  // The handles are copied under the lock and messaged after it is released, since handlers may
  // create or destroy windows. Sorting makes the order of the messages follow the handle values.
  std::vector<uint32_t> tops;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    for (auto& [h, w] : g.windows)
      if (IsTopLevel(*w) && !w->destroying) tops.push_back(h);
  }
  std::sort(tops.begin(), tops.end());
  for (uint32_t h : tops) {
    SendMessageW(H(h), WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(H(h), nullptr, TRUE);
  }
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  static std::atomic<HCURSOR> current{nullptr};
  // The cursor is one value for the whole process, swapped in a single step so that threads cannot
  // lose each other's previous value.
  return current.exchange(cursor);
}

BOOL MessageBeep(UINT) { return TRUE; }
}  // namespace ui
