#include "platform/win/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/root.h"

namespace win {

// Threads of one process meet in the entry; processes meet in an flock on
// the entry's file, which the kernel drops when the holder's process ends.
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

}  // namespace

NamedMutex::NamedMutex(std::u16string_view name) {
  std::string path = NamedObjectPath("mutex", name).string();
  std::lock_guard<std::mutex> g(g_table_lock);
  auto& slot = Table()[path];
  entry_ = slot.lock();
  if (entry_) return;
  auto e = std::make_shared<Entry>();
  e->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (e->fd < 0) return;
  entry_ = e;
  slot = e;
}

NamedMutex::~NamedMutex() {
  while (held_ > 0 && Ok(Release())) {
  }
}

Status NamedMutex::Acquire(uint32_t timeout_ms) {
  if (!entry_) return Status::IoError;
  using clock = std::chrono::steady_clock;
  const bool forever = timeout_ms == kInfinite;
  const auto deadline = clock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);
  Entry& e = *entry_;
  const auto me = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lk(e.m);
    if (e.owner == me) {
      ++e.depth;
      ++held_;
      return Status::Ok;
    }
    auto free = [&] { return e.owner == std::thread::id(); };
    if (forever) {
      e.cv.wait(lk, free);
    } else if (!e.cv.wait_until(lk, deadline, free)) {
      return Status::Timeout;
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
    if (!forever && clock::now() >= deadline) return give_up(Status::Timeout);
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(5)) backoff *= 2;
  }
  std::lock_guard<std::mutex> lk(e.m);
  e.depth = 1;
  ++held_;
  return Status::Ok;
}

Status NamedMutex::Release() {
  if (!entry_) return Status::IoError;
  Entry& e = *entry_;
  std::lock_guard<std::mutex> lk(e.m);
  if (e.owner != std::this_thread::get_id() || held_ == 0) return Status::Invalid;
  --held_;
  if (--e.depth == 0) {
    ::flock(e.fd, LOCK_UN);
    e.owner = std::thread::id();
    e.cv.notify_one();
  }
  return Status::Ok;
}

}  // namespace win
