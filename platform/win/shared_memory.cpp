#include "platform/win/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/root.h"

namespace win {

namespace {

bool Lock(int fd, int op) {
  while (::flock(fd, op) != 0)
    if (errno != EINTR) return false;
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
  if (m->fd_ < 0) return nullptr;
  // Every opener holds a shared lock while it has the memory open: an
  // exclusive lock that succeeds means nobody else has it.
  bool fresh = false;
  if (::flock(m->fd_, LOCK_EX | LOCK_NB) == 0) {
    if (::ftruncate(m->fd_, 0) != 0 || ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
    fresh = true;
  } else {
    if (!Lock(m->fd_, LOCK_SH)) return nullptr;
    struct stat st {};
    if (::fstat(m->fd_, &st) != 0) return nullptr;
    if (static_cast<size_t>(st.st_size) < size && ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  m->data_ = p;
  m->size_ = size;
  if (fresh) {
    if (init) init(p, size);
    if (!Lock(m->fd_, LOCK_SH)) return nullptr;  // now others may open it
    if (created) *created = true;
  }
  return m;
}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace win
