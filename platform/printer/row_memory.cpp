#include "platform/printer/row_memory.h"

#include <algorithm>

namespace printer {

namespace {

// The first block is one huge page; each next one doubles, up to this.
constexpr size_t kFirstBlock = size_t{2} << 20;
constexpr size_t kLargestBlock = size_t{32} << 20;
// Pieces this large (the lists of a plane's rows, which grow by doubling)
// are kept when given back: the next list of the same length takes them.
constexpr size_t kSpareFrom = 4096;
constexpr size_t kSpares = 256;

size_t Rounded(size_t n) { return (n + RowMemory::kAlign - 1) / RowMemory::kAlign * RowMemory::kAlign; }

}  // namespace

void* RowMemory::Allocate(size_t n) {
  n = Rounded(std::max<size_t>(n, 1));
  if (n >= kSpareFrom)
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->first == n) {
        void* p = it->second;
        spare_.erase(it);
        return p;
      }
  if (blocks_.empty() || blocks_.back().size() - used_ < n) {
    if (spare_.capacity() == 0) spare_.reserve(kSpares);
    const size_t next = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size(), kLargestBlock);
    blocks_.emplace_back(std::max(next, n));
    reserved_ += blocks_.back().size();
    used_ = 0;
  }
  void* p = blocks_.back().data() + used_;
  used_ += n;
  return p;
}

void RowMemory::Free(void* p, size_t n) {
  n = Rounded(std::max<size_t>(n, 1));
  if (!blocks_.empty() && used_ >= n && static_cast<uint8_t*>(p) == blocks_.back().data() + used_ - n) {
    used_ -= n;
    return;
  }
  if (n >= kSpareFrom && spare_.size() < spare_.capacity()) spare_.emplace_back(n, p);
}

}  // namespace printer
