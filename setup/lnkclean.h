#pragma once
// LNKCLEAN: removes the suite's shortcuts from the Startup folder of all
// users, named by string ids of the string library STRPACK2.
#include <string>

namespace setup {

inline constexpr size_t kMaxLnkCleanLine = 144;  // characters of the command line
inline constexpr size_t kMaxShortcutName = 256;

// Runs LNKCLEAN on its command line ("/I STARTUP word id id ...") and
// answers the exit code: 1 when no removal was asked for or it finished;
// 0 without a command line, without the string library or the Startup
// folder, or at an id without a string.
int RunLnkClean(const std::u16string& command_line);

// The removal itself, on the text after the switch.
int RemoveStartupShortcuts(const std::u16string& text);

}  // namespace setup
