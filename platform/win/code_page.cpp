#include "platform/win/code_page.h"

#include "platform/win/registry.h"

namespace win {

namespace {

constexpr uint32_t kDefaultCodePage = 1252;

}  // namespace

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
