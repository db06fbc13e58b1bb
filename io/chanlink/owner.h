#pragma once
// The port-owner program's binding: MLCSetup and MLCCleanup, the window
// procedures of this library's classes, and the process detach.
#include <cstdint>

#include "platform/ui/types.h"

namespace chanlink {

int Setup(uint32_t window);
void Cleanup();
ui::LRESULT P1284WndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

}  // namespace chanlink
