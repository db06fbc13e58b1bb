#pragma once
// Pool blocks that free themselves, so that a fault inside a call leaves
// nothing behind.
#include <cstddef>
#include <memory>

#include "kernel/km_device.h"
#include "platform/kgre/memory.h"

struct KMPoolFree {
  void operator()(void* p) const { kgre::EngFreeMem(p); }
};

template <typename T = uint8_t>
using KMPoolPtr = std::unique_ptr<T, KMPoolFree>;

// Zero-filled, tagged with the module's tag; null when the pool refuses.
template <typename T = uint8_t>
KMPoolPtr<T> KMPoolAlloc(size_t bytes) {
  return KMPoolPtr<T>(static_cast<T*>(kgre::EngAllocMem(kgre::kZeroMemory, bytes, KM_POOL_TAG)));
}
