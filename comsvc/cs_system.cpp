/*
 * Answers questions about the machine and the user, partly with fixed values and partly from the
 * platform/win layer. The queries that return text share one copy helper, so n counts the
 * terminator for each of them, and a text that does not fit is refused, not cut.
 */
#include "comsvc/cs_system.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/identity.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

// A text that does not fit leaves an empty string behind: with n 4, "abc" is copied and "abcd"
// fails.
int32_t CopyOut(const std::u16string& s, char16_t* buffer, uint32_t n) {
  if (!buffer || n == 0) return kCSErrBadArg;
  if (s.size() >= n) {
    buffer[0] = 0;
    return kCSErrBadArg;
  }
  std::memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  return kCSOk;
}

}  // namespace

int32_t CSGetOSVersion() { return kCSWinNT; }

int32_t CSIsVersion98() { return 0; }

int32_t CSSystemArchitecture() {
#if defined(__x86_64__) || defined(__i386__)
  return kArchPentiumMMX;
#else
  return kArchNotIntel;
#endif
}

int32_t CSHaveFloatingPoint() { return 1; }

int32_t CSGetDefaultPaperSize() {
  // The user's own choice in the control panel: "1" Letter, "9" A4.
  auto v = win::Registry::GetValue(u"HKEY_CURRENT_USER", u"Control Panel\\International", u"iPaperSize");
  // Anything else, a missing value included, counts as Letter.
  if (v && v->type == win::RegType::Sz && v->text == u"9") return 0;
  return 1;
}

int32_t CSGetPrinterDriverDir(char16_t* buffer, uint32_t n) {
  return CopyOut(win::FromUtf8(win::DriversDir().string()), buffer, n);
}

int32_t CSPathCat(char16_t* buffer, uint32_t n, const char16_t* name) {
  if (!buffer || !name || n == 0) return kCSErrBadArg;
  // The path is built aside, so name may even point into buffer.
  std::u16string p(buffer);
  if (!p.empty() && p.back() != u'/' && p.back() != u'\\') p += u'/';
  p += name;
  if (p.size() >= n) return kCSErrBadArg;  // the buffer keeps its old path
  std::memcpy(buffer, p.c_str(), (p.size() + 1) * sizeof(char16_t));
  return kCSOk;
}

int32_t CSGetComputerName(char16_t* buffer, uint32_t n) { return CopyOut(win::ComputerName(), buffer, n); }

int32_t CSGetDefaultUserName(char16_t* buffer, uint32_t n) { return CopyOut(win::UserName(), buffer, n); }
