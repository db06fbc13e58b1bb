/*
 * Two one-byte record locks decide whether a named object is new, shared or held elsewhere. The
 * constructor waits for the creation byte, without which Fresh and Join fail. The holders byte
 * outlives this object: the destructor unlocks the creation byte alone.
 */
#include "platform/win/object_holders.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file_util.h"

namespace win {

namespace {

constexpr off_t kHolders = off_t(1) << 40, kCreation = kHolders + 1;

bool SetLock(int fd, short type, off_t byte) {
  // Open file description lock commands want l_pid zero, hence the zeroed struct.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  int r;
  do r = ::fcntl(fd, F_OFD_SETLK, &l);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

ObjectOpening::ObjectOpening(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  const Deadline deadline(kFileLockWaitMs);
  auto backoff = std::chrono::microseconds(100);
  while (!SetLock(fd_, F_WRLCK, kCreation)) {
    if ((errno != EAGAIN && errno != EACCES) || deadline.Passed()) return;
    std::this_thread::sleep_for(backoff);
    // Pauses double from 100 microseconds: 1600 is still under 2 ms, so they settle at 3200.
    if (backoff < std::chrono::milliseconds(2)) backoff *= 2;
  }
  locked_ = true;
}

ObjectOpening::~ObjectOpening() {
  if (locked_) SetLock(fd_, F_UNLCK, kCreation);
}

bool ObjectOpening::Fresh() { return locked_ && SetLock(fd_, F_WRLCK, kHolders); }

bool ObjectOpening::Join() { return locked_ && SetLock(fd_, F_RDLCK, kHolders); }

void ObjectOpening::Leave() { SetLock(fd_, F_UNLCK, kHolders); }

bool ObjectOpening::HeldElsewhere(int fd) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kHolders;
  l.l_len = 1;
  // Asking about a write lock makes shared holds conflict too.
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

}  // namespace win
