#pragma once
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

// UTF-16 <-> UTF-8 without loss: a lone surrogate is carried as its own
// three-byte sequence (as WTF-8 does), so two different names never map to
// one file name.
WIN_API std::string ToUtf8(std::u16string_view s);
WIN_API std::u16string FromUtf8(std::string_view s);

// Case folding as the profile, registry and file-name lookups of the
// platform do it: ASCII and Latin-1 letters fold, others compare exactly.
WIN_API char16_t FoldCase(char16_t c);
WIN_API std::u16string Fold(std::u16string_view s);
WIN_API bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
WIN_API bool EqualsNoCase(std::string_view a, std::string_view b);

// The next character of 8-bit text in the system's single-byte code page:
// one byte on, and none at the terminating 0 byte.
WIN_API const char* CharNextA(const char* p);

// Convenience for literals and ASCII: widens byte by byte.
WIN_API std::u16string Widen(std::string_view ascii);

}  // namespace win
