// setup: prepares the installation of the printing system from the
// installation medium. It reads no command line: "cvkins.cfg" beside the
// program says what to copy into the target folder and which install
// engine to start there.
//
//   setup

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/win/command_line.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "setup/embedded_resources.h"
#include "setup/setup_config.h"
#include "setup/setup_run.h"
#include "setup/setup_state.h"

int main(int argc, char** argv) {
  CLI::App app("Prepares the installation of the printing system from the installation medium: copies the files "
               "that cvkins.cfg beside the program names and starts the install engine.\n"
               "Exit code 1 when the files were copied, 0 when not (as the installation medium's\n"
               "programs expect): a missing or incomplete cvkins.cfg is named on standard error\n"
               "and ends with 0; 2 when the runtime root is refused, its own resources cannot be read\n"
               "or the command line holds an option it does not take.",
               "setup");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (!win::RequireSafeRoot("setup")) return 2;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "setup: /proc/self/exe: %s\n", ec.message().c_str());
    return 2;
  }
  if (!win::Ok(win::SetProgramResources(setup::EmbeddedResources()))) {
    std::fprintf(stderr, "setup: its own resources cannot be read\n");
    return 2;
  }
  const int code = setup::RunSetup(self.parent_path());
  // The exit code stays the medium's 0; the reason is named for a person.
  setup::SetupState config;
  config.setupFolder = self.parent_path() / "";
  if (code == 0 && !setup::ReadSetupConfig(config)) {
    std::error_code missing;
    std::fprintf(stderr,
                 std::filesystem::is_regular_file(config.configPath, missing)
                     ? "setup: %s lacks DIVID, InstallName, INIFILE or PRODUCT of [Information] (or names no "
                       "safe folder): nothing was copied\n"
                     : "setup: the configuration %s is missing: nothing was copied\n",
                 config.configPath.c_str());
  }
  return code;
}
