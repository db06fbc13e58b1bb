/*
 * Backs each named block with a file that its holders map shared. Both ways of opening take the
 * creation lock through ObjectOpening, ask whether the block is fresh, and join as a holder before
 * they hand it out. A fresh block is sized, mapped and initialised before the join, all under that
 * lock, so later openers find it complete. The object owns the descriptor and the mapping, and its
 * destructor also cleans up after an open that fails halfway.
 */
#include "platform/win/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/object_holders.h"
#include "platform/win/root.h"

namespace win {

std::unique_ptr<SharedMemory> SharedMemory::Open(std::u16string_view name, size_t size, bool* created,
                                                 const std::function<void(void*, size_t)>& init) {
  if (created) *created = false;
  if (size == 0) return nullptr;
  std::unique_ptr<SharedMemory> m(new SharedMemory());
  auto path = NamedObjectPath("shm", name);
  m->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Declared after m, so on a failed return it is destroyed first, while the descriptor it was
  // given is still open.
  ObjectOpening opening(m->fd_);
  if (!opening.locked()) return nullptr;
  // Nobody holds it: the block is new, whatever an earlier session left in
  // the file.
  const bool fresh = opening.Fresh();
  if (fresh) {
    // Cutting the file to nothing first drops the old contents; growing it again then gives zeros
    // throughout, even when the old file had the same size.
    if (::ftruncate(m->fd_, 0) != 0 || ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
  } else {
    struct stat st {};
    if (!opening.Join() || ::fstat(m->fd_, &st) != 0) return nullptr;
    // The file only ever grows here. Shrinking it would take pages away from holders that mapped
    // the larger size, and touching those would raise SIGBUS.
    if (static_cast<size_t>(st.st_size) < size && ::ftruncate(m->fd_, static_cast<off_t>(size)) != 0) return nullptr;
  }
  if (!m->Map(size)) return nullptr;
  if (fresh) {
    if (init) init(m->data_, size);
    if (!opening.Join()) return nullptr;
    if (created) *created = true;
  }
  return m;  // the opening gives the creation lock back: now others may open it
}

std::unique_ptr<SharedMemory> SharedMemory::OpenExisting(std::u16string_view name, Status* why) {
  auto fail = [why](Status s) {
    if (why) *why = s;
    return nullptr;
  };
  std::unique_ptr<SharedMemory> m(new SharedMemory());
  auto path = NamedObjectPath("shm", name);
  m->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (m->fd_ < 0) return fail(Status::NotFound);
  ObjectOpening opening(m->fd_);
  if (!opening.locked()) return fail(Status::Timeout);
  if (opening.Fresh()) {
    opening.Leave();
    return fail(Status::NotFound);
  }
  struct stat st {};
  // An empty file is refused because mmap does not accept a length of zero.
  if (!opening.Join() || ::fstat(m->fd_, &st) != 0 || st.st_size <= 0) return fail(Status::IoError);
  if (!m->Map(static_cast<size_t>(st.st_size))) return fail(Status::IoError);
  if (why) *why = Status::Ok;
  return m;
}

bool SharedMemory::Map(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  data_ = p;
  size_ = size;
  return true;
}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace win
