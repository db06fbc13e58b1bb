#pragma once
// Records the playback driver takes from the job context's pool (the pool
// the driver and the external renderer allocate from).
#include <cstdint>

#include "comsvc/cs_memory.h"

struct DeviceContext;

// A record from the pool: its address and the pool's block that holds it.
template <class T>
struct PoolRecord {
  T* record = nullptr;
  CSMemBlock* block = nullptr;
  explicit operator bool() const { return record != nullptr; }
};

// size zero-filled bytes from the context's pool, locked: 0, or the pool's
// failure (-4 without a context or pool) with nothing handed out.
int32_t PoolAllocate(DeviceContext* dc, uint32_t size, CSMemBlock** block, void** address, const char* file,
                     int line);
// Gives the block back: 0, or -4 for a block the pool did not give. A null
// block answers 0.
int32_t PoolFree(DeviceContext* dc, CSMemBlock* block);

template <class T>
int32_t PoolAllocate(DeviceContext* dc, uint32_t size, PoolRecord<T>* out, const char* file, int line) {
  void* address = nullptr;
  const int32_t st = PoolAllocate(dc, size, &out->block, &address, file, line);
  out->record = static_cast<T*>(address);
  return st;
}

template <class T>
int32_t PoolFree(DeviceContext* dc, PoolRecord<T>& rec) {
  const int32_t st = PoolFree(dc, rec.block);
  rec = PoolRecord<T>{};
  return st;
}
