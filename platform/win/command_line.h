#pragma once
// The command line of the system's programs and tools: every one answers
// --help on standard output with exit 0 and refuses what it does not know
// with a message on standard error.
#include <CLI/CLI.hpp>

namespace win {

// -1 when the program goes on; else the exit code: 0 after --help,
// `usage_status` for a command line that is not understood.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv, int usage_status = 2) {
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : usage_status;
  }
}

}  // namespace win
