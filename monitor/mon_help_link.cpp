#include "monitor/mon_help_link.h"

// The link service lives in its own part of the library; until it is
// there, the reference stays empty and Help does nothing.
extern "C" int32_t MonDoLink(ui::HWND window, uint16_t code, const char16_t* name, const char16_t* port)
    __attribute__((weak));

namespace mon {

int32_t OpenHelpLink(ui::HWND owner, uint16_t code, const char16_t* model) {
  if (!MonDoLink) return -16;
  return MonDoLink(owner, code, model ? model : u"", u"");
}

}  // namespace mon
