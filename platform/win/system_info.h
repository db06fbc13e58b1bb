#pragma once
// What a program asks of the system it runs on: the system's default
// language, its version, and the Windows and system folders. Kept in the
// registry of the runtime root, so that a test (and the programs it starts)
// can stand for another system.
#include <cstdint>
#include <string>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// The system's default language id (primary language in bits 0-9,
// sublanguage above): HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control
// \Nls\Language" value "Default", four hex digits; 0x0409 (US English) when
// it is absent or unreadable.
WIN_API uint16_t GetSystemDefaultLangID();
WIN_API Status SetSystemDefaultLangID(uint16_t id);

// Platform ids as the system numbers them.
enum : uint32_t { kPlatformWin32s = 0, kPlatformWindows = 1, kPlatformWin32NT = 2 };

struct SystemVersion {
  uint32_t platform = kPlatformWin32NT;
  uint32_t major = 4;
  uint32_t minor = 0;
};

// HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows NT\CurrentVersion": value
// "CurrentVersion" ("4.0") and "PlatformId" (a number); Windows NT 4.0 for
// what is absent or unreadable.
WIN_API SystemVersion GetSystemVersion();
WIN_API Status SetSystemVersion(const SystemVersion& v);

// The Windows folder and the system folder as the system names them
// ("C:\WINNT", "C:\WINNT\system32"); DrivePath gives their files.
WIN_API std::u16string GetWindowsDirectoryW();
WIN_API std::u16string GetSystemDirectoryW();

}  // namespace win
