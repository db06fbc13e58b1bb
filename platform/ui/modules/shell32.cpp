// "shell32.dll": the notification-area entry that programs look up by name.
#include "platform/ui/shell.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT ui::BOOL Shell_NotifyIconW(ui::DWORD message, const ui::NOTIFYICONDATAW* data) {
  return ui::Shell_NotifyIconW(message, data);
}
