// custset: the custom-configuration program.
//
//   custset [CODE]
//
// Shows the driver-wide options that "APPRULES.CFG" offers; with an option
// code sets that one option and ends.
#include <cstdio>
#include <string>

#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/custset/lib/custset_dialog.h"
#include "tools/custset/lib/embedded_resources.h"

namespace {

// The codes the driver's links start the program with.
bool IsLinkCode(const std::string& text) {
  // At most three digits get through, so stoi can neither throw nor overflow; "0182" fails on its
  // length and "-1" on its sign.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int code = std::stoi(text);
  // Wider than the table of option codes: 199 passes here, matches no option and so opens the
  // list.
  return (code >= 180 && code <= 199) || (code >= 221 && code <= 249);
}

}  // namespace

// Checks the arguments first, so that help and usage errors need neither the runtime root nor the
// resources. Arguments are taken in order, and the first --help or unknown option decides.
int main(int argc, char** argv) {
  std::string argument;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: custset [CODE]\n\n"
          "Shows the printer driver's custom settings that the rules file APPRULES.CFG\n"
          "in the printer-driver directory offers. CODE, an option code (182-198,\n"
          "221-226), sets one option without showing the list; another link code\n"
          "(180-199, 221-249) shows the list, as the driver's links expect. Anything\n"
          "else is refused. Windows are headless here: the options the list showed and\n"
          "how it ended are written on standard output.\n"
          "Exit codes: 0 when it ended, 1 when the runtime root is refused, its own\n"
          "resources cannot be read or the options could not be saved, 2 for an\n"
          "argument that is no link code or an option it does not take.\n");
      return 0;
    }
    if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "custset: unknown option \"%s\" (see --help)\n", arg.c_str());
      return 2;
    }
    // Several arguments are joined with spaces and then fail the link-code test: "182" and "188"
    // become "182 188", which is refused with exit code 2.
    if (!argument.empty()) argument += ' ';
    argument += arg;
  }
  if (!argument.empty() && !IsLinkCode(argument)) {
    std::fprintf(stderr, "custset: \"%s\" is not a link code (180-199 or 221-249; see --help)\n", argument.c_str());
    return 2;
  }
  // Comes before anything that reads or writes settings below the root.
  if (!win::RequireSafeRoot("custset")) return 1;
  // Needed before RunCustset, whose list loads the program icon from these resources.
  if (!win::Ok(win::SetProgramResources(custset::EmbeddedResources()))) {
    std::fprintf(stderr, "custset: its own resources (the program icon) cannot be read\n");
    return 1;
  }
  return RunCustset(win::FromUtf8(argument));
}
