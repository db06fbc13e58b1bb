/*
 * Maps 32-bit numbers to object addresses through one table behind one lock; freeing a handle
 * drops only the entry, so the object stays its owner's to delete.
 */
#include "comsvc/cs_handles.h"

#include <mutex>
#include <unordered_map>

namespace {

constexpr uint32_t kFirstHandle = 0x10000;

struct Entry {
  void* object;
  uint32_t kind;
};

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uint32_t, Entry> live;
  uint32_t next = kFirstHandle;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

uint32_t CSHandleNew(void* object, uint32_t kind) {
  if (!object) return 0;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  // After the numbers run out they start again, skipping those still live.
  for (uint64_t tries = 0; tries <= UINT32_MAX - kFirstHandle; ++tries) {
    uint32_t h = t.next;
    t.next = h == UINT32_MAX ? kFirstHandle : h + 1;
    // emplace stores nothing and answers false when the number is still live, so a taken number
    // just moves the search on to the next one, with 0x10000 following 0xFFFFFFFF.
    if (t.live.emplace(h, Entry{object, kind}).second) return h;
  }
  return 0;
}

void* CSHandleGet(uint32_t handle, uint32_t kind) {
  if (handle < kFirstHandle) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.live.find(handle);
  return it != t.live.end() && it->second.kind == kind ? it->second.object : nullptr;
}

int32_t CSHandleFree(uint32_t handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.live.erase(handle) ? kCSOk : kCSErrBadArg;
}
