#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/spooler/tools/prnadmin_commands.h"
#include "platform/win/driver_folder.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "platform/win/shell_word.h"
#include "platform/win/text.h"

namespace prnadmin {

namespace fs = std::filesystem;

namespace {

bool HasModule(const fs::path& drivers, const std::string& module) {
  const fs::path file = win::ResolveNoCase(drivers, win::FromUtf8("lib" + win::Module::Stem(win::FromUtf8(module)) + ".so"));
  std::error_code ec;
  return !file.empty() && fs::exists(file, ec);
}

}  // namespace

bool PrepareDriverDirectory(const std::string& module) {
  const fs::path drivers = win::DriversDir();
  // A fresh root: its printer-driver directory is filled from the build's,
  // as the demo fills its own.
  const fs::path build = win::BuildDriverFolder();
  std::string error;
  // Under the fillers' lock: another add filling the folder at this moment
  // is waited for, never raced.
  if (!build.empty() && !win::FillDriverFolder(build, drivers, [&] { return HasModule(drivers, module); }, &error)) {
    std::fprintf(stderr, "prnadmin: the printer-driver directory %s cannot be filled: %s\n", drivers.c_str(),
                 error.c_str());
    return false;
  }
  if (HasModule(drivers, module)) return true;
  std::fprintf(stderr,
               "prnadmin: the printer-driver directory %s holds no %s; link the build's drivers folder into it "
               "(cp -as BUILD/drivers/. %s) and add the printer again\n",
               drivers.c_str(), module.c_str(), win::ShellWord(drivers.string() + "/").c_str());
  return false;
}

}  // namespace prnadmin
