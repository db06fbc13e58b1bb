#pragma once
// ExitWindowsEx: ending the user's session is outside what the stand-in
// does; each request is recorded in the runtime root ("run/session/
// requests") so that a test, or a person, can see that it was asked for.
#include <cstdint>
#include <vector>

#include "platform/ui/types.h"

namespace ui {

constexpr UINT EWX_LOGOFF = 0;

// TRUE once the request is recorded.
UI_API BOOL ExitWindowsEx(UINT flags, DWORD reason);
// The flags of the requests recorded in this runtime root, oldest first.
UI_API std::vector<uint32_t> RecordedSessionEnds();

}  // namespace ui
