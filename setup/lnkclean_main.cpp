// lnkclean: removes the suite's shortcuts from the Startup folder of all
// users. The shortcuts' names are strings of the string library STRPACK2,
// named by their ids.
//
//   lnkclean /I STARTUP WORD ID [ID ...]
//
// Exit code 1 when no removal was asked for or the removal finished, 0 when
// there is no command line at all, the string library or the Startup folder
// cannot be found or an id has no string.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/command_line.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "setup/lnkclean.h"

int main(int argc, char** argv) {
  CLI::App app("Removes the suite's shortcuts from the Startup folder of all users: /I STARTUP, a word that is "
               "not used, then the string ids of the shortcuts' names in the string library STRPACK2. The exit "
               "codes are the ones the installer reads: 1 when no removal was asked for (a command line that is "
               "not of this form, which is also named on standard error) or the removal finished; 0 when there "
               "is no command line at all (also said on standard error), the string library or the Startup "
               "folder cannot be found or an id has no string; 2 when the runtime root is refused or the command "
               "line holds an option it does not take.",
               "lnkclean");
  std::vector<std::string> words;
  app.add_option("command", words, "/I STARTUP WORD ID [ID ...]");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (!win::RequireSafeRoot("lnkclean")) return 2;
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  std::string second = words.size() > 1 ? words[1] : std::string();
  for (char& c : second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool removal = words.size() >= 4 && (words[0] == "/I" || words[0] == "/i") && second == "startup";
  if (words.empty()) {
    std::fprintf(stderr, "lnkclean: no command line (/I STARTUP WORD ID [ID ...]): nothing is removed\n");
    return setup::RunLnkClean(u"");
  }
  if (!removal) {
    std::fprintf(stderr, "lnkclean: \"%s\" is not /I STARTUP WORD ID [ID ...]: nothing is removed\n", line.c_str());
    // Empty words are a command line too (the caller gave one, with no
    // removal in it): only no command line at all exits 0.
    if (line.empty()) return 1;
    return setup::RunLnkClean(win::FromUtf8(line));
  }
  // An id is a string number: a word that is none would be read as the
  // number of its leading digits and remove some other shortcut.
  for (size_t i = 3; i < words.size(); ++i) {
    const std::string& id = words[i];
    if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(id) > 0xFFFF) {
      std::fprintf(stderr,
                   "lnkclean: \"%s\": the id \"%s\" is not a string number from 0 to 65535: nothing is removed\n",
                   line.c_str(), id.c_str());
      return 1;
    }
  }
  return setup::RunLnkClean(win::FromUtf8(line));
}
