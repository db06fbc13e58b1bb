#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// A window of any process, as the system's callers hold it; 0 = none.
using WindowHandle = uintptr_t;

// Posts a message to a window without waiting for it to be handled, and
// answers whether it was queued. The window layer installs its poster here
// when it is loaded; until then there are no windows and nothing is queued.
WIN_API bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

using MessagePoster = bool (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Null restores the default (no windows).
WIN_API void SetMessagePoster(MessagePoster poster);

}  // namespace win
