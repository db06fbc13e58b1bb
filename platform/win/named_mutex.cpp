#include "platform/win/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/object_holders.h"
#include "platform/win/root.h"

namespace win {

// Threads of one process meet in the entry; processes meet in an flock on
// the entry's file, which the kernel drops when the holder's process ends.
// The file's first byte is 1 while the mutex is owned: an owner that took
// it and got the lock sees there whether the last owner gave it back.
struct NamedMutex::Entry {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  int depth = 0;
  int fd = -1;
  ~Entry() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

std::mutex g_table_lock;
std::map<std::string, std::weak_ptr<NamedMutex::Entry>>& Table() {
  static auto* table = new std::map<std::string, std::weak_ptr<NamedMutex::Entry>>();
  return *table;
}

// Marks the file owned (1) or free (0); answers what the mark was.
uint8_t SwapMark(int fd, uint8_t mark) {
  uint8_t old = 0;
  if (::pread(fd, &old, 1, 0) != 1) old = 0;
  (void)!::pwrite(fd, &mark, 1, 0);
  return old;
}

// Gives the entry up without clearing its mark, so that the next owner,
// in this process or another, learns it was abandoned.
void Abandon(NamedMutex::Entry& e) {
  std::lock_guard<std::mutex> lk(e.m);
  if (e.owner != std::this_thread::get_id()) return;
  e.depth = 0;
  ::flock(e.fd, LOCK_UN);
  e.owner = std::thread::id();
  e.cv.notify_one();
}

// The mutexes this thread owns; those still owned when it ends are
// abandoned.
struct Owned {
  std::vector<std::weak_ptr<NamedMutex::Entry>> entries;
  ~Owned() {
    for (auto& w : entries)
      if (auto e = w.lock()) Abandon(*e);
  }
  void Forget(const std::shared_ptr<NamedMutex::Entry>& e) {
    std::erase_if(entries, [&](const auto& w) { return !w.owner_before(e) && !e.owner_before(w); });
  }
};
thread_local Owned t_owned;

}  // namespace

NamedMutex::NamedMutex(std::u16string_view name) : NamedMutex(name, true) {}

NamedMutex::NamedMutex(std::u16string_view name, bool may_create) {
  std::string path = NamedObjectPath("mutex", name).string();
  std::lock_guard<std::mutex> g(g_table_lock);
  auto& slot = Table()[path];
  entry_ = slot.lock();
  if (entry_) {
    status_ = Status::Ok;
    return;
  }
  auto e = std::make_shared<Entry>();
  e->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (may_create ? O_CREAT : 0), 0600);
  if (e->fd < 0) {
    status_ = may_create ? Status::IoError : Status::NotFound;
    return;
  }
  ObjectOpening opening(e->fd);
  if (!opening.locked()) {
    status_ = Status::Timeout;
    return;
  }
  if (opening.Fresh()) {
    if (!may_create) {
      opening.Leave();
      status_ = Status::NotFound;
      return;
    }
    SwapMark(e->fd, 0);  // a new mutex: an owner of an earlier session is forgotten
  }
  if (!opening.Join()) {
    status_ = Status::IoError;
    return;
  }
  status_ = Status::Ok;
  entry_ = e;
  slot = e;
}

std::unique_ptr<NamedMutex> NamedMutex::OpenExisting(std::u16string_view name, Status* why) {
  std::unique_ptr<NamedMutex> m(new NamedMutex(name, false));
  if (why) *why = m->status_;
  if (!m->valid()) m.reset();
  return m;
}

NamedMutex::~NamedMutex() {
  while (held_ > 0 && Ok(Release())) {
  }
}

Status NamedMutex::Acquire(uint32_t timeout_ms) {
  if (!entry_) return Status::IoError;
  const Deadline deadline(timeout_ms);
  Entry& e = *entry_;
  const auto me = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lk(e.m);
    if (e.owner == me) {
      ++e.depth;
      ++held_;
      return Status::Ok;
    }
    // Slices, so that a test's clock moving on is seen.
    while (e.owner != std::thread::id()) {
      if (deadline.Passed()) return Status::Timeout;
      e.cv.wait_for(lk, std::chrono::milliseconds(std::clamp(deadline.LeftMs(), 1, 10)));
    }
    e.owner = me;  // claimed within the process; now the other processes
  }
  auto backoff = std::chrono::microseconds(200);
  auto give_up = [&](Status why) {
    std::lock_guard<std::mutex> lk(e.m);
    e.owner = std::thread::id();
    e.cv.notify_one();
    return why;
  };
  while (::flock(e.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return give_up(Status::IoError);
    if (deadline.Passed()) return give_up(Status::Timeout);
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(2)) backoff *= 2;
  }
  const bool abandoned = SwapMark(e.fd, 1) == 1;
  {
    std::lock_guard<std::mutex> lk(e.m);
    e.depth = 1;
    ++held_;
  }
  t_owned.entries.push_back(entry_);
  return abandoned ? Status::Abandoned : Status::Ok;
}

Status NamedMutex::Release() {
  if (!entry_) return Status::IoError;
  Entry& e = *entry_;
  {
    std::lock_guard<std::mutex> lk(e.m);
    if (e.owner != std::this_thread::get_id() || held_ == 0) return Status::Invalid;
    --held_;
    if (--e.depth > 0) return Status::Ok;
    SwapMark(e.fd, 0);
    ::flock(e.fd, LOCK_UN);
    e.owner = std::thread::id();
    e.cv.notify_one();
  }
  t_owned.Forget(entry_);
  return Status::Ok;
}

}  // namespace win
