/*
 * Finds the names of the computer and the user by trying sources in a fixed order and taking the
 * first that passes a shared check. The computer's name ends in a hash of the root's path, so an
 * unchanged path gives the same name each time; the user's ends in a fixed word.
 */
#include "platform/win/identity.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

namespace {

constexpr size_t kMaxComputerName = 15;
constexpr size_t kMaxUserName = 80;

// Printable text without the characters that separate names in paths and
// lists; nullopt for anything else.
std::optional<std::u16string> Name(std::string_view text, size_t max) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // The limit counts UTF-8 bytes after trimming. A name that is too long is refused rather than
  // cut, so the caller moves on to its next source.
  if (text.empty() || text.size() > max) return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ',' || c == 0x7F) return std::nullopt;
  return FromUtf8(text);
}

std::optional<std::u16string> FromEnvironment(const char* variable, size_t max) {
  const char* value = std::getenv(variable);
  return value ? Name(value, max) : std::nullopt;
}

std::u16string Upper(std::u16string s) {
  // Only a to z change, by the ASCII distance of 32: 'a' is 97 and becomes 65, 'A'. Other letters
  // stay as they are.
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

std::u16string ComputerName() {
  if (auto name = FromEnvironment("BREVANT_COMPUTERNAME", kMaxComputerName)) return Upper(*name);
  const fs::path root = RuntimeRoot();
  if (std::optional<std::string> text = ReadFile(root / "computername")) {
    // Without a newline find gives npos, and substr then takes the whole text.
    const std::string_view line = std::string_view(*text).substr(0, text->find('\n'));
    if (auto name = Name(line, kMaxComputerName)) return Upper(*name);
  }
  // FNV-1a of the root's path.
  uint32_t hash = 2166136261u;
  for (unsigned char c : root.string()) hash = (hash ^ c) * 16777619u;
  // Eight digits, padded with zeros, and the terminator. With the prefix the name has 11
  // characters, within kMaxComputerName.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", hash);
  return u"BRV" + FromUtf8(digits);
}

std::u16string UserName() {
  if (auto name = FromEnvironment("BREVANT_USERNAME", kMaxUserName)) return *name;
  if (auto name = FromEnvironment("USER", kMaxUserName)) return *name;
  if (const char* login = ::getlogin())
    if (auto name = Name(login, kMaxUserName)) return *name;
  return u"User";
}

bool GetUserNameW(char16_t* buffer, uint32_t* size) {
  if (!size) return false;
  const std::u16string name = UserName();
  const uint32_t needed = static_cast<uint32_t>(name.size() + 1);
  // Sizes count the terminating zero: "User" needs 5, so a buffer of 4 is left untouched and *size
  // becomes 5 for a second call.
  if (!buffer || *size < needed) {
    *size = needed;
    return false;
  }
  name.copy(buffer, name.size());
  // copy writes no terminator of its own.
  buffer[name.size()] = 0;
  *size = needed;
  return true;
}

}  // namespace win
