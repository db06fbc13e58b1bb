#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// Posting a message to a window, as far as code that tells a window about a
// change needs it. Windows are 32-bit handles (0: none).
//
// The window layer owns windows and their queues and installs its calls here
// once, when it is loaded; until then there are no windows: nothing is a
// window and nothing is posted.

// Queues the message for the window's thread without waiting for it to be
// handled; window 0 queues it for the calling thread. True when it was
// queued.
WIN_API bool PostWindowMessage(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// True while the handle names a window.
WIN_API bool IsWindowHandle(uint32_t window);

struct WindowPoster {
  bool (*post)(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  bool (*is_window)(uint32_t window);
};
// A poster that takes the place of the window layer's (a test's); null (or
// a poster with a null member) restores the window layer's.
WIN_API void SetWindowPoster(const WindowPoster* poster);
// The window layer's calls, installed while it is loaded; null removes them.
WIN_API void SetWindowLayerPoster(const WindowPoster* poster);

}  // namespace win
