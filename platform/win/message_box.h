#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// Message-box button sets and answers, as the system's callers pass and test
// them.
enum : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconHand = 0x10,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
  kMbSystemModal = 0x1000,
};
enum : int32_t { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a message box owned by the window `owner` (0: none) and answers the
// button chosen. The window layer installs its boxes when it is loaded; until
// then a box is not shown and answers its default button at once, so a
// process without a user never blocks.
WIN_API int32_t ShowMessageBox(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type);

// The default button of a box of this type.
WIN_API int32_t DefaultMessageBoxAnswer(uint32_t type);

using MessageBoxHandler = int32_t (*)(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type);
// The window layer's boxes: set by the window layer as it is loaded, cleared
// (null) as it is unloaded.
WIN_API void SetWindowLayerMessageBox(MessageBoxHandler handler);
// A handler that takes the boxes before the window layer does (a test that
// records them); null removes it.
WIN_API void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace win
