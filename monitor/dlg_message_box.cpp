/*
 * Turns the window handle into the numeric owner the platform box takes, with 0 for a null or dead
 * handle.
 */
#include "monitor/dlg_message_box.h"

#include "platform/ui/window.h"
#include "platform/win/message_box.h"

int32_t DlgMessageBox(ui::HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  const uint32_t owner_value = owner && ui::IsWindow(owner) ? ui::HwndToValue(owner) : 0;
  return win::ShowMessageBox(owner_value, text, caption, type);
}
