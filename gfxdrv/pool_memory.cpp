/*
 * Hands out locked blocks from the device context's band pool and takes them back, leaving a
 * caller with both block and address or with neither.
 */
#include "gfxdrv/pool_memory.h"

#include "engine/dev_cont.h"
#include "gfxdrv/gfxdrv_status.h"

int32_t PoolAllocate(DeviceContext* dc, uint32_t size, CSMemBlock** block, void** address, const char* file,
                     int line) {
  *block = nullptr;
  *address = nullptr;
  CSMemCollection* pool = dc ? dc->bandPool : nullptr;
  if (!pool) return kGfxBadArg;
  CSMemBlock* b = nullptr;
  if (int32_t st = pool->AllocateBlock(size, 0, &b, file, line); st < 0) return st;
  void* p = b->Lock();
  if (!p) {
    // Without an address the block is no use to the caller, so it goes straight back.
    pool->FreeBlock(b);
    return kGfxNoMemory;
  }
  *block = b;
  *address = p;
  return kGfxOk;
}

int32_t PoolFree(DeviceContext* dc, CSMemBlock* block) {
  if (!block) return kGfxOk;
  CSMemCollection* pool = dc ? dc->bandPool : nullptr;
  if (!pool) return kGfxBadArg;
  block->Unlock();
  return pool->FreeBlock(block);
}
