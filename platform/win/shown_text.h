#pragma once
// Text as a terminal may show it. A text that a terminal shows as it is
// comes back as typed, backslashes and all ("\\srv\prn"). A text with a
// control character or bytes that are no printable UTF-8 is shown with
// those as escapes ("\n", "\t", "\x1b") and its backslashes doubled
// ("\\"), so that it can neither steer the terminal nor hide what follows
// it, and each of its escapes reads back one way.
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

WIN_API std::string ShownText(std::string_view text);

}  // namespace win
