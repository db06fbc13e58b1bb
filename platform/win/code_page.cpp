#include "platform/win/code_page.h"

#include <iconv.h>

#include <string>

#include "platform/win/registry.h"

namespace win {

namespace {

constexpr uint32_t kDefaultCodePage = 1252;
constexpr char32_t kReplacement = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

uint32_t CharsetCodePage(uint8_t charset) {
  switch (charset) {
    case 0: return 1252;    // ANSI
    case 1: return GetACP();  // DEFAULT
    case 128: return 932;   // SHIFTJIS
    case 129: return 949;   // HANGUL
    case 130: return 1361;  // JOHAB
    case 134: return 936;   // GB2312
    case 136: return 950;   // CHINESEBIG5
    case 161: return 1253;  // GREEK
    case 162: return 1254;  // TURKISH
    case 163: return 1258;  // VIETNAMESE
    case 177: return 1255;  // HEBREW
    case 178: return 1256;  // ARABIC
    case 186: return 1257;  // BALTIC
    case 204: return 1251;  // RUSSIAN
    case 222: return 874;   // THAI
    case 238: return 1250;  // EASTEUROPE
    default: return 0;      // SYMBOL, OEM and others: codes are the glyphs'
  }
}

CodePageDecoder::CodePageDecoder(uint32_t code_page) : page_(code_page), converter_(nullptr) {
  if (page_ == 0) return;
  const std::string name = "CP" + std::to_string(page_);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd != kNoConverter) converter_ = cd;
}

CodePageDecoder::~CodePageDecoder() {
  if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

char32_t CodePageDecoder::Decode(uint32_t code) {
  if (page_ == 0) return code;
  if (!converter_ || code > 0xFFFF) return kReplacement;
  char in[2];
  size_t in_left = 0;
  if (code > 0xFF) in[in_left++] = static_cast<char>(code >> 8);
  in[in_left++] = static_cast<char>(code & 0xFF);
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  size_t out_left = sizeof out;
  auto* cd = static_cast<iconv_t>(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a failed code leaves no shift state behind
  // One code must become exactly one character; anything else (undefined,
  // incomplete, or two characters) is not a character of the page.
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
      sizeof out - out_left != 4)
    return kReplacement;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
}

uint32_t GetACP() {
  const auto v = Registry::GetValue(u"HKEY_LOCAL_MACHINE", u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", u"ACP");
  if (!v || v->type != RegType::Sz || v->text.empty() || v->text.size() > 5) return kDefaultCodePage;
  uint32_t page = 0;
  for (char16_t c : v->text) {
    if (c < u'0' || c > u'9') return kDefaultCodePage;
    page = page * 10 + static_cast<uint32_t>(c - u'0');
  }
  return page ? page : kDefaultCodePage;
}

bool IsDBCSLeadByteEx(uint32_t code_page, uint8_t byte) {
  switch (code_page) {
    case 932:  // Japanese
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // Simplified Chinese
    case 949:  // Korean
    case 950:  // Traditional Chinese
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

bool IsDBCSLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(GetACP(), byte); }

}  // namespace win
