/*
 * Wraps a POSIX descriptor for reads and writes at explicit offsets, and builds on it the
 * replacement of a whole file. A replacement runs Begin, then Append as often as needed, then
 * Commit: bytes gather in a buffer, go to a temporary file beside the target, and a rename puts
 * that file at the target's name. The first failure is kept as the reason and stops later writes.
 */
#include "platform/win/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/win/root.h"
#include "platform/win/root_changes.h"

namespace win {

namespace {

// off_t is signed, so a larger offset would not survive the casts in the calls below. The test
// subtracts because offset + n could wrap: at offset kMax - 10, n = 10 passes and n = 11 fails.
bool FitsOffset(uint64_t offset, size_t n) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kMax && n <= kMax - offset;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    // Two objects must not own one descriptor: left set, the source's destructor would close the
    // number a second time.
    other.fd_ = -1;
  }
  return *this;
}

bool File::OpenRead(const fs::path& path) {
  Close();
  do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool File::CreateExclusive(const fs::path& path, bool* exists) {
  Close();
  if (exists) *exists = false;
  // O_EXCL also refuses a dangling link, so a planted link can never
  // redirect the new file elsewhere.
  do fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0 && exists) *exists = errno == EEXIST;
  return fd_ >= 0;
}

bool File::CreateUnique(std::string* path_template) {
  Close();
  // mkostemp writes the chosen name over the X's in the caller's string, which is then the only
  // record of it.
  fd_ = ::mkostemp(path_template->data(), O_CLOEXEC);  // mode 0600
  return fd_ >= 0;
}

bool File::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // Given up even when close reports an error: Linux has freed the number by then, and a second
  // close could hit a file that another thread has just opened.
  fd_ = -1;
  return rc == 0;
}

bool File::ReadAt(uint64_t offset, void* dst, size_t n) const {
  if (fd_ < 0 || !FitsOffset(offset, n)) return false;
  auto* p = static_cast<uint8_t*>(dst);
  // pread may deliver less than asked: if 100 bytes are wanted and 60 come, the next turn asks for
  // 40 at offset + 60. After a failure dst may be partly filled.
  while (n > 0) {
    ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error or the end of the file: a short read
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool File::WriteAt(uint64_t offset, const void* src, size_t n) const {
  if (fd_ < 0 || !FitsOffset(offset, n)) return false;
  auto* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    // Bytes written in earlier turns stay in the file; nothing is rolled back.
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}

bool File::Resize(uint64_t size) const {
  if (fd_ < 0 || !FitsOffset(size, 0)) return false;
  int rc;
  do rc = ::ftruncate(fd_, static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool File::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // Only a regular file has a size that bounds what can be read from it.
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

FileReplacer::~FileReplacer() {
  file_.Close();
  // temp_ is set only between a successful Begin and the rename in Commit, so a file already moved
  // to the target's name is not touched.
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool FileReplacer::Fail(std::string why) {
  // The first reason is kept, as later failures may only follow from it.
  if (error_.empty()) error_ = std::move(why);
  failed_ = true;
  return false;
}

// Only a file or a link may be replaced: renaming over a device node or
// FIFO would take it away from whoever else uses it.
bool FileReplacer::Replaceable() {
  struct stat st {};
  // A free name counts as replaceable. lstat looks at a link itself, so a link that points to a
  // device still passes as a link.
  if (::lstat(target_.c_str(), &st) != 0) return errno == ENOENT || Fail(std::strerror(errno));
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  refused_ = true;
  return Fail(S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file (a device, FIFO or socket)");
}

bool FileReplacer::Begin(const fs::path& path) {
  target_ = path;
  if (!Replaceable()) return false;
  // In the target's own folder, since rename cannot cross file systems: "a/b.txt" gives
  // "a/b.txt.XXXXXX".
  std::string tmpl = path.string() + ".XXXXXX";
  if (!file_.CreateUnique(&tmpl)) return Fail(std::strerror(errno));
  temp_ = tmpl;
  return true;
}

bool FileReplacer::Flush() {
  if (failed_) return false;
  if (!file_.WriteAt(offset_, buffer_.data(), buffer_.size())) return Fail(std::strerror(errno));
  offset_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool FileReplacer::Append(const void* src, size_t n) {
  constexpr size_t kChunk = 1 << 16;
  if (failed_ || !file_.IsOpen()) return false;
  // With 65000 bytes waiting, 1000 more would pass 65536, so the buffer is written first. A piece
  // of kChunk or more therefore finds the buffer empty below, and its direct write keeps the bytes
  // in order.
  if (buffer_.size() + n > kChunk && !Flush()) return false;
  if (n >= kChunk) {
    if (!file_.WriteAt(offset_, src, n)) return Fail(std::strerror(errno));
    offset_ += n;
    return true;
  }
  buffer_.append(static_cast<const char*>(src), n);
  return true;
}

bool FileReplacer::Commit() {
  if (!file_.IsOpen() || !Flush()) return false;
  // Closed before the rename, so that an error reported only at closing still leaves the old file
  // in place. The name is then checked again, as something else may have appeared there since
  // Begin.
  if (!file_.Close()) return Fail(std::strerror(errno));
  if (!Replaceable()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(std::strerror(errno));
  temp_.clear();
  NoteRootChangeOf(target_);
  return true;
}

fs::path MakePrivateTempDir(std::string_view prefix) {
  std::string dir = (TempDir() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr) return {};  // mode 0700
  return dir;
}

}  // namespace win
