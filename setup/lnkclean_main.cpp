// lnkclean: removes the suite's shortcuts from the Startup folder of all
// users. The shortcuts' names are strings of the string library STRPACK2,
// named by their ids.
//
//   lnkclean /I STARTUP WORD ID [ID ...]
//
// Exit code 1 when no removal was asked for or the removal finished, 0 when
// the string library or the Startup folder cannot be found or an id has no
// string.
#include <string>
#include <vector>

#include "platform/win/command_line.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "setup/lnkclean.h"

int main(int argc, char** argv) {
  CLI::App app("Removes the suite's shortcuts from the Startup folder of all users: /I STARTUP, a word that is "
               "not used, then the string ids of the shortcuts' names in the string library STRPACK2.",
               "lnkclean");
  std::vector<std::string> words;
  app.add_option("command", words, "/I STARTUP WORD ID [ID ...]");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (!win::RequireSafeRoot("lnkclean")) return 2;
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return setup::RunLnkClean(win::FromUtf8(line));
}
