#include "platform/win/file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file_io.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

FileLock::FileLock(const fs::path& guarded, uint32_t timeout_ms) {
  std::error_code ec;
  fs::path abs = fs::absolute(guarded, ec);
  fs::path lock = NamedObjectPath("locks", FromUtf8(abs.string()));
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const Deadline deadline(timeout_ms);
  auto backoff = std::chrono::microseconds(100);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      return;
    }
    if (deadline.Passed()) {
      ::close(fd);
      status_ = Status::Timeout;
      return;
    }
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(2)) backoff *= 2;
  }
  fd_ = fd;
  status_ = Status::Ok;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<std::string> ReadFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  // Sized once for a regular file (print streams run to megabytes); a file
  // that grows meanwhile is still read to its end.
  if (struct stat st{}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Status WriteFileAtomic(const fs::path& p, std::string_view data) {
  if (p.has_parent_path()) MakePrivateDirs(p.parent_path());
  FileReplacer out;
  return out.Begin(p) && out.Append(data.data(), data.size()) && out.Commit() ? Status::Ok : Status::IoError;
}

Status MakePrivateDirs(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return Status::IoError;
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      // Above the folder only existence matters: a link there is the
      // user's own arrangement.
      std::error_code ec;
      if (!fs::is_directory(parent, ec)) MakePrivateDirs(parent);
    }
    // mkdir honours the umask, which may take bits but never adds any.
    if (::mkdir(dir.c_str(), 0700) == 0) ::chmod(dir.c_str(), 0700);
    if (::lstat(dir.c_str(), &st) != 0) return Status::IoError;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return Status::Refused;
  return Status::Ok;
}

}  // namespace win
