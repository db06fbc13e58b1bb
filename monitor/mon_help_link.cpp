/*
 * Passes the request to MonDoLink with an empty port, turning a null model into an empty name.
 */
#include "monitor/mon_help_link.h"

#include "monitor/mon_links.h"

namespace mon {

int32_t OpenHelpLink(ui::HWND owner, uint16_t code, const char16_t* model) {
  return MonDoLink(owner, code, model ? model : u"", u"");
}

}  // namespace mon
