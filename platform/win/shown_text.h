#pragma once
// Text as a terminal may show it: control characters and bytes that are no
// part of UTF-8 become escapes ("\n", "\t", "\x1b"), so that a name or a
// line read from a file can neither steer the terminal nor hide what
// follows it.
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

WIN_API std::string ShownText(std::string_view text);

}  // namespace win
