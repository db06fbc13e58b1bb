#pragma once
#include <cstdint>

#include "platform/ui/types.h"

// DLGSVC's message boxes go through the platform's box, which the window
// layer serves (and a test script answers). The owner is used only when it
// is a live window. Types and answers are the platform's message-box values.
int32_t DlgMessageBox(ui::HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);
