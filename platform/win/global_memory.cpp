/*
 * Hands out heap blocks under small numbers from one table behind one mutex. GlobalAlloc reuses a
 * freed number or extends the table, and GlobalFree clears the slot and queues its number for
 * reuse. The lock count only feeds the answer of GlobalUnlock; it does not hold back a free.
 */
#include "platform/win/global_memory.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace win {

namespace {

struct Block {
  void* memory = nullptr;
  size_t size = 0;
  uint32_t locks = 0;
  bool used = false;
};

// Slot h - 1 holds handle h. Freed handles are given out again last freed
// first, as the system's own heap does.
struct Table {
  std::mutex lock;
  std::vector<Block> slots;
  std::vector<HGlobal> freed;
};

Table& Blocks() {
  static auto* table = new Table();
  return *table;
}

// The caller must hold t.lock for as long as it uses the result, because growing the vector moves
// its slots. Handle 0 is tested first, as h - 1 would wrap.
Block* Find(Table& t, HGlobal h) {
  if (h == 0 || h > t.slots.size() || !t.slots[h - 1].used) return nullptr;
  return &t.slots[h - 1];
}

}  // namespace

HGlobal GlobalAlloc(uint32_t flags, size_t bytes) {
  // A block of 0 bytes still has an address of its own.
  void* memory = (flags & kGmemZeroInit) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) return 0;
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  HGlobal h = 0;
  if (!t.freed.empty()) {
    // After 3 and then 5 were freed, the next calls get 5, then 3, and only then a new slot.
    h = t.freed.back();
    t.freed.pop_back();
  } else if (t.slots.size() < kMaxGlobalHandle) {
    t.slots.emplace_back();
    h = static_cast<HGlobal>(t.slots.size());
  } else {
    std::free(memory);
    return 0;
  }
  t.slots[h - 1] = Block{memory, bytes, 0, true};
  return h;
}

void* GlobalLock(HGlobal handle) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = Find(t, handle);
  if (!b) return nullptr;
  ++b->locks;
  return b->memory;
}

int32_t GlobalUnlock(HGlobal handle) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = Find(t, handle);
  if (!b || b->locks == 0) return 0;
  // After two locks the first unlock gives 1 and the second 0.
  return --b->locks != 0 ? 1 : 0;
}

HGlobal GlobalFree(HGlobal handle) {
  void* memory = nullptr;
  {
    Table& t = Blocks();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, handle);
    if (!b) return handle;
    // Saved before the slot is cleared, so that the memory can be freed outside the mutex.
    memory = b->memory;
    *b = Block{};
    t.freed.push_back(handle);
  }
  std::free(memory);
  return 0;
}

size_t GlobalSize(HGlobal handle) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  const Block* b = Find(t, handle);
  return b ? b->size : 0;
}

}  // namespace win
