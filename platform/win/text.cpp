/*
 * Converts text between UTF-16 and UTF-8 and compares it without regard to case. The two
 * converters are built as a pair: whatever ToUtf8 writes, FromUtf8 turns back into the same units,
 * lone surrogates included. Malformed bytes become U+FFFD instead of stopping the conversion. The
 * functions share no state, and folding uses fixed ranges, so the process locale has no effect.
 */
#include "platform/win/text.h"

namespace win {

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // Only a high surrogate directly followed by a low one is combined: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. A lone one falls through to the three-byte branch, so D800 becomes
    // ED A0 80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  // Tests the bounds before reading, so a sequence cut off by the end of the text fails here and
  // is treated as stray bytes.
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b, n = 1;
    } else if ((b & 0xE0) == 0xC0 && cont(1)) {
      c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3F), n = 2;
    } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      c = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F), n = 3;
    } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      c = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3F), n = 4;
    } else {
      // Advancing by a single byte lets decoding resume at the next valid start; a trailing E2 82
      // yields two U+FFFD.
      c = 0xFFFD, n = 1;  // a stray byte: not produced by ToUtf8
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      // Surrogate values pass unchanged, which restores lone ones. Four bytes can encode more than
      // 0x10FFFF, and such a value becomes one U+FFFD.
      out += static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c);
    }
    i += n;
  }
  return out;
}

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xD7 is the multiplication sign and 0xF7 the division sign, so that pair must not fold
  // together.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Folds ASCII only: the UTF-8 bytes C3 89 and C3 A9 (É and é) stay different here, while the
// UTF-16 overload treats those letters as equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

const char* CharNextA(const char* p) { return p && *p ? p + 1 : p; }

std::u16string Widen(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  // Going through uint8_t prevents sign extension where char is signed: byte E9 becomes 00E9, not
  // FFE9.
  for (char c : ascii) out += static_cast<char16_t>(static_cast<uint8_t>(c));
  return out;
}

}  // namespace win
