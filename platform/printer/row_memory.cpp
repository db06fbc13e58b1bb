#include "platform/printer/row_memory.h"

#include <algorithm>
#include <mutex>
#include <utility>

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

// The blocks of pages that are gone, up to kKeptBytes, for the process's
// next pages: memory the system has handed over and cleared already, which
// costs the next page no faults. Pages end on any thread.
constexpr size_t kKeptBytes = size_t{64} << 20;
struct KeptBlocks {
  std::mutex lock;
  std::vector<win::BigBuffer> blocks;
  size_t bytes = 0;
};
// Never destroyed: a page may outlive the statics.
KeptBlocks& Kept() {
  static KeptBlocks* const kept = new KeptBlocks;
  return *kept;
}

// A block of at least `least` bytes, `want` when a new one is made.
win::BigBuffer TakeBlock(size_t least, size_t want) {
  KeptBlocks& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it)
      if (it->size() >= least) {
        win::BigBuffer block = std::move(*it);
        kept.blocks.erase(it);
        kept.bytes -= block.size();
        return block;
      }
  }
  return win::BigBuffer(std::max(want, least));
}

}  // namespace

RowMemory::~RowMemory() {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  for (win::BigBuffer& block : blocks_)
    if (kept.bytes + block.size() <= kKeptBytes) {
      kept.bytes += block.size();
      kept.blocks.push_back(std::move(block));
    }
}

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
    blocks_.push_back(TakeBlock(n, next));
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
