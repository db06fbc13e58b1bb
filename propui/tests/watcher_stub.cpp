// A stand-in status monitor for PROPUI's tests: started without arguments as
// "WATCHER.EXE", it shows a window of class "WATCHER_WndClass" and ends on
// WM_CLOSE, or by itself after a while so that it never lingers.
#include "platform/ui/window.h"

using namespace ui;

namespace {

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_TIMER: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) return 2;
  WNDCLASSW wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"WATCHER_WndClass";
  if (!RegisterClassW(&wc)) return 1;
  HWND w = CreateWindowExW(0, u"WATCHER_WndClass", u"Status monitor", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  if (!w) return 1;
  SetTimer(w, 1, 20000, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}
