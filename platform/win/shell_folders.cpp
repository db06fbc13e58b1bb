/*
 * Answers a known folder id with its Windows-style path, after mapping that path to a native
 * directory and checking that it exists.
 */
#include "platform/win/shell_folders.h"

#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"

namespace win {

std::u16string SHGetSpecialFolderPathW(int csidl, bool create) {
  if (csidl != kCsidlCommonStartup) return {};
  const std::u16string path = GetWindowsDirectoryW() + u"\\Profiles\\All Users\\Start Menu\\Programs\\Startup";
  const fs::path native = DrivePath(ToUtf8(path));
  std::error_code ec;
  if (native.empty()) return {};
  // An existing folder is accepted whatever create says; a missing one is made only on request.
  if (!fs::is_directory(native, ec) && (!create || !Ok(MakePrivateDirs(native)))) return {};
  return path;
}

}  // namespace win
