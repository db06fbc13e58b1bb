/*
 * Finds out why spill files cannot be made in the configured folder. It reads the setting, has
 * SpoolTempFolder resolve it, then tests the result on disk, answering with the first reason that
 * applies, or an empty string if there is none.
 */
#include "demo/spill_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "engine/common/settings_store.h"
#include "engine/common/spool_temp_folder.h"
#include "platform/win/text.h"

namespace demo {

namespace {

// The longest folder the spill files' names are made in.
constexpr uint32_t kMaxFolderChars = 144;

}  // namespace

std::string SpillFolderProblem() {
  int32_t status = 0;
  DriverSettings spooler(&status, u"Spooler");
  char16_t setting[kMaxFolderChars + 1] = {};
  if (status != 0 || spooler.RetrieveStr(u"SpoolFileTempDir", setting, kMaxFolderChars + 1) != 0 || !setting[0])
    return {};
  const std::string named = "the spill folder \"" + win::ToUtf8(setting) +
                            "\" of the setting SpoolFileTempDir (section Spooler of WATCHER.INI)";
  const std::u16string folder = SpoolTempFolder(kMaxFolderChars);
  if (folder.empty()) return named + " is refused: it must be a folder on a drive, such as C:\\TEMP";
  const std::filesystem::path path(win::ToUtf8(folder));
  std::error_code ec;
  // With an error code, a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::is_directory(path, ec)) return named + " does not exist (" + path.string() + ")";
  // Creating a file in a folder takes search permission as well as write permission.
  if (::access(path.c_str(), W_OK | X_OK) != 0) return named + " cannot be written (" + path.string() + ")";
  return {};
}

}  // namespace demo
