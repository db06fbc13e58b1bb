#include "platform/win/file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/win/big_buffer.h"
#include "platform/win/clock.h"
#include "platform/win/file_io.h"
#include "platform/win/root.h"
#include "platform/win/root_lock.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace win {

FileLock::FileLock(const fs::path& guarded, uint32_t timeout_ms) {
  std::error_code ec;
  const std::string name = fs::absolute(guarded, ec).string();
  // Made as before, root and all, for a first write of a fresh root.
  RunDir();
  const Deadline deadline(timeout_ms);
  auto backoff = std::chrono::microseconds(100);
  for (;;) {
    // Held on the root's range files: a guarded path leaves no file.
    switch (RootLock::TakeBrief(kFileLockKind, name, &lock_)) {
      case LockResult::kTaken:
        status_ = Status::Ok;
        return;
      case LockResult::kFailed: return;
      case LockResult::kHeld: break;
    }
    if (deadline.Passed()) {
      status_ = Status::Timeout;
      return;
    }
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(2)) backoff *= 2;
  }
}

FileLock::~FileLock() = default;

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

namespace {

// Room for `bytes` in `data`: for a large input in huge pages where the
// system has them, as a first touch of each 4 KB page costs a fault. With
// one huge page more of room, the whole 2 MB pages inside the room cover
// most of the input.
void Reserve(std::string& data, size_t bytes) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes < kHugePage) return data.reserve(bytes);
  data.reserve(bytes + kHugePage);
  AdviseHugePages(data.data(), data.capacity());
}

// Reads to the end, the limit or `enough`. `expect`: the bytes the input
// holds, when known; once the first piece did not end the read, room for
// them is taken at once, so that the text is never moved as it grows.
std::optional<std::string> ReadPieces(int fd, size_t max_bytes, size_t expect, std::string* why,
                                      const std::function<bool(std::string_view)>& enough) {
  auto fail = [why](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    if (static_cast<size_t>(n) > max_bytes - data.size())
      return fail("larger than the limit of " + std::to_string(max_bytes) + " bytes");
    data.append(buf, static_cast<size_t>(n));
    if (enough && enough(data)) break;
    if (data.capacity() < std::min(expect, max_bytes)) Reserve(data, std::min(expect, max_bytes));
  }
  return data;
}

}  // namespace

std::optional<std::string> ReadInputFd(int fd, size_t max_bytes, std::string* why,
                                       const std::function<bool(std::string_view)>& enough) {
  return ReadPieces(fd, max_bytes, 0, why, enough);
}

namespace {

std::string KindProblem(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (!S_ISREG(mode)) return "is not a regular file (a device, FIFO or socket)";
  return {};
}

}  // namespace

std::string InputFileProblem(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::strerror(errno);
  return KindProblem(st.st_mode);
}

std::optional<std::string> ReadInputFile(const fs::path& p, size_t max_bytes, std::string* why,
                                         const std::function<bool(std::string_view)>& enough) {
  // Not waiting on open: a FIFO without a writer would hold it for ever.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::string> data;
  if (::fstat(fd, &st) != 0) {
    if (why) *why = std::strerror(errno);
  } else if (std::string kind = KindProblem(st.st_mode); !kind.empty()) {
    if (why) *why = std::move(kind);
  } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    if (why) *why = "larger than the limit of " + std::to_string(max_bytes) + " bytes";
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    data = ReadPieces(fd, max_bytes, static_cast<size_t>(st.st_size), why, enough);
  }
  ::close(fd);
  return data;
}

Status WriteFileAtomic(const fs::path& p, std::string_view data, std::string* why) {
  if (p.has_parent_path()) MakePrivateDirs(p.parent_path());
  FileReplacer out;
  if (out.Begin(p) && out.Append(data.data(), data.size()) && out.Commit()) return Status::Ok;
  if (why) *why = out.error();
  // A folder that could not be made leaves only "no such file": the place
  // that stopped it says more.
  if (std::string place; why && *why == std::strerror(ENOENT) && !(place = WriteProblem(p)).empty()) *why = place;
  return out.refused() ? Status::Refused : Status::IoError;
}

Status WriteFileAtomic(const fs::path& p, std::string_view data) { return WriteFileAtomic(p, data, nullptr); }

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
