#pragma once
// Starting a program that runs on by itself.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// Starts the program as Process::Start does (arguments as given, the show
// command for StartShowCommand when 0 or more) and leaves it to run on by
// itself, as a background program does: its standard input, output and
// error are /dev/null, so it holds none of its starter's (a `$(...)` around
// the starter returns when the starter ends), and it is reaped when it
// ends. *pid gets its process id when pid is not null.
WIN_API Status StartDetached(const std::filesystem::path& program, const std::vector<std::string>& argv, int show,
                             pid_t* pid);

}  // namespace win
