/*
 * Keeps the simulated system's language and version as registry values under HKEY_LOCAL_MACHINE.
 * The getters check each value's type and parse its text strictly, falling back to a default; the
 * setters write the same text form that the getters parse. Nothing is cached here, so each query
 * goes back to the registry.
 */
#include "platform/win/system_info.h"

#include <charconv>
#include <cstdio>

#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win {

namespace {

constexpr char16_t kHklm[] = u"HKEY_LOCAL_MACHINE";
constexpr char16_t kLanguageKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
constexpr char16_t kVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A number of at most `digits` digits in `base`; false for anything else.
bool ParseNumber(const std::string& s, int base, size_t digits, uint32_t* out) {
  // The length limit also rules out overflow: four hex or three decimal digits fit easily in 32
  // bits.
  if (s.empty() || s.size() > digits) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  // from_chars stops at the first character it cannot use, so the end must be checked too: "40x"
  // would otherwise pass as 40.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

uint16_t GetSystemDefaultLangID() {
  const auto v = Registry::GetValue(kHklm, kLanguageKey, u"Default");
  uint32_t id = 0;
  if (!v || v->type != RegType::Sz || !ParseNumber(ToUtf8(v->text), 16, 4, &id)) return 0x0409;
  return static_cast<uint16_t>(id);
}

Status SetSystemDefaultLangID(uint16_t id) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", id);
  return Registry::SetValue(kHklm, kLanguageKey, u"Default", RegValue::Text(Widen(hex)));
}

SystemVersion GetSystemVersion() {
  SystemVersion out;
  if (const auto v = Registry::GetValue(kHklm, kVersionKey, u"CurrentVersion"); v && v->type == RegType::Sz) {
    const std::string text = ToUtf8(v->text);
    const size_t dot = text.find('.');
    uint32_t major = 0, minor = 0;
    // Both halves must parse before either is stored: "5.x" gives 4.0, not 5.0. "4.0.1" fails as
    // well, its second half being "0.1".
    if (dot != std::string::npos && ParseNumber(text.substr(0, dot), 10, 3, &major) &&
        ParseNumber(text.substr(dot + 1), 10, 3, &minor))
      out.major = major, out.minor = minor;
  }
  if (const auto v = Registry::GetValue(kHklm, kVersionKey, u"PlatformId"); v && v->type == RegType::Dword)
    out.platform = v->number;
  return out;
}

Status SetSystemVersion(const SystemVersion& v) {
  const std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
  // PlatformId is written only once the version text is stored.
  if (const Status s = Registry::SetValue(kHklm, kVersionKey, u"CurrentVersion", RegValue::Text(Widen(text)));
      !Ok(s))
    return s;
  return Registry::SetValue(kHklm, kVersionKey, u"PlatformId", RegValue::Number(v.platform));
}

std::u16string GetWindowsDirectoryW() { return u"C:\\WINNT"; }
std::u16string GetSystemDirectoryW() { return u"C:\\WINNT\\system32"; }

}  // namespace win
