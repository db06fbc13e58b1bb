#include "platform/win/root_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

namespace {

namespace fs = std::filesystem;

// The byte of a lock's own file that stands for the lock (record locks
// need no bytes there).
constexpr off_t kLockByte = 0;
// The root's range file: in the root itself, not under run/, so that
// clearing run/ (or a kind's folder) leaves one anchor of every lock.
constexpr char kRangeFileName[] = "locks";
// The second range file of the brief locks, under run/.
constexpr char kRunRangeFileName[] = "file-locks";
// A file removed or replaced between its opening and its lock is opened
// again at its name; a name that keeps changing fails after this many.
constexpr int kOpenTries = 16;
// A lock's files whose times are older than this are touched at the
// holder's next Keep: cleaners of /tmp remove files unused for days.
constexpr time_t kRefreshAfterS = 60 * 60;

struct flock LockRecord(short type, off_t at) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  return l;
}

}  // namespace

// The byte of the range file that stands for "<kind>/<name>": a 64-bit
// FNV-1a digest kept positive and below the largest offset. Two names
// that meet on one byte only contend with each other; neither is freed.
off_t RootLock::RangeByte(std::string_view kind, std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  };
  add(kind);
  add("/");
  add(name);
  return static_cast<off_t>(h >> 2) + 1;
}

namespace {

// Why the open file cannot serve as a lock file; empty when it can. A file
// with no name left (removed meanwhile) is no reason: its opener tries again.
std::string Unfit(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is no plain file";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (st.st_nlink > 1) return "has other names (a hard link)";
  return {};
}

std::string OpenError(const fs::path& file, int e) {
  if (e == ELOOP) return "is a symbolic link";
  if (e == EISDIR) return "is a folder";
  // The root's run/ folder (or the kind's) was removed while its process ran.
  if (e == ENOENT) return "its folder " + file.parent_path().string() + " is gone (removed meanwhile)";
  return std::strerror(e);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens (making it when missing) a file that can serve as a lock file: its
// descriptor, or -1 with *why "<file>: <reason>".
int OpenLockFile(const fs::path& file, struct stat* st, std::string* why) {
  int fd;
  // Not blocking: a FIFO at the name must not hang the open.
  do fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = file.string() + ": " + OpenError(file, errno);
    return -1;
  }
  std::string unfit = ::fstat(fd, st) != 0 ? std::strerror(errno) : Unfit(*st);
  if (!unfit.empty()) {
    ::close(fd);
    *why = file.string() + ": " + unfit;
    return -1;
  }
  return fd;
}

// Takes byte `at` of fd without waiting: 0 taken, 1 another holder has it,
// -1 failed (errno).
int LockByte(int fd, off_t at) {
  struct flock l = LockRecord(F_WRLCK, at);
  int r;
  do r = ::fcntl(fd, F_OFD_SETLK, &l);
  while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  return errno == EAGAIN || errno == EACCES ? 1 : -1;
}

// Whether a holder has byte `at` of the file: 1 held, 0 free or no file
// there, -1 the file cannot serve (*why).
int AskByte(const fs::path& file, off_t at, std::string* why) {
  int fd;
  do fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    *why = file.string() + ": " + OpenError(file, errno);
    return -1;
  }
  struct stat st {};
  std::string unfit = ::fstat(fd, &st) != 0 ? std::strerror(errno) : Unfit(st);
  if (!unfit.empty()) {
    ::close(fd);
    *why = file.string() + ": " + unfit;
    return -1;
  }
  // Asked, not taken: a holder taking the lock meanwhile is never refused.
  struct flock l = LockRecord(F_WRLCK, at);
  int r;
  do r = ::fcntl(fd, F_OFD_GETLK, &l);
  while (r != 0 && errno == EINTR);
  const int e = errno;
  ::close(fd);
  if (r != 0) {
    *why = file.string() + ": " + std::strerror(e);
    return -1;
  }
  return l.l_type != F_UNLCK ? 1 : 0;
}

// Whether the name still names the open file (whose fstat is `mine`).
bool Names(const fs::path& file, const struct stat& mine) {
  struct stat now {};
  return ::lstat(file.c_str(), &now) == 0 && SameFile(mine, now);
}

bool Names(const fs::path& file, int fd) {
  struct stat mine {};
  return ::fstat(fd, &mine) == 0 && Names(file, mine);
}

// The locks this process holds, for KeepAll. Never destroyed: locks may be
// let go during static destruction.
struct Holders {
  std::mutex mutex;
  std::set<RootLock*> locks;
  std::atomic<int64_t> next_keep{0};  // steady-clock milliseconds
};

Holders& TheHolders() {
  static Holders* holders = new Holders;
  return *holders;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Moves the lock held on *fd, byte `at`, to the file at `file` when the
// name no longer names it, and touches the file when its times are old.
void KeepAnchor(int* fd, const fs::path& file, off_t at) {
  struct stat mine {}, now {};
  if (::fstat(*fd, &mine) != 0) return;
  if (::lstat(file.c_str(), &now) == 0) {
    if (SameFile(mine, now)) {
      const time_t old = std::time(nullptr) - kRefreshAfterS;
      if (now.st_mtime < old || now.st_atime < old) ::futimens(*fd, nullptr);
      return;
    }
    // A link, a folder, a FIFO, another user's file: not ours to take or
    // remove. The lock keeps its other anchor.
    if (!Unfit(now).empty()) return;
  } else if (errno != ENOENT) {
    return;
  }
  std::string why;
  struct stat st {};
  const int fresh = OpenLockFile(file, &st, &why);
  if (fresh < 0) return;
  // While the old file's lock and the other anchor are held nobody else can
  // hold this one too; should somebody, it stays theirs.
  if (LockByte(fresh, at) != 0 || !Names(file, st)) {
    ::close(fresh);
    return;
  }
  ::close(*fd);
  *fd = fresh;
}

}  // namespace

fs::path RootLock::File(std::string_view kind, std::string_view name) { return NamedObjectPath(kind, FromUtf8(name)); }

fs::path RootLock::RangeFile() { return RuntimeRoot() / kRangeFileName; }

RootLock::RootLock(Anchor first, Anchor second, std::string kind, std::string name, uint64_t root)
    : anchors_{std::move(first), std::move(second)},
      file_(anchors_[1].kind == Anchor::kOwnFile ? anchors_[1].file : fs::path()), kind_(std::move(kind)),
      name_(std::move(name)), root_(root) {}

fs::path RootLock::FileOf(const Anchor& a) const {
  switch (a.kind) {
    case Anchor::kOwnFile: return File(kind_, name_);
    case Anchor::kRangeFile: return RangeFile();
    case Anchor::kRunRangeFile: return RunDir() / kRunRangeFileName;
  }
  return a.file;
}

LockResult RootLock::Take(std::string_view kind, std::string_view name, std::unique_ptr<RootLock>* lock,
                          std::string* why) {
  // The range first: a taker that finds it held never touches the file.
  return TakeAnchors({Anchor::kRangeFile, RangeFile(), RangeByte(kind, name)},
                     {Anchor::kOwnFile, File(kind, name), kLockByte}, kind, name, true, lock, why);
}

LockResult RootLock::TakeBrief(std::string_view kind, std::string_view name, std::unique_ptr<RootLock>* lock,
                               std::string* why) {
  const off_t byte = RangeByte(kind, name);
  return TakeAnchors({Anchor::kRangeFile, RangeFile(), byte},
                     {Anchor::kRunRangeFile, RunDir() / kRunRangeFileName, byte}, kind, name, false, lock, why);
}

LockResult RootLock::TakeAnchors(Anchor first, Anchor second, std::string_view kind, std::string_view name,
                                 bool kept, std::unique_ptr<RootLock>* lock, std::string* why) {
  lock->reset();
  // A root that is gone is not made again for a lock of a process that
  // outlived it.
  const uint64_t root = RuntimeRootId();
  if (root == 0) {
    if (why) *why = RuntimeRoot().string() + ": the runtime root is missing";
    return LockResult::kFailed;
  }
  std::string reason;
  for (int tries = 0; tries < kOpenTries; ++tries) {
    Anchor* taken[2] = {&first, &second};
    struct stat st[2] {};
    int held = 0;  // of the anchors, taken so far
    LockResult result = LockResult::kTaken;
    for (; held < 2; ++held) {
      Anchor& a = *taken[held];
      a.fd = OpenLockFile(a.file, &st[held], &reason);
      if (a.fd < 0) {
        result = LockResult::kFailed;
        break;
      }
      const int r = LockByte(a.fd, a.byte);
      if (r == 0) continue;
      const int e = errno;
      ::close(a.fd);
      if (r > 0) {
        result = LockResult::kHeld;
      } else {
        reason = a.file.string() + ": " + std::strerror(e);
        result = LockResult::kFailed;
      }
      break;
    }
    // The locks are on the files that were opened: a holder that removed
    // its own file meanwhile (a job's lock goes with its job) left it
    // nameless, and a lock on it would exclude nobody. Such a file is
    // opened again. (The range files are never removed by their holders:
    // one removed by hand meanwhile leaves the other anchor.)
    const bool moved = result == LockResult::kTaken && second.kind == Anchor::kOwnFile &&
                       (!Names(first.file, st[0]) || !Names(second.file, st[1]));
    if (result != LockResult::kTaken || moved) {
      for (int i = held - 1; i >= 0; --i) ::close(taken[i]->fd);
      if (moved) continue;
      if (result == LockResult::kFailed && why) *why = reason;
      return result;
    }
    lock->reset(new RootLock(std::move(first), std::move(second), std::string(kind), std::string(name), root));
    if (kept) {
      (*lock)->kept_ = true;
      Holders& h = TheHolders();
      std::lock_guard<std::mutex> hold(h.mutex);
      h.locks.insert(lock->get());
    }
    return LockResult::kTaken;
  }
  if (why) *why = second.file.string() + ": is removed or replaced as it is locked, again and again";
  return LockResult::kFailed;
}

int RootLock::Held(std::string_view kind, std::string_view name, std::string* why) {
  if (RuntimeRootId() == 0) return 0;  // no root: nobody holds its locks
  std::string range_why, file_why;
  // Either anchor held is the lock held: a file removed under its holder
  // leaves the other.
  const int range = AskByte(RangeFile(), RangeByte(kind, name), &range_why);
  if (range == 1) return 1;
  const int file = AskByte(File(kind, name), kLockByte, &file_why);
  if (file == 1) return 1;
  if (file < 0 || range < 0) {
    if (why) *why = file < 0 ? file_why : range_why;
    return -1;
  }
  return 0;
}

void RootLock::Keep() {
  std::lock_guard<std::mutex> hold(mutex_);
  // A root removed or made again is no longer this lock's: nothing of it
  // is made there.
  if (RuntimeRootId() != root_) return;
  for (Anchor& a : anchors_) KeepAnchor(&a.fd, FileOf(a), a.byte);
}

void RootLock::KeepAll() {
  Holders& h = TheHolders();
  const int64_t now = SteadyMs();
  int64_t due = h.next_keep.load();
  if (now < due || !h.next_keep.compare_exchange_strong(due, now + kKeepStepMs)) return;
  std::lock_guard<std::mutex> hold(h.mutex);
  for (RootLock* lock : h.locks) lock->Keep();
}

RootLock::~RootLock() {
  if (kept_) {
    Holders& h = TheHolders();
    std::lock_guard<std::mutex> hold(h.mutex);
    h.locks.erase(this);
  }
  // Only the file this lock is on: one made again at the name since is
  // another holder's.
  if (remove_ && !file_.empty() && Names(file_, anchors_[1].fd)) ::unlink(file_.c_str());
  // Let go in the order opposite to the take's: a taker tries the first
  // anchor first, so it finds the lock held until both are let go.
  ::close(anchors_[1].fd);
  ::close(anchors_[0].fd);
}

}  // namespace win
