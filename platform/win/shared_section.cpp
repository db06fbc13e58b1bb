/*
 * Keeps a named section in one file, whose header records the size and a commit byte for each data
 * page. Open writes a fresh header under the creation lock or joins the section already held; from
 * there both kinds of opener go through Map, which checks the header and maps header and data
 * separately. Commit, Decommit and IsCommitted work on the shared commit bytes, so a change by one
 * holder shows in the others without a message. The bytes only record state: the data pages stay
 * mapped readable and writable throughout.
 */
#include "platform/win/shared_section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/win/le_bytes.h"
#include "platform/win/object_holders.h"
#include "platform/win/root.h"

namespace win {

namespace {

// The file: a header of whole pages ({u32 magic, u32 0, u64 size}, then one
// byte per data page, 1 while committed), then the data pages, sparse
// until written.
constexpr uint32_t kMagic = 0x54434553;  // "SECT"
constexpr size_t kFixedHeader = 16;

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// The header fills whole pages so that the data after it starts at an offset mmap accepts. For
// 8192 bytes of data it needs 16 + 2 = 18 bytes, raised to 4096; for the largest size, 16 + 262144
// bytes, raised to 65 pages.
size_t HeaderBytes(size_t size) {
  return RoundUp(kFixedHeader + size / SharedSection::kPageSize, SharedSection::kPageSize);
}

}  // namespace

std::unique_ptr<SharedSection> SharedSection::Open(std::u16string_view name, size_t size, bool* created) {
  if (created) *created = false;
  if (size == 0 || size > kMaxSize) return nullptr;
  std::unique_ptr<SharedSection> s(new SharedSection());
  s->fd_ = ::open(NamedObjectPath("section", name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  ObjectOpening opening(s->fd_);
  if (!opening.locked()) return nullptr;
  const bool fresh = opening.Fresh();
  if (fresh) {
    // The size is rounded before it is stored, since Map refuses one that is not whole pages: a
    // request for 5000 bytes makes a section of 8192.
    const size_t data = RoundUp(size, kPageSize);
    uint8_t fixed[kFixedHeader];
    le::Store32(fixed, kMagic);
    le::Store32(fixed + 4, 0);
    le::Store64(fixed + 8, data);
    // Emptying the file first wipes the old commit bytes and data, so the regrown file reads as
    // zeros and no page counts as committed. The fixed header must be in place before Map, which
    // reads the size from it.
    if (::ftruncate(s->fd_, 0) != 0 ||
        ::ftruncate(s->fd_, static_cast<off_t>(HeaderBytes(data) + data)) != 0 ||
        ::pwrite(s->fd_, fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed))
      return nullptr;
  } else if (!opening.Join()) {
    return nullptr;
  }
  if (!s->Map()) return nullptr;
  // A creator joins only once the section is mapped; an opener of a held section has joined above.
  if (fresh && !opening.Join()) return nullptr;
  if (created) *created = fresh;
  return s;
}

std::unique_ptr<SharedSection> SharedSection::OpenExisting(std::u16string_view name, Status* why) {
  auto fail = [why](Status st) {
    if (why) *why = st;
    return nullptr;
  };
  std::unique_ptr<SharedSection> s(new SharedSection());
  s->fd_ = ::open(NamedObjectPath("section", name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (s->fd_ < 0) return fail(Status::NotFound);
  ObjectOpening opening(s->fd_);
  if (!opening.locked()) return fail(Status::Timeout);
  if (opening.Fresh()) {
    opening.Leave();
    return fail(Status::NotFound);
  }
  if (!opening.Join() || !s->Map()) return fail(Status::IoError);
  if (why) *why = Status::Ok;
  return s;
}

// Reads the size from the file's header and maps header and data.
bool SharedSection::Map() {
  uint8_t fixed[kFixedHeader];
  struct stat st {};
  if (::pread(fd_, fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed) || ::fstat(fd_, &st) != 0)
    return false;
  const uint64_t size = le::Load64(fixed + 8);
  // The size is bounded before it enters any arithmetic, so the header and file sizes computed
  // below cannot overflow.
  if (le::Load32(fixed) != kMagic || size == 0 || size > kMaxSize || size % kPageSize != 0) return false;
  const size_t header = HeaderBytes(size);
  // The file must have exactly the expected length, because touching a mapped page beyond its end
  // would raise SIGBUS.
  if (static_cast<uint64_t>(st.st_size) != header + size) return false;
  void* h = ::mmap(nullptr, header, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (h == MAP_FAILED) return false;
  void* d = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(header));
  if (d == MAP_FAILED) {
    ::munmap(h, header);
    return false;
  }
  // The members are set only after both mappings exist, so the destructor never unmaps something
  // that was not mapped.
  header_ = static_cast<uint8_t*>(h);
  header_bytes_ = header;
  data_ = static_cast<uint8_t*>(d);
  size_ = size;
  return true;
}

SharedSection::~SharedSection() {
  if (data_) ::munmap(data_, size_);
  if (header_) ::munmap(header_, header_bytes_);
  if (fd_ >= 0) ::close(fd_);
}

bool SharedSection::InRange(size_t offset, size_t length) const {
  // Comparing length with the room left avoids the sum offset + length, which could wrap around
  // for huge values and pass.
  return data_ && length > 0 && offset < size_ && length <= size_ - offset;
}

Status SharedSection::Commit(size_t offset, size_t length) {
  if (!InRange(offset, length)) return Status::Invalid;
  // The last page is that of the last byte, not of the end: offset 4000 with length 200 ends at
  // byte 4199 and commits pages 0 and 1, while offset 0 with length 4096 commits page 0 alone. The
  // stores are atomic because other processes may read or write the same bytes.
  for (size_t p = offset / kPageSize; p <= (offset + length - 1) / kPageSize; ++p)
    std::atomic_ref<uint8_t>(header_[kFixedHeader + p]).store(1);
  return Status::Ok;
}

Status SharedSection::Decommit(size_t offset, size_t length) {
  if (!InRange(offset, length)) return Status::Invalid;
  // Whole pages are dropped even when the range touches them partly: one byte at offset 5000
  // clears all of 4096 to 8191.
  const size_t first = offset / kPageSize, last = (offset + length - 1) / kPageSize;
  for (size_t p = first; p <= last; ++p) std::atomic_ref<uint8_t>(header_[kFixedHeader + p]).store(0);
  // The pages go back to the system and read as zeros in every view.
  const size_t from = first * kPageSize, bytes = (last - first + 1) * kPageSize;
  // KEEP_SIZE leaves the file length alone, which Map checks for later openers. Where the file
  // system cannot punch holes, the pages are zeroed through the shared mapping instead, with the
  // same contents for every holder.
  if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(header_bytes_ + from),
                  static_cast<off_t>(bytes)) != 0)
    std::memset(data_ + from, 0, bytes);
  return Status::Ok;
}

bool SharedSection::IsCommitted(size_t offset) const { return IsCommitted(offset, 1); }

bool SharedSection::IsCommitted(size_t offset, size_t length) const {
  if (!InRange(offset, length)) return false;
  for (size_t p = offset / kPageSize; p <= (offset + length - 1) / kPageSize; ++p)
    if (std::atomic_ref<uint8_t>(header_[kFixedHeader + p]).load() == 0) return false;
  return true;
}

}  // namespace win
