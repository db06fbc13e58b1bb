#pragma once
// Reads and writes of channels, with the blocking transfer that makes
// progress through a transfer window, and the callback windows that call a
// client's callback in the thread that opened the channel.
#include <cstdint>

#include "platform/ui/types.h"

namespace chanlink {

int32_t ReadChannel(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout_ms);
int32_t WriteChannel(uint16_t handle, const uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout_ms);

// A hidden window of "CVK4CBK_WndClass" for a channel's callback; 0 when it
// cannot be made.
uint32_t MakeCallbackWindow();
ui::LRESULT TransferWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
ui::LRESULT CallBackWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
// Registers the class when this process has not; false when it cannot.
bool RegisterTransferClass();
void UnregisterClasses();

}  // namespace chanlink
