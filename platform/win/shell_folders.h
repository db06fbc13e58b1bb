#pragma once
// The shell's special folders, as the system names them ("C:\WINNT\Profiles
// \All Users\Start Menu\Programs\Startup"); DrivePath gives their files.
#include <cstdint>
#include <string>

#include "platform/win/export.h"

namespace win {

inline constexpr int kCsidlCommonStartup = 24;  // the Startup folder of all users

// The folder's path, made when `create` and it is missing; empty for a
// folder the stand-in does not know or that cannot be made.
WIN_API std::u16string SHGetSpecialFolderPathW(int csidl, bool create);

}  // namespace win
