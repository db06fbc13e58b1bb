#include "engine/common/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

bool FitsOffset(uint64_t offset, size_t n) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kMax && n <= kMax - offset;
}

}  // namespace

ImageIoFile& ImageIoFile::operator=(ImageIoFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool ImageIoFile::OpenRead(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool ImageIoFile::CreateExclusive(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

bool ImageIoFile::CreateUnique(std::string* path_template) {
  Close();
  fd_ = ::mkostemp(path_template->data(), O_CLOEXEC);
  return fd_ >= 0;
}

bool ImageIoFile::MakeReadable() const { return fd_ >= 0 && ::fchmod(fd_, 0644) == 0; }

bool ImageIoFile::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);  // a deferred write error shows here
  fd_ = -1;
  return rc == 0;
}

bool ImageIoFile::ReadAt(uint64_t offset, void* dst, size_t n) const {
  if (fd_ < 0 || !FitsOffset(offset, n)) return false;
  auto* p = static_cast<uint8_t*>(dst);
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

bool ImageIoFile::WriteAt(uint64_t offset, const void* src, size_t n) const {
  if (fd_ < 0 || !FitsOffset(offset, n)) return false;
  auto* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}

bool ImageIoFile::Resize(uint64_t size) const {
  if (fd_ < 0 || !FitsOffset(size, 0)) return false;
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool ImageIoFile::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // Only a regular file has a size that bounds what can be read from it.
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ImageTempFile::Create() {
  Remove();
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return false;
  std::string dir = (base / "ipp.XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return false;  // mode 0700
  dir_ = dir;
  // The directory is new and ours: the first name is free, but count up as
  // a creator in a shared folder would, and give up after the last one.
  for (int n = 0; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "~IPP%04d.tmp", n);
    std::string path = dir_ + "/" + name;
    if (file_.CreateExclusive(path)) {
      path_ = path;
      return true;
    }
    if (errno != EEXIST) break;
  }
  Remove();
  return false;
}

void ImageTempFile::Remove() {
  file_.Close();
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!dir_.empty()) ::rmdir(dir_.c_str());
  path_.clear();
  dir_.clear();
}

ImageFileWriter::~ImageFileWriter() {
  file_.Close();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ImageFileWriter::Begin(const std::string& path) {
  target_ = path;
  std::string tmpl = path + ".XXXXXX";
  if (!file_.CreateUnique(&tmpl)) return false;
  temp_ = tmpl;
  return true;
}

bool ImageFileWriter::Flush() {
  if (failed_) return false;
  if (!file_.WriteAt(offset_, buffer_.data(), buffer_.size())) {
    failed_ = true;
    return false;
  }
  offset_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool ImageFileWriter::Append(const void* src, size_t n) {
  constexpr size_t kChunk = 1 << 16;
  if (failed_ || !file_.IsOpen()) return false;
  if (buffer_.size() + n > kChunk && !Flush()) return false;
  if (n >= kChunk) {
    if (!file_.WriteAt(offset_, src, n)) {
      failed_ = true;
      return false;
    }
    offset_ += n;
    return true;
  }
  buffer_.append(static_cast<const char*>(src), n);
  return true;
}

bool ImageFileWriter::Commit() {
  if (!file_.IsOpen() || !Flush()) return false;
  // The temporary was made 0600; a finished file reads like any other.
  if (!file_.MakeReadable() || !file_.Close() || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}
