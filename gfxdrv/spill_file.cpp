#include "gfxdrv/spill_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine/common/spool_temp_folder.h"
#include "engine/dev_cont.h"
#include "monitor/tlx_error.h"
#include "platform/win/clock.h"
#include "platform/win/lfile.h"
#include "platform/win/owned_file.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"

namespace {

constexpr int32_t kSpillFileFailed = -1604;
constexpr uint32_t kMaxTempDirChars = 144;

bool HasFile(int32_t handle) { return handle > 0; }

int32_t Failed(DeviceContext* dc, int line) {
  dc->spillHandle = win::HFILE_ERROR;
  TlxLogInternalError(kSpillFileFailed, u"gfxdrv/spill_file.cpp", static_cast<uint16_t>(line));
  return kSpillFileFailed;
}

std::u16string KeptName(const DeviceContext* dc) {
  const char16_t* name = dc->spillFileName;
  return std::u16string(name, std::find(name, name + std::size(dc->spillFileName), u'\0'));
}

// Takes the name when its file can be made new; false when the name is
// taken (or cannot be made). The file is held as its owner's while open, so
// the spooler reclaims it when this process dies before deleting it.
bool CreateNew(DeviceContext* dc, const std::u16string& name, bool* exists) {
  const win::HFILE file = win::CreateOwnedFile(win::ToUtf8(name).c_str(), exists);
  if (!HasFile(file)) return false;
  std::copy(name.begin(), name.end(), dc->spillFileName);
  std::fill(dc->spillFileName + name.size(), std::end(dc->spillFileName), u'\0');
  dc->spillHandle = file;
  dc->spillLength = 0;
  return true;
}

}  // namespace

std::u16string SpillFileName(const std::u16string& dir, uint32_t number) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "~cv%.4x.TMP", number & 0xFFFF);
  return dir + (dir.size() > 3 ? u"\\" : u"") + win::Widen(tail);
}

int32_t OpenSpillFile(DeviceContext* dc) {
  if (HasFile(dc->spillHandle)) return 0;
  bool exists = false;
  const std::u16string kept = KeptName(dc);
  if (!kept.empty() && CreateNew(dc, kept, &exists)) return 0;
  // The name serves this process only, which alone reads the field: a
  // folder whose own path is too long is named by one that serves it.
  const auto fits = [dc](const std::u16string& d) { return SpillFileName(d, 0).size() < std::size(dc->spillFileName); };
  const std::u16string dir = SpoolTempFolderFitting(kMaxTempDirChars, fits);
  if (dir.empty()) return Failed(dc, __LINE__);
  uint32_t number = win::GetTickCount();
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries, ++number) {
    if (CreateNew(dc, SpillFileName(dir, number), &exists)) return 0;
    if (!exists) break;
  }
  return Failed(dc, __LINE__);
}

void CloseSpillFile(DeviceContext* dc) {
  if (HasFile(dc->spillHandle)) win::_lclose(dc->spillHandle);
  dc->spillHandle = win::HFILE_ERROR;
  const std::u16string name = KeptName(dc);
  if (!name.empty()) win::OpenFile(win::ToUtf8(name).c_str(), win::OF_DELETE);
  dc->spillLength = 0;
}

void DiscardSpillFile(DeviceContext* dc) {
  const std::u16string name = KeptName(dc);
  if (HasFile(dc->spillHandle) && !name.empty() && win::IsFileAt(dc->spillHandle, win::ToUtf8(name).c_str()))
    CloseSpillFile(dc);
}
