/*
 * Hands out uninitialised memory, aligned and advised for huge pages from 2 MB up and plain malloc
 * below that.
 */
#include "platform/win/big_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace win {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void AdviseHugePages(void* p, size_t n) {
  const auto start = reinterpret_cast<uintptr_t>(p);
  // Rounds inward so that no neighbouring memory is advised: 6 MB starting at 3 MB covers only 4
  // to 8 MB.
  const uintptr_t from = (start + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t to = (start + n) / kHugePage * kHugePage;
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void BigBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

void BigBuffer::Reset(size_t bytes) {
  // The old bytes go first, so a failed allocation leaves the buffer empty.
  bytes_.reset();
  size_ = 0;
  if (bytes == 0) return;
  void* p = nullptr;
  if (bytes >= kHugePage) {
    // Huge pages need their own aligned stretch; a refusal of the advice
    // only costs the faults.
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // The length is rounded up to whole pages, 3 MB to 4 MB, while size_ keeps the requested
    // count.
    p = std::aligned_alloc(kHugePage, whole);
    if (p) madvise(p, whole, MADV_HUGEPAGE);
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  bytes_.reset(static_cast<uint8_t*>(p));
  size_ = bytes;
}

}  // namespace win
