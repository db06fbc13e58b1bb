#include "platform/win/shell_word.h"

namespace win {

namespace {

// Characters that no POSIX shell treats specially anywhere in a word (a
// "~" or "#" would at its start; "=" only in a command's first word).
bool Plain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_-./:,+=@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && Plain(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace win
