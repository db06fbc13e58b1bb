#include "engine/common/spool_temp_folder.h"

#include <vector>

#include "engine/common/settings_store.h"
#include "platform/win/drives.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

std::u16string SpoolTempFolder(uint32_t max_chars) {
  int32_t status = 0;
  DriverSettings spooler(&status, u"Spooler");
  std::vector<char16_t> dir(max_chars + 1, u'\0');
  // An empty setting counts as none: it would be the folder the spooler
  // happens to run in.
  if (status != 0 || spooler.RetrieveStr(u"SpoolFileTempDir", dir.data(), max_chars + 1) != 0 || !dir[0])
    return win::FromUtf8(win::SpoolDir().string());
  try {
    return win::FromUtf8(win::DriveFolderPath(win::ToUtf8(dir.data())).string());
  } catch (const std::exception&) {
    return {};
  }
}
