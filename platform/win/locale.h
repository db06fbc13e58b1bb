#pragma once
#include <cstdint>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// Locale items of the user, as GetLocaleInfoW answers them.
inline constexpr uint32_t kLocaleUserDefault = 0x0400;
inline constexpr uint32_t kLocaleICountry = 0x0005;  // country code: the international dialling code, as text

// Copies the item's text and its terminator into buffer and answers the
// characters written; with n == 0 answers the characters needed. 0 when the
// item cannot be read or the buffer is too small.
//
// The user's country code is the value "iCountry" of the key "Control
// Panel\International" in HKEY_CURRENT_USER; when that value is absent, the
// international dialling prefix of the process's telephone locale
// (LC_TELEPHONE) stands for it.
WIN_API int32_t GetLocaleInfoW(uint32_t locale, uint32_t item, char16_t* buffer, int32_t n);

// Sets the user's country code ("49"), or leaves a setting that cannot be
// read, in the registry of the current runtime root.
WIN_API Status SetUserCountry(std::u16string_view code);
WIN_API Status SetUserCountryUnreadable();

}  // namespace win
