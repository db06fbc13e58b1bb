// The window layer takes over the platform's message-box and message-pump
// seams while it is loaded, so that code written against platform/win (the
// engine's waits, its error boxes) reaches real queues and boxes without
// knowing about this layer.
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"
#include "platform/win/window_post.h"

namespace ui {

namespace {

int32_t ShowBox(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  return MessageBoxW(HwndFromValue(owner), text, caption, type);
}

bool DispatchOne(bool remove) {
  MSG m;
  if (!PeekMessageW(&m, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
  if (!remove) return true;
  if (m.message == WM_QUIT) {
    // Left for the thread's own message loop, which ends on it.
    PostQuitMessage(static_cast<int>(m.wParam));
    return false;
  }
  TranslateMessage(&m);
  DispatchMessageW(&m);
  return true;
}

bool Post(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageW(HwndFromValue(window), message, wparam, lparam) != 0;
}

bool IsLiveWindow(uint32_t window) { return IsWindow(HwndFromValue(window)) != 0; }

constexpr win::WindowPoster kPoster{Post, IsLiveWindow};

struct SeamOwner {
  SeamOwner() {
    win::SetWindowLayerMessageBox(ShowBox);
    win::SetWindowLayerDispatcher(DispatchOne);
    win::SetWindowLayerPoster(&kPoster);
  }
  ~SeamOwner() {
    win::SetWindowLayerMessageBox(nullptr);
    win::SetWindowLayerDispatcher(nullptr);
    win::SetWindowLayerPoster(nullptr);
  }
};

const SeamOwner g_seams;

}  // namespace

}  // namespace ui
