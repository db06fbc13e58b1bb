#include "engine/common/spool_temp_folder.h"

#include <vector>

#include "engine/common/settings_store.h"
#include "platform/win/drives.h"
#include "platform/win/held_folder.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

// The native folder, and the setting's text when the setting named it.
std::u16string TempFolder(uint32_t max_chars, std::u16string* setting) {
  setting->clear();
  int32_t status = 0;
  DriverSettings spooler(&status, u"Spooler");
  std::vector<char16_t> dir(max_chars + 1, u'\0');
  // An empty setting counts as none: it would be the folder the spooler
  // happens to run in.
  if (status != 0 || spooler.RetrieveStr(u"SpoolFileTempDir", dir.data(), max_chars + 1) != 0 || !dir[0])
    return win::FromUtf8(win::SpoolDir().string());
  *setting = dir.data();
  try {
    return win::FromUtf8(win::DriveFolderPath(win::ToUtf8(dir.data())).string());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::u16string SpoolTempFolder(uint32_t max_chars) {
  std::u16string setting;
  return TempFolder(max_chars, &setting);
}

std::u16string SpoolTempFolderFitting(uint32_t max_chars, const std::function<bool(const std::u16string&)>& fits) {
  std::u16string setting;
  const std::u16string folder = TempFolder(max_chars, &setting);
  if (folder.empty() || (!setting.empty() && !fits(setting))) return {};
  if (fits(folder)) return folder;
  const std::u16string held = win::FromUtf8(win::HeldFolderPath(win::ToUtf8(folder)));
  return !held.empty() && fits(held) ? held : std::u16string();
}
