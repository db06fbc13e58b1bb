/*
 * Implements the event as one 32-bit word in a file that every holder maps shared, 1 while
 * signalled and 0 otherwise. The constructor settles through ObjectOpening whether the event is
 * new or joined; afterwards Set and Wait change the word atomically and use the futex only to wake
 * or sleep.
 */
#include "platform/win/named_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "platform/win/object_holders.h"
#include "platform/win/root.h"

namespace win {

namespace {

constexpr size_t kMapped = 4096;

// The word lies in a shared file mapping, so the futex is keyed by the
// page and meets the waiters of every process.
void FutexWait(uint32_t* word, uint32_t expected, int ms) {
  // The kernel sleeps only while the word still equals `expected`, so a Set just before the call
  // is not missed. Early returns are harmless because Wait tests again.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FutexWakeOne(uint32_t* word) { ::syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

}  // namespace

NamedEvent::NamedEvent(std::u16string_view name, bool* existed) : NamedEvent(name, true, existed) {}

NamedEvent::NamedEvent(std::u16string_view name, bool may_create, bool* existed) {
  if (existed) *existed = false;
  const auto path = NamedObjectPath("event", name);
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (may_create ? O_CREAT : 0), 0600);
  if (fd_ < 0) {
    status_ = may_create ? Status::IoError : Status::NotFound;
    return;
  }
  ObjectOpening opening(fd_);
  if (!opening.locked()) {
    status_ = Status::Timeout;
    return;
  }
  const bool fresh = opening.Fresh();
  if (fresh && !may_create) {
    opening.Leave();
    status_ = Status::NotFound;
    return;
  }
  // A new event is not signalled, whatever an earlier session left.
  if (fresh && (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, kMapped) != 0)) return;
  void* p = ::mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return;
  if (!opening.Join()) {
    ::munmap(p, kMapped);
    return;
  }
  // Set only after Join succeeds; the failures just above leave it null and status_ at IoError, so
  // valid() is false.
  word_ = static_cast<uint32_t*>(p);
  status_ = Status::Ok;
  if (existed) *existed = !fresh;
}

std::unique_ptr<NamedEvent> NamedEvent::OpenExisting(std::u16string_view name, Status* why) {
  std::unique_ptr<NamedEvent> e(new NamedEvent(name, false, nullptr));
  if (why) *why = e->status_;
  if (!e->valid()) e.reset();
  return e;
}

NamedEvent::~NamedEvent() {
  if (word_) ::munmap(word_, kMapped);
  if (fd_ >= 0) ::close(fd_);
}

Status NamedEvent::Set() {
  if (!word_) return Status::IoError;
  std::atomic_ref<uint32_t> signalled(*word_);
  // Signals do not add up: a second Set before any Wait finds 1 already there and wakes nobody.
  if (signalled.exchange(1) == 0) FutexWakeOne(word_);
  return Status::Ok;
}

Status NamedEvent::Wait(uint32_t timeout_ms) {
  if (!word_) return Status::IoError;
  std::atomic_ref<uint32_t> signalled(*word_);
  const Deadline deadline(timeout_ms);
  for (;;) {
    // Reset each round, because a failed exchange overwrites it with the value found.
    uint32_t one = 1;
    // Tried before the deadline, so a wait of 0 ms can still take a pending signal.
    if (signalled.compare_exchange_strong(one, 0)) return Status::Ok;
    if (deadline.Passed()) return Status::Timeout;
    // Slices, so that a test's clock moving on is seen.
    FutexWait(word_, 0, std::clamp(deadline.LeftMs(), 1, 10));
  }
}

}  // namespace win
