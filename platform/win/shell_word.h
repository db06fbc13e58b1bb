#pragma once
// A word of a command that the system hands a person to paste into a shell
// (the simulated printer's command for a kept job, say), written so that a
// POSIX shell reads it back as it is, whatever a port name or path holds:
// a word of letters, digits and "_-./:,+=@%" only stays bare; any other is
// put in single quotes, a quote in it written '\''; the empty word is ''.
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

WIN_API std::string ShellWord(std::string_view word);

}  // namespace win
