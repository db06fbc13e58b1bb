#pragma once
// Message boxes. Nothing waits for a user: the answer comes from the test
// script (test::AnswerMessageBoxes) and otherwise is the box's default
// button. Every box shown is kept in a log that tests read.
#include "platform/ui/types.h"

namespace ui {

UI_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

}  // namespace ui
