/*
 * C entry points for the numbered and named blocks of an area. Each call runs its work through
 * UnderArea, which resolves the area handle and holds the area's mutex around the matching ioheap
 * function. A block is addressed either by handle with a null name or by name with handle 0, and
 * names are checked for length before the area is touched.
 */
#include <cstring>

#include "io/ioheap/blocks.h"
#include "io/ioheap/ioheap_exports.h"

namespace {

// Runs f under the area's mutex; `fallback` for an area that is not there
// or a wait that ran out.
template <class T, class F>
T UnderArea(uint32_t handle, T fallback, F f) {
  const ioheap::AreaRef area = ioheap::FindArea(handle);
  if (!area) return fallback;
  ioheap::AreaLock lock(area);
  if (!lock.held()) return fallback;
  // f is given the lock as well as the area, because locking, re-allocating and freeing may have
  // to let the mutex go while they wait. If it cannot be taken back, the lock's destructor
  // releases nothing.
  return f(area, lock);
}

// The bounded count reads at most kMaxBlockName + 1 characters, and a null name does not fit.
bool NameFits(const char* name) { return name && strnlen(name, ioheap::kMaxBlockName + 1) <= ioheap::kMaxBlockName; }

}  // namespace

extern "C" {

uint32_t memAllocBlock(uint32_t area, uint32_t size) {
  return UnderArea(area, 0u, [&](auto& a, auto&) { return ioheap::AllocBlock(a, size, nullptr, false); });
}

uint32_t memAllocNamedBlock(uint32_t area, uint32_t size, const char* name) {
  // A null name is let through: AllocBlock then makes a new nameless block that still counts
  // references, unlike one from memAllocBlock.
  if (name && !NameFits(name)) return 0;
  return UnderArea(area, 0u, [&](auto& a, auto&) { return ioheap::AllocBlock(a, size, name, true); });
}

void* memLockBlock(uint32_t area, uint32_t block) {
  return UnderArea(area, static_cast<void*>(nullptr),
                   [&](auto& a, auto& lock) -> void* { return ioheap::LockBlock(a, lock, block, nullptr); });
}

void* memLockNamedBlock(uint32_t area, const char* name) {
  if (!NameFits(name)) return nullptr;
  return UnderArea(area, static_cast<void*>(nullptr),
                   [&](auto& a, auto& lock) -> void* { return ioheap::LockBlock(a, lock, 0, name); });
}

void memUnlockBlock(uint32_t area, uint32_t block) {
  UnderArea(area, 0, [&](auto& a, auto&) { return ioheap::UnlockBlock(a, block, nullptr, false); });
}

void memUnlockAllBlock(uint32_t area, uint32_t block) {
  UnderArea(area, 0, [&](auto& a, auto&) { return ioheap::UnlockBlock(a, block, nullptr, true); });
}

int32_t memUnlockNamedBlock(uint32_t area, const char* name) {
  // The result is 1 whether or not the name fits, the area exists or a lock was held.
  if (!NameFits(name)) return 1;
  UnderArea(area, 0, [&](auto& a, auto&) { return ioheap::UnlockBlock(a, 0, name, false); });
  return 1;
}

int32_t memUnlockAllNamedBlock(uint32_t area, const char* name) {
  if (!NameFits(name)) return 1;
  UnderArea(area, 0, [&](auto& a, auto&) { return ioheap::UnlockBlock(a, 0, name, true); });
  return 1;
}

uint32_t memReAllocBlock(uint32_t area, uint32_t block, uint32_t size) {
  return UnderArea(area, 0u, [&](auto& a, auto& lock) { return ioheap::ReAllocBlock(a, lock, block, nullptr, size); });
}

uint32_t memReAllocNamedBlock(uint32_t area, uint32_t size, const char* name) {
  if (!NameFits(name)) return 0;
  return UnderArea(area, 0u, [&](auto& a, auto& lock) { return ioheap::ReAllocBlock(a, lock, 0, name, size); });
}

// Answers 1 only when the block is really gone. Giving up one of several references answers 0,
// just as a failure does.
int32_t memFreeBlock(uint32_t area, uint32_t block) {
  return UnderArea(area, 0, [&](auto& a, auto& lock) {
    return ioheap::FreeBlock(a, lock, block, nullptr, ioheap::ThreadId(), false);
  });
}

int32_t memFreeNamedBlock(uint32_t area, const char* name) {
  if (!NameFits(name)) return 0;
  return UnderArea(area, 0, [&](auto& a, auto& lock) {
    return ioheap::FreeBlock(a, lock, 0, name, ioheap::ThreadId(), false);
  });
}

// Frees on behalf of the given thread, which must already have a slot on the block, unless it is
// the calling thread itself. Blocks without references are not freed this way.
int32_t memFreeBlockProxy(uint32_t area, uint32_t block, uint32_t thread) {
  return UnderArea(area, 0, [&](auto& a, auto& lock) { return ioheap::FreeBlock(a, lock, block, nullptr, thread, true); });
}

int32_t memFreeNamedBlockProxy(uint32_t area, const char* name, uint32_t thread) {
  if (!NameFits(name)) return 0;
  return UnderArea(area, 0, [&](auto& a, auto& lock) { return ioheap::FreeBlock(a, lock, 0, name, thread, true); });
}

uint32_t memDupHandle(uint32_t area, uint32_t block) {
  return UnderArea(area, 0u, [&](auto& a, auto&) { return ioheap::DupHandle(a, block); });
}

}  // extern "C"
