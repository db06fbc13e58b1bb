/*
 * Carries the old file calls out on POSIX descriptors: an HFILE is the descriptor itself. Paths
 * pass through NativePath before they reach the system, and reads and writes loop over
 * interruptions and partial transfers.
 */
#include "platform/win/lfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/win/last_error.h"

namespace win {

namespace {

std::string NativePath(const char* path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

int AccessFlags(uint32_t style) {
  // The mask drops the share bits: 0x0042 gives 2, read and write. The unnamed value 3 opens for
  // reading.
  switch (style & 3) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

HFILE Open(const char* path, int flags) {
  if (!path || !*path) return HFILE_ERROR;
  int fd;
  // The mode 0600 counts only when flags hold O_CREAT. O_CLOEXEC keeps the descriptor from
  // programs this process starts.
  do fd = ::open(NativePath(path).c_str(), flags | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? HFILE_ERROR : fd;
}

}  // namespace

HFILE OpenFile(const char* path, uint32_t style) {
  if (!path || !*path) return HFILE_ERROR;
  // Delete is tested before exist, and both before create. The 1 they answer is no handle and must
  // not be passed to _lclose.
  if (style & OF_DELETE) return ::unlink(NativePath(path).c_str()) == 0 ? 1 : HFILE_ERROR;
  if (style & OF_EXIST) return ::access(NativePath(path).c_str(), F_OK) == 0 ? 1 : HFILE_ERROR;
  int flags = AccessFlags(style);
  // A file created for reading only still has to be emptied.
  if (style & OF_CREATE) flags = (flags == O_RDONLY ? O_RDWR : flags) | O_CREAT | O_TRUNC;
  return Open(path, flags);
}

HFILE _lopen(const char* path, int32_t mode) { return Open(path, AccessFlags(static_cast<uint32_t>(mode))); }

HFILE _lcreat(const char* path, int32_t) { return Open(path, O_RDWR | O_CREAT | O_TRUNC); }

bool IsFileAt(HFILE file, const char* path) {
  if (file < 0 || !path || !*path) return false;
  struct stat open_file {}, named {};
  // Device and inode together identify a file, and the open descriptor keeps its inode from being
  // reused. lstat does not follow a link, so a link at the path does not match its target.
  return ::fstat(file, &open_file) == 0 && ::lstat(NativePath(path).c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

uint32_t _lread(HFILE file, void* buffer, uint32_t count) {
  if (count == 0) return 0;
  if (!buffer) return static_cast<uint32_t>(HFILE_ERROR);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(file, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<uint32_t>(HFILE_ERROR);
    // End of file: the count so far is returned, so a short count means the end was reached.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t _lwrite(HFILE file, const void* buffer, uint32_t count) {
  if (count == 0) return 0;
  if (!buffer) return static_cast<uint32_t>(HFILE_ERROR);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(file, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk (or a file-size limit) is named, so a job that fails
      // for it can say why.
      if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) SetLastError(kErrorDiskFull);
      // Bytes already written are reported as a short count; HFILE_ERROR comes back only when none
      // were.
      return done ? done : static_cast<uint32_t>(HFILE_ERROR);
    }
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int32_t _llseek(HFILE file, int32_t offset, int32_t origin) {
  int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : origin == FILE_BEGIN ? SEEK_SET : -1;
  // An unknown origin is refused before the position moves. From FILE_END, offset -10 in a
  // 100-byte file gives 90.
  if (whence < 0) return HFILE_ERROR;
  off_t pos = ::lseek(file, offset, whence);
  if (pos < 0 || pos > INT32_MAX) return HFILE_ERROR;
  return static_cast<int32_t>(pos);
}

HFILE _lclose(HFILE file) { return ::close(file) == 0 ? 0 : HFILE_ERROR; }

}  // namespace win
