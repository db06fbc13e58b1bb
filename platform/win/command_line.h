#pragma once
// The command line of the system's programs and tools: every one answers
// --help on standard output with exit 0 and refuses what it does not know
// with a message on standard error and exit 2.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/shown_text.h"

namespace win {

// The options of the command line that no part of the program took: every
// word left over that begins with '-' ("-" alone names standard input).
inline std::vector<std::string> UnknownOptions(const CLI::App& app) {
  std::vector<std::string> unknown;
  for (const std::string& word : app.remaining(true))
    if (word.size() > 1 && word[0] == '-') unknown.push_back(word);
  return unknown;
}

// -1 when the program goes on; else the exit code: 0 after --help, 2 for a
// command line that is not understood. An option the program does not
// know is named before anything else that is wrong (a missing argument, a
// value it refuses), wherever it stands on the line.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    if (const std::vector<std::string> unknown = UnknownOptions(app); !unknown.empty()) {
      std::string named;
      for (const std::string& option : unknown) named += (named.empty() ? "\"" : ", \"") + ShownText(option) + "\"";
      std::fprintf(stderr, "%s: unknown option%s %s (see --help)\n", app.get_name().c_str(),
                   unknown.size() > 1 ? "s" : "", named.c_str());
      return 2;
    }
    app.exit(e);
    return 2;
  }
}

}  // namespace win
