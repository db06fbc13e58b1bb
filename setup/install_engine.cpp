/*
 * Builds the install engine's command line from the setup state and starts it in the target
 * folder. The language choice must already be made, because chosenLanguage is read while the
 * arguments are built.
 */
#include "setup/install_engine.h"

#include <memory>

#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace setup {

namespace {

fs::path EnginePath(const SetupState& s) { return win::ResolveNoCase(s.targetFolder, s.installName); }

}  // namespace

std::vector<std::string> InstallEngineArguments(const SetupState& s) {
  std::vector<std::string> argv = {
      EnginePath(s).string(),
      "-DInstallSteps=%'pre-Install'$(PrinterModelName),optional'post-Install%string",
      "-D",
      "SOURCEPATH=," + s.setupFolder.string() + ",string",
  };
  // CB_GETCURSEL stores -1 when nothing is selected, and that fails the range test, so no LANGPATH
  // is passed.
  if (s.chosenLanguage >= 0 && static_cast<size_t>(s.chosenLanguage) < s.languages.size()) {
    argv.push_back("-D");
    // A folder of DEU gives "LANGPATH=DEU\,string".
    argv.push_back("LANGPATH=," + win::ToUtf8(s.languages[static_cast<size_t>(s.chosenLanguage)].folder) +
                   "\\,string");
  }
  return argv;
}

bool StartInstallEngine(const SetupState& s) {
  std::unique_ptr<win::Process> engine;
  return win::Ok(win::Process::Start(EnginePath(s), InstallEngineArguments(s), &engine, s.targetFolder));
}

}  // namespace setup
