/*
 * Hands out heap blocks with a hidden header in front and counts the live ones by tag. EngAllocMem
 * stores the tag there and EngFreeMem reads it back to lower the same count, so it must get a
 * pointer that EngAllocMem returned. A mutex guards the counts.
 */
#include "platform/kgre/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kgre/countdown.h"
#include "platform/kgre/errors.h"

namespace kgre {
namespace {

// Each block starts with this header; the caller gets the bytes after it.
struct alignas(std::max_align_t) BlockHeader {
  uint32_t tag;
  size_t bytes;
};

Countdown g_fail;

std::mutex& TagLock() {
  static std::mutex m;
  return m;
}
std::map<uint32_t, long>& TagCounts() {
  // The map is never deleted, so a block freed during static destruction still finds it.
  static auto* counts = new std::map<uint32_t, long>();
  return *counts;
}

}  // namespace

void* EngAllocMem(uint32_t flags, size_t bytes, uint32_t tag) {
  EngineCall("EngAllocMem");
  // Tick runs first, so an oversized request also goes through the countdown. The size cap keeps
  // the header addition from wrapping.
  if (g_fail.Tick() || bytes > (size_t(1) << 40)) return nullptr;
  void* raw = (flags & kZeroMemory) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                    : std::malloc(sizeof(BlockHeader) + bytes);
  if (!raw) return nullptr;
  auto* h = static_cast<BlockHeader*>(raw);
  h->tag = tag;
  h->bytes = bytes;
  {
    std::lock_guard<std::mutex> g(TagLock());
    ++TagCounts()[tag];
  }
  return h + 1;
}

void EngFreeMem(void* block) {
  if (!block) return;
  auto* h = static_cast<BlockHeader*>(block) - 1;
  {
    std::lock_guard<std::mutex> g(TagLock());
    --TagCounts()[h->tag];
  }
  std::free(h);
}

void FailAllocation(uint32_t nth) { g_fail.Arm(nth); }

long LiveAllocations(uint32_t tag) {
  std::lock_guard<std::mutex> g(TagLock());
  auto it = TagCounts().find(tag);
  return it == TagCounts().end() ? 0 : it->second;
}

}  // namespace kgre
