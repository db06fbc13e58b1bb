#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// Global memory blocks. A handle is a small non-zero number from one
// process-wide table (at most kMaxGlobalHandle), so that it fits a signed
// 16-bit field of a record; a freed handle is unknown until it is given out
// again, the last freed first. Blocks never move: a lock only counts.
using HGlobal = uint32_t;
inline constexpr HGlobal kMaxGlobalHandle = 0x7FFF;

enum : uint32_t {
  kGmemFixed = 0x0000,
  kGmemMoveable = 0x0002,
  kGmemZeroInit = 0x0040,
  kGhnd = kGmemMoveable | kGmemZeroInit,
};

// 0 when the memory or a free handle cannot be had. Without kGmemZeroInit
// the contents are unspecified.
WIN_API HGlobal GlobalAlloc(uint32_t flags, size_t bytes);
// The block's address, the lock count raised by one; null for an unknown
// handle.
WIN_API void* GlobalLock(HGlobal handle);
// Non-zero while the block stays locked; 0 once its last lock is gone, or
// for an unknown handle or a block that was not locked.
WIN_API int32_t GlobalUnlock(HGlobal handle);
// 0 once freed (locked or not); the handle itself when it is unknown.
WIN_API HGlobal GlobalFree(HGlobal handle);
// The size the block was allocated with; 0 for an unknown handle.
WIN_API size_t GlobalSize(HGlobal handle);

}  // namespace win
