/*
 * Answers one locale item, the user's country code, from a registry value and, when that is
 * absent, from the C library's telephone data. The setters write the same value that the getter
 * looks up first, and nothing is cached here.
 */
#include "platform/win/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win {

namespace {

constexpr char16_t kHive[] = u"HKEY_CURRENT_USER";
constexpr char16_t kKey[] = u"Control Panel\\International";
constexpr char16_t kValue[] = u"iCountry";

std::optional<std::u16string> TelephonePrefix() {
  locale_t loc = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return std::nullopt;
  const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, loc);
  std::optional<std::u16string> out;
  if (prefix && *prefix) out = FromUtf8(prefix);
  freelocale(loc);
  return out;
}

// A value of any type but Sz ends the search without trying the locale, which is how the number
// stored by SetUserCountryUnreadable makes the item unreadable.
std::optional<std::u16string> UserCountry() {
  if (auto v = Registry::GetValue(kHive, kKey, kValue)) {
    if (v->type != RegType::Sz) return std::nullopt;
    return v->text;
  }
  return TelephonePrefix();
}

}  // namespace

int32_t GetLocaleInfoW(uint32_t locale, uint32_t item, char16_t* buffer, int32_t n) {
  if (locale != kLocaleUserDefault || item != kLocaleICountry || n < 0) return 0;
  std::optional<std::u16string> text = UserCountry();
  if (!text) return 0;
  // The terminator counts: "49" needs 3, so a buffer of 2 gets 0 and stays untouched.
  const int32_t need = static_cast<int32_t>(text->size()) + 1;
  if (n == 0) return need;
  if (!buffer || n < need) return 0;
  std::memcpy(buffer, text->c_str(), need * sizeof(char16_t));
  return need;
}

Status SetUserCountry(std::u16string_view code) {
  return Registry::SetValue(kHive, kKey, kValue, RegValue::Text(std::u16string(code)));
}

Status SetUserCountryUnreadable() { return Registry::SetValue(kHive, kKey, kValue, RegValue::Number(0)); }

}  // namespace win
