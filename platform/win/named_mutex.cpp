#include "platform/win/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/object_holders.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

// Threads of one process meet in the entry; processes meet in a robust
// process-shared lock in the first page of the entry's file, mapped by
// every holder: taken and given back without a system call while nobody
// waits, and handed on by the kernel when its owner's process ends. The
// page's mark is 1 while the mutex is owned: an owner that got the lock
// sees there whether the last owner gave it back.
//
// A process keeps the last kKept mutexes it stopped using open (it still
// holds them), so that a mutex made and dropped around every call, as a
// renderer does per blit, costs no system call instead of opening, locking,
// marking and closing its file each time.
struct NamedMutex::Entry {
  struct Shared {
    uint8_t mark;
    alignas(64) pthread_mutex_t lock;
  };
  static constexpr size_t kMapped = 4096;
  static_assert(sizeof(Shared) <= kMapped);

  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  int depth = 0;
  int fd = -1;
  Shared* shared = nullptr;
  int objects = 0;  // NamedMutex objects of this process on it; under the table lock
  std::string key;  // in the table
  Deadline recheck{0};  // when its file is to be looked for in the root again
  ~Entry() {
    if (shared) ::munmap(shared, kMapped);
    if (fd >= 0) ::close(fd);
  }
};

namespace {

constexpr size_t kKept = 16;
// How long a kept mutex is trusted to be its root's before its file is
// looked at again (a root's folders cleared while a process runs), on the
// platform clock or in real time, whichever passes first.
constexpr uint32_t kRecheckMs = 10;

struct Table {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<NamedMutex::Entry>> entries;
  std::deque<std::string> kept;  // entries without objects, the most recently dropped first
};
Table& TheTable() {
  static auto* table = new Table();
  return *table;
}

std::string TableKey(std::u16string_view name) { return RuntimeRoot().native() + '\0' + ToUtf8(name); }

// Marks the mutex owned (1) or free (0); answers what the mark was.
uint8_t SwapMark(NamedMutex::Entry& e, uint8_t mark) {
  return std::atomic_ref<uint8_t>(e.shared->mark).exchange(mark);
}

// Gives the entry up without clearing its mark, so that the next owner,
// in this process or another, learns it was abandoned.
void Abandon(NamedMutex::Entry& e) {
  std::lock_guard<std::mutex> lk(e.m);
  if (e.owner != std::this_thread::get_id()) return;
  e.depth = 0;
  ::pthread_mutex_unlock(&e.shared->lock);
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

// Opens the mutex's file and joins its holders; null with the reason in
// *status.
std::shared_ptr<NamedMutex::Entry> OpenEntry(std::u16string_view name, bool may_create, Status* status) {
  const std::string path = NamedObjectPath("mutex", name).string();
  auto e = std::make_shared<NamedMutex::Entry>();
  e->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (may_create ? O_CREAT : 0), 0600);
  if (e->fd < 0) {
    *status = may_create ? Status::IoError : Status::NotFound;
    return nullptr;
  }
  ObjectOpening opening(e->fd);
  if (!opening.locked()) {
    *status = Status::Timeout;
    return nullptr;
  }
  *status = Status::IoError;
  using Shared = NamedMutex::Entry::Shared;
  const bool fresh = opening.Fresh();
  if (fresh) {
    if (!may_create) {
      opening.Leave();
      *status = Status::NotFound;
      return nullptr;
    }
    // A new mutex: whatever an earlier session left is forgotten.
    if (::ftruncate(e->fd, 0) != 0 || ::ftruncate(e->fd, NamedMutex::Entry::kMapped) != 0) return nullptr;
  } else {
    struct stat st {};
    if (::fstat(e->fd, &st) != 0 || st.st_size < off_t(NamedMutex::Entry::kMapped)) return nullptr;
  }
  void* page = ::mmap(nullptr, NamedMutex::Entry::kMapped, PROT_READ | PROT_WRITE, MAP_SHARED, e->fd, 0);
  if (page == MAP_FAILED) return nullptr;
  e->shared = static_cast<Shared*>(page);
  if (fresh) {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int made = ::pthread_mutex_init(&e->shared->lock, &attr);
    ::pthread_mutexattr_destroy(&attr);
    if (made != 0) return nullptr;
  }
  if (!opening.Join()) return nullptr;
  *status = Status::Ok;
  return e;
}

}  // namespace

NamedMutex::NamedMutex(std::u16string_view name) : NamedMutex(name, true) {}

NamedMutex::NamedMutex(std::u16string_view name, bool may_create) {
  const std::string key = TableKey(name);
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  if (auto it = t.entries.find(key); it != t.entries.end()) {
    std::shared_ptr<Entry>& e = it->second;
    // A kept mutex whose file went with its root is no mutex of anybody's:
    // looked at again when it was not lately.
    struct stat st {};
    bool usable = e->objects > 0 || !e->recheck.Passed();
    if (!usable && ::fstat(e->fd, &st) == 0 && st.st_nlink > 0) {
      usable = true;
      e->recheck = Deadline(kRecheckMs);
    }
    // Opened as existing, a kept mutex counts only when another process
    // holds it too.
    const bool found = e->objects > 0 || may_create || ObjectOpening::HeldElsewhere(e->fd);
    if (usable && found) {
      if (e->objects++ == 0) std::erase(t.kept, key);
      entry_ = e;
      status_ = Status::Ok;
      return;
    }
    if (!usable) {
      std::erase(t.kept, key);
      t.entries.erase(it);
    } else {
      status_ = Status::NotFound;
      return;
    }
  }
  entry_ = OpenEntry(name, may_create, &status_);
  if (!entry_) return;
  entry_->objects = 1;
  entry_->key = key;
  entry_->recheck = Deadline(kRecheckMs);
  t.entries[key] = entry_;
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
  if (!entry_) return;
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  if (--entry_->objects > 0) return;
  t.kept.push_front(entry_->key);
  while (t.kept.size() > kKept) {
    t.entries.erase(t.kept.back());
    t.kept.pop_back();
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
  auto give_up = [&](Status why) {
    std::lock_guard<std::mutex> lk(e.m);
    e.owner = std::thread::id();
    e.cv.notify_one();
    return why;
  };
  pthread_mutex_t* lock = &e.shared->lock;
  int taken = ::pthread_mutex_trylock(lock);
  while (taken == EBUSY) {
    if (deadline.Passed()) return give_up(Status::Timeout);
    // Slices, so that a test's clock moving on is seen.
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const long ns = until.tv_nsec + long(std::clamp(deadline.LeftMs(), 1, 10)) * 1000000L;
    until.tv_sec += ns / 1000000000L;
    until.tv_nsec = ns % 1000000000L;
    taken = ::pthread_mutex_clocklock(lock, CLOCK_MONOTONIC, &until);
    if (taken == ETIMEDOUT) taken = EBUSY;
  }
  // An owner's process ended holding it: the mark, still 1, says so.
  if (taken == EOWNERDEAD) taken = ::pthread_mutex_consistent(lock);
  if (taken != 0) return give_up(Status::IoError);
  const bool abandoned = SwapMark(e, 1) == 1;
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
    SwapMark(e, 0);
    ::pthread_mutex_unlock(&e.shared->lock);
    e.owner = std::thread::id();
    e.cv.notify_one();
  }
  t_owned.Forget(entry_);
  return Status::Ok;
}

}  // namespace win
