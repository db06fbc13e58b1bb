#include "platform/win/shown_text.h"

#include <cstdint>

namespace win {

std::string ShownText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  auto escape = [&](uint8_t byte) { shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15]; };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '\\') {
      // Doubled: a "\x1b" shown is then always the byte, never the text.
      shown += "\\\\", ++i;
    } else if (byte == '\n') {
      shown += "\\n", ++i;
    } else if (byte == '\t') {
      shown += "\\t", ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte), ++i;
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte), ++i;
    } else {
      // A whole UTF-8 sequence of a printable character stays; a stray byte,
      // an overlong form or a C1 control (U+0080-U+009F) is escaped.
      const size_t n = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
      bool whole = n != 0 && i + n <= text.size();
      for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
      const uint8_t second = whole ? static_cast<uint8_t>(text[i + 1]) : 0;
      if (whole && (byte < 0xC2 || (byte == 0xC2 && second < 0xA0) || (byte == 0xE0 && second < 0xA0) ||
                    (byte == 0xF0 && second < 0x90) || byte > 0xF4))
        whole = false;
      if (!whole) {
        escape(byte), ++i;
        continue;
      }
      shown.append(text.substr(i, n));
      i += n;
    }
  }
  return shown;
}

}  // namespace win
