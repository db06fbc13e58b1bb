#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/export.h"

// The process's environment block as the system's code sees it ("Path" and
// the like). It is the stand-in's own table, empty at start: nothing here
// ever reaches the real environment of the process, so no name set by the
// system can change what a program or library lookup does.
namespace win {

// Names match without regard to case; nullopt when the variable is not set.
WIN_API std::optional<std::u16string> GetEnvironmentVariableW(std::u16string_view name);
// An empty name is refused; a null value removes the variable.
WIN_API bool SetEnvironmentVariableW(std::u16string_view name, const std::u16string* value);

}  // namespace win
