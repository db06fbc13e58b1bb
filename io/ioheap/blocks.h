#pragma once
// Blocks found by a 32-bit handle (or a name) instead of an address, with
// references for named blocks and a lock count per thread. Handles:
// ((record + 1) << 22) | ((table + 1) << 11) | (directory + 1), the lower
// parts 0 where there is no such level.
#include <cstdint>
#include <string_view>

#include "io/ioheap/areas.h"

namespace ioheap {

// Longest name the exports accept, and the longest that fits a record page.
inline constexpr size_t kMaxBlockName = 242;
inline constexpr size_t kMaxStoredName = 227;

// A lock count of 0xFFFC marks a thread that frees or re-allocates the block.
inline constexpr uint16_t kFreeing = 0xFFFC;

struct BlockPlace {
  int record = -1, table = -1, directory = -1;  // -1: table 0 / no directory level
};
uint32_t MakeBlockHandle(const BlockPlace& p);
bool DecodeBlockHandle(uint32_t handle, BlockPlace* p);

// The calling thread's id, unique across processes.
uint32_t ThreadId();

// Each runs under the area's mutex, taken by the caller through `lock`;
// the waits let it go and take it back.
uint32_t AllocBlock(const AreaRef& area, uint32_t size, const char* name, bool named_form);
uint8_t* LockBlock(const AreaRef& area, AreaLock& lock, uint32_t handle, const char* name);
int UnlockBlock(const AreaRef& area, uint32_t handle, const char* name, bool all);
uint32_t ReAllocBlock(const AreaRef& area, AreaLock& lock, uint32_t handle, const char* name, uint32_t size);
int FreeBlock(const AreaRef& area, AreaLock& lock, uint32_t handle, const char* name, uint32_t thread, bool proxy);
uint32_t DupHandle(const AreaRef& area, uint32_t handle);
bool WouldDeadlock(const AreaRef& area);

}  // namespace ioheap
