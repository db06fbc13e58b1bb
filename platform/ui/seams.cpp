// The window layer takes over the platform's message-box and message-pump
// seams while it is loaded, so that code written against platform/win (the
// engine's waits, its error boxes) reaches real queues and boxes without
// knowing about this layer.
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"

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

struct SeamOwner {
  SeamOwner() {
    win::SetWindowLayerMessageBox(ShowBox);
    win::SetWindowLayerDispatcher(DispatchOne);
  }
  ~SeamOwner() {
    win::SetWindowLayerMessageBox(nullptr);
    win::SetWindowLayerDispatcher(nullptr);
  }
};

const SeamOwner g_seams;

}  // namespace

}  // namespace ui
