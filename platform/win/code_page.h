#pragma once
// The system's ANSI code page and its double-byte lead bytes.
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The code page of a font's character set (the Windows charset byte of a
// logical font): 1252 for ANSI, 932/936/949/950/1361 for the double-byte
// sets, 874 and 1250-1258 for the others, the system code page for
// DEFAULT_CHARSET; 0 for sets whose codes are the glyphs' own (symbol,
// OEM and unknown sets).
WIN_API uint32_t CharsetCodePage(uint8_t charset);

// Turns character codes of a code page into UTF-16: a single byte, or a
// double-byte code as lead byte x 256 + trail byte. Codes the page does not
// define, and every code of a page that cannot be converted, come out as
// U+FFFD, so a font draws its default glyph for them. Page 0 leaves codes
// as they are.
class WIN_API CodePageDecoder {
 public:
  explicit CodePageDecoder(uint32_t code_page);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;
  char32_t Decode(uint32_t code);

 private:
  uint32_t page_;
  void* converter_;  // iconv_t; null when the page is 0 or unknown
};

// The system code page: the value "ACP" of
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage, as
// decimal text; 1252 (no double-byte characters) when it is absent or not
// a number.
WIN_API uint32_t GetACP();
// True when `byte` starts a double-byte character in the code page: 932
// (0x81-0x9F, 0xE0-0xFC), 936, 949 and 950 (0x81-0xFE); never in others.
WIN_API bool IsDBCSLeadByteEx(uint32_t code_page, uint8_t byte);
// The same in the system code page.
WIN_API bool IsDBCSLeadByte(uint8_t byte);

}  // namespace win
