/*
 * Port lists are split by one walk that NthToken and PortInList share, each ending it early by
 * answering true from its callback. Tokens are views into the caller's text.
 */
#include "watcher/printers/comma_list.h"

#include "platform/win/text.h"

namespace {

// Calls f with each token (without its trailing ':') and its 1-based number
// until f answers true; answers whether it did.
template <typename F>
bool ForEachToken(std::u16string_view list, F f) {
  uint32_t n = 1;
  for (;;) {
    const size_t comma = list.find(u',');
    // Without a comma, substr takes the whole rest, so the last token is still visited:
    // "LPT1:,LPT2:" gives "LPT1" as 1 and "LPT2" as 2.
    if (f(WithoutColon(list.substr(0, comma)), n)) return true;
    if (comma == std::u16string_view::npos) return false;
    list.remove_prefix(comma + 1);
    ++n;
  }
}

}  // namespace

std::u16string_view WithoutColon(std::u16string_view text) {
  if (!text.empty() && text.back() == u':') text.remove_suffix(1);
  return text;
}

uint32_t CountTokens(std::u16string_view list) {
  uint32_t count = 1;
  for (char16_t c : list) count += c == u',';
  return count;
}

std::u16string NthToken(std::u16string_view list, uint32_t n) {
  std::u16string found;
  ForEachToken(list, [&](std::u16string_view token, uint32_t k) {
    if (k != n) return false;
    found = token;
    return true;
  });
  return found;
}

bool PortInList(std::u16string_view port, std::u16string_view list) {
  // Only the tokens lose their ':', so a port given as "LPT1:" does not match "LPT1:,LPT2:".
  return ForEachToken(list, [&](std::u16string_view token, uint32_t) { return win::EqualsNoCase(token, port); });
}
