/*
 * Wraps descriptor-based file calls in a C interface where a valid handle is above 0. Opening
 * translates the drive path, opens or creates the file, moves it off descriptor 0 and, for writing
 * modes, seeks to the end. The other calls refuse handles of 0 or below before touching the
 * platform layer and turn its HFILE_ERROR into their own failure values.
 */
#include "halftone/ht_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "engine/common/cv_routines.h"
#include "platform/win/drive_file.h"
#include "platform/win/lfile.h"

namespace {

// Handle 0 means failure to callers, so a file must never get it.
int32_t NotZero(win::HFILE file) {
  // HFILE_ERROR is nonzero too, so a failed open passes through unchanged.
  if (file != 0) return file;
  // Duplicates onto the lowest free descriptor from 1 up; the original is closed whether or not
  // that succeeds.
  const int moved = ::fcntl(file, F_DUPFD_CLOEXEC, 1);
  win::_lclose(file);
  return moved < 0 ? win::HFILE_ERROR : moved;
}

}  // namespace

int32_t CVFOpen(const char* path, int32_t mode, int32_t create) {
  if (!path) return 0;
  try {
    const win::fs::path native = win::DrivePath(path);
    if (native.empty()) return 0;
    win::HFILE file = win::HFILE_ERROR;
    if (!create) file = win::_lopen(native.c_str(), mode);
    if (file == win::HFILE_ERROR) {
      // Made anew: whatever is there goes, and the new file is only ever
      // one this call created.
      std::error_code ec;
      // The removal's error is dropped, as the creation that follows decides the outcome.
      if (create) win::fs::remove(native, ec);
      file = win::CreateNewFile(native);
    }
    file = NotZero(file);
    if (file == win::HFILE_ERROR) return 0;
    if (mode != 0 && win::_llseek(file, 0, win::FILE_END) == win::HFILE_ERROR) {
      win::_lclose(file);
      return 0;
    }
    return file;
  } catch (...) {
    return 0;
  }
}

int32_t CVFClose(int32_t file) { return file > 0 ? win::_lclose(file) : win::HFILE_ERROR; }

uint32_t CVFRead(int32_t file, void* buffer, uint32_t count) {
  if (file <= 0) return 0;
  // A count of 70000 asks for 4464 bytes, and 65536 for none.
  const uint32_t moved = win::_lread(file, buffer, count & 0xFFFF);
  return moved == static_cast<uint32_t>(win::HFILE_ERROR) ? 0 : moved;
}

uint32_t CVFWrite(int32_t file, const void* buffer, uint32_t count) {
  if (file <= 0) return 0;
  const uint32_t moved = win::_lwrite(file, buffer, count & 0xFFFF);
  return moved == static_cast<uint32_t>(win::HFILE_ERROR) ? 0 : moved;
}

int32_t CVFSeek(int32_t file, int32_t origin, int32_t offset) {
  if (file <= 0) return kCVErrFailed;
  return win::_llseek(file, offset, origin) == win::HFILE_ERROR ? kCVErrFailed : 0;
}

int32_t CVRigbaseVersion(char* buffer, uint32_t) {
  // sizeof the array includes the terminating 0: 11 characters make 12 bytes.
  if (buffer) std::memcpy(buffer, dotscrn::kRigbaseVersion, sizeof dotscrn::kRigbaseVersion);
  return 0;
}
