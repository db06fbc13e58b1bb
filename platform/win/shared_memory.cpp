#include "platform/win/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace win {

namespace {

// Two record locks of the open file description, which the kernel drops
// when the last descriptor of it closes: byte 0 is held shared by every
// opener while it has the memory open; byte 1 is held exclusively by the
// one opener that is deciding whether the memory is new. A shared lock is
// turned into an exclusive one and back in one step, so no third opener
// can come between.
constexpr off_t kHolders = 0, kCreation = 1;

bool SetLock(int fd, short type, off_t byte) {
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

// The creation lock is held only while an opener sizes and fills a block.
bool TakeCreationLock(int fd) {
  const Deadline deadline(kFileLockWaitMs);
  auto backoff = std::chrono::microseconds(100);
  while (!SetLock(fd, F_WRLCK, kCreation)) {
    if ((errno != EAGAIN && errno != EACCES) || deadline.Passed()) return false;
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(2)) backoff *= 2;
  }
  return true;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Open(std::u16string_view name, size_t size, bool* created,
                                                 const std::function<void(void*, size_t)>& init) {
  if (created) *created = false;
  if (size == 0) return nullptr;
  std::unique_ptr<SharedMemory> m(new SharedMemory());
  auto path = NamedObjectPath("shm", name);
  m->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m->fd_ < 0 || !TakeCreationLock(m->fd_)) return nullptr;
  // Nobody else holds byte 0 exactly when the exclusive lock is granted:
  // then the block is new, whatever an earlier session left in the file.
  const bool fresh = SetLock(m->fd_, F_WRLCK, kHolders);
  if (fresh) {
    if (::ftruncate(m->fd_, 0) != 0 || ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
  } else {
    struct stat st {};
    if (!SetLock(m->fd_, F_RDLCK, kHolders) || ::fstat(m->fd_, &st) != 0) return nullptr;
    if (static_cast<size_t>(st.st_size) < size && ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  m->data_ = p;
  m->size_ = size;
  if (fresh) {
    if (init) init(p, size);
    if (!SetLock(m->fd_, F_RDLCK, kHolders)) return nullptr;
    if (created) *created = true;
  }
  SetLock(m->fd_, F_UNLCK, kCreation);  // now others may open it
  return m;
}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace win
