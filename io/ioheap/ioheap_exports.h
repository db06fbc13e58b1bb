#pragma once
// IOHEAP's exports: named shared areas and the heap inside each. Every
// argument and result is 32 bits on the platform; here addresses are
// native pointers. 0 or null for failure.
#include <cstdint>

#define IOHEAP_API __attribute__((visibility("default")))

extern "C" {

IOHEAP_API uint32_t memCreateSharedArea(uint32_t size, const char* name, uint32_t flags, uint32_t* created);
IOHEAP_API int32_t memReleaseSharedArea(uint32_t area);
IOHEAP_API void* memConvertHandle(uint32_t area);
IOHEAP_API void* memAlloc(uint32_t area, uint32_t size);
IOHEAP_API int32_t memFree(uint32_t area, void* block);
IOHEAP_API void* memReAllocate(uint32_t area, void* block, uint32_t size);
IOHEAP_API uint32_t memCopyBlockMap(uint32_t area, void* buffer, uint32_t count);

}  // extern "C"

// Blocks found by handle or name, with references and per-thread locks.
extern "C" {

IOHEAP_API uint32_t memAllocBlock(uint32_t area, uint32_t size);
IOHEAP_API uint32_t memAllocNamedBlock(uint32_t area, uint32_t size, const char* name);
IOHEAP_API void* memLockBlock(uint32_t area, uint32_t block);
IOHEAP_API void* memLockNamedBlock(uint32_t area, const char* name);
IOHEAP_API void memUnlockBlock(uint32_t area, uint32_t block);
IOHEAP_API void memUnlockAllBlock(uint32_t area, uint32_t block);
IOHEAP_API int32_t memUnlockNamedBlock(uint32_t area, const char* name);
IOHEAP_API int32_t memUnlockAllNamedBlock(uint32_t area, const char* name);
IOHEAP_API uint32_t memReAllocBlock(uint32_t area, uint32_t block, uint32_t size);
IOHEAP_API uint32_t memReAllocNamedBlock(uint32_t area, uint32_t size, const char* name);
IOHEAP_API int32_t memFreeBlock(uint32_t area, uint32_t block);
IOHEAP_API int32_t memFreeNamedBlock(uint32_t area, const char* name);
IOHEAP_API int32_t memFreeBlockProxy(uint32_t area, uint32_t block, uint32_t thread);
IOHEAP_API int32_t memFreeNamedBlockProxy(uint32_t area, const char* name, uint32_t thread);
IOHEAP_API uint32_t memDupHandle(uint32_t area, uint32_t block);

}  // extern "C"
