#include "platform/win/root_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

namespace {

// The byte that stands for the lock (record locks need no bytes there).
constexpr off_t kLockByte = 0;
// A file removed or replaced between its opening and its lock is opened
// again at its name; a name that keeps changing fails after this many.
constexpr int kOpenTries = 16;

struct flock LockRecord(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kLockByte;
  l.l_len = 1;
  return l;
}

// Why the open file cannot serve as a lock file; empty when it can. A file
// with no name left (removed meanwhile) is no reason: its opener tries again.
std::string Unfit(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is no plain file";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (st.st_nlink > 1) return "has other names (a hard link)";
  return {};
}

std::string OpenError(const std::filesystem::path& file, int e) {
  if (e == ELOOP) return "is a symbolic link";
  if (e == EISDIR) return "is a folder";
  // The root's run/ folder (or the kind's) was removed while its process ran.
  if (e == ENOENT) return "its folder " + file.parent_path().string() + " is gone (removed meanwhile)";
  return std::strerror(e);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::filesystem::path RootLock::File(std::string_view kind, std::string_view name) {
  return NamedObjectPath(kind, FromUtf8(name));
}

LockResult RootLock::Take(std::string_view kind, std::string_view name, std::unique_ptr<RootLock>* lock,
                          std::string* why) {
  lock->reset();
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return LockResult::kFailed;
  };
  // A root that is gone is not made again for a lock of a process that
  // outlived it.
  if (RuntimeRootId() == 0) return fail(RuntimeRoot().string() + ": the runtime root is missing");
  const std::filesystem::path file = File(kind, name);
  for (int tries = 0; tries < kOpenTries; ++tries) {
    // Not blocking: a FIFO at the name must not hang the open.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return fail(file.string() + ": " + OpenError(file, errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      return fail(file.string() + ": " + std::strerror(e));
    }
    if (const std::string unfit = Unfit(st); !unfit.empty()) {
      ::close(fd);
      return fail(file.string() + ": " + unfit);
    }
    struct flock l = LockRecord(F_WRLCK);
    int r;
    do r = ::fcntl(fd, F_OFD_SETLK, &l);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EAGAIN || e == EACCES) return LockResult::kHeld;
      return fail(file.string() + ": " + std::strerror(e));
    }
    // The lock is on the file that was opened: a holder that removed it
    // meanwhile (a job's lock goes with its job) left this file nameless,
    // and a lock on it would exclude nobody.
    struct stat now {};
    if (::lstat(file.c_str(), &now) != 0 || !SameFile(st, now)) {
      ::close(fd);
      continue;
    }
    lock->reset(new RootLock(fd, file));
    return LockResult::kTaken;
  }
  return fail(file.string() + ": is removed or replaced as it is locked, again and again");
}

int RootLock::Held(std::string_view kind, std::string_view name, std::string* why) {
  if (RuntimeRootId() == 0) return 0;  // no root: nobody holds its locks
  const std::filesystem::path file = File(kind, name);
  int fd;
  do fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    if (why) *why = file.string() + ": " + OpenError(file, errno);
    return -1;
  }
  struct stat st {};
  std::string unfit = ::fstat(fd, &st) != 0 ? std::strerror(errno) : Unfit(st);
  if (!unfit.empty()) {
    ::close(fd);
    if (why) *why = file.string() + ": " + unfit;
    return -1;
  }
  // Asked, not taken: a holder taking the lock meanwhile is never refused.
  struct flock l = LockRecord(F_WRLCK);
  int r;
  do r = ::fcntl(fd, F_OFD_GETLK, &l);
  while (r != 0 && errno == EINTR);
  const int e = errno;
  ::close(fd);
  if (r != 0) {
    if (why) *why = file.string() + ": " + std::strerror(e);
    return -1;
  }
  return l.l_type != F_UNLCK ? 1 : 0;
}

RootLock::~RootLock() {
  if (remove_) {
    // Only the file this lock is on: one made again at the name since is
    // another holder's.
    struct stat mine {}, now {};
    if (::fstat(fd_, &mine) == 0 && ::lstat(file_.c_str(), &now) == 0 && SameFile(mine, now))
      ::unlink(file_.c_str());
  }
  ::close(fd_);  // closing lets the lock go
}

}  // namespace win
