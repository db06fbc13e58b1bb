#pragma once
// Text as a terminal may show it: control characters and bytes that are no
// part of UTF-8 become escapes ("\n", "\t", "\x1b"), and a backslash is
// doubled ("\\"), so that a name or a line read from a file can neither
// steer the terminal nor hide what follows it, and every escape shown reads
// back one way.
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

WIN_API std::string ShownText(std::string_view text);

}  // namespace win
