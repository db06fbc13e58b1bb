#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/kgre/export.h"

// The engine's pool memory. Every block carries a four-character tag (in
// memory order, as the pool shows it); the stand-in counts live blocks per
// tag so that tests can see what a call left behind, and can make the Nth
// allocation from now fail.
namespace kgre {

// "Tolv" -> 'T' 'o' 'l' 'v' in memory.
constexpr uint32_t PoolTag(const char (&four)[5]) {
  return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
         uint32_t(uint8_t(four[3])) << 24;
}

enum : uint32_t { kZeroMemory = 0x1 };

// Null when the allocation fails (or is made to fail). Blocks are aligned
// for any scalar.
KGRE_API void* EngAllocMem(uint32_t flags, size_t bytes, uint32_t tag);
KGRE_API void EngFreeMem(void* block);

// Test controls. FailAllocation(1) fails the next allocation, (2) the one
// after it; 0 disarms.
KGRE_API void FailAllocation(uint32_t nth);
KGRE_API long LiveAllocations(uint32_t tag);

}  // namespace kgre
