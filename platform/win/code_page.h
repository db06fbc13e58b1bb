#pragma once
// The system's ANSI code page and its double-byte lead bytes.
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The system code page: the value "ACP" of
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage, as
// decimal text; 1252 (no double-byte characters) when it is absent or not
// a number.
WIN_API uint32_t GetACP();
// True when `byte` starts a double-byte character in the code page: 932
// (0x81-0x9F, 0xE0-0xFC), 936, 949 and 950 (0x81-0xFE); never in others.
WIN_API bool IsDBCSLeadByteEx(uint32_t code_page, uint8_t byte);
// The same in the system code page.
WIN_API bool IsDBCSLeadByte(uint8_t byte);

}  // namespace win
