#include "platform/win/shown_text.h"

#include <cstdint>

namespace win {

namespace {

// The length of the whole UTF-8 sequence of a printable character at
// `i`, or 0: a stray byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF or a C1 control (U+0080-U+009F) is none.
size_t PrintableSequence(std::string_view text, size_t i) {
  const auto byte = static_cast<uint8_t>(text[i]);
  const size_t n = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<uint8_t>(text[i + 1]);
  if (byte < 0xC2 || (byte == 0xC2 && second < 0xA0) || (byte == 0xE0 && second < 0xA0) ||
      (byte == 0xED && second >= 0xA0) || (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second >= 0x90) ||
      byte > 0xF4)
    return 0;
  return n;
}

// Whether a terminal shows the text as it is: no control character and
// nothing that is no printable UTF-8.
bool ShowsAsIs(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    const size_t n = PrintableSequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ShownText(std::string_view text) {
  if (ShowsAsIs(text)) return std::string(text);
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  auto escape = [&](uint8_t byte) { shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15]; };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '\\') {
      // Doubled among escapes: a "\x1b" shown is then always the byte.
      shown += "\\\\", ++i;
    } else if (byte == '\n') {
      shown += "\\n", ++i;
    } else if (byte == '\t') {
      shown += "\\t", ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte), ++i;
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte), ++i;
    } else if (const size_t n = PrintableSequence(text, i); n != 0) {
      shown.append(text.substr(i, n));
      i += n;
    } else {
      escape(byte), ++i;
    }
  }
  return shown;
}

}  // namespace win
