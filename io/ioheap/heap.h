#pragma once
// The heap inside a shared area. Every link is an offset: the area sits at
// a different address in each process. Any process may have written the
// area, so every offset, size and map word read from it is checked against
// the committed memory before use; a bad one fails the call.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win/shared_section.h"

namespace ioheap {

// Heap flags.
inline constexpr uint32_t kBestFit = 0x2;
inline constexpr uint32_t kGrowable = 0x10;
inline constexpr uint32_t kZeroFill = 0x10000;
inline constexpr uint32_t kGuards = 0x100000;
inline constexpr uint32_t kCommitMap = 0x200000;
inline constexpr uint32_t kWalkAfter = 0x400000;
inline constexpr uint32_t kFreeFill = 0x800000;

inline constexpr uint32_t kUnit = 65536;
inline constexpr uint32_t kHeaderFixed = 70;

// SharedAreaHeader field offsets, from the heap's start (little-endian).
namespace hdr {
inline constexpr uint32_t kNextHeap = 0, kTotal = 4, kCommitted = 8, kSelf = 12, kName = 16, kNumber = 20,
                          kPages = 22, kTable0 = 26, kArray = 34, kDirectory = 38, kHighest = 42, kFirstFree = 46,
                          kLargest = 50, kFreeBytes = 54, kFlags = 58, kFirstChild = 62, kFirstLockHeap = 66,
                          kMap = 70;
}  // namespace hdr

// Commit-map words.
inline constexpr int32_t kPageGrown = -1, kPageEmpty = -2, kPageNotCommitted = -3;

// The memory of one area in this process.
struct AreaMemory {
  uint8_t* data = nullptr;
  size_t size = 0;                         // reserved
  win::SharedSection* section = nullptr;   // commits and decommits
  // The range is inside the area and committed.
  bool Readable(uint64_t offset, uint64_t length) const;
  uint32_t Load32(uint32_t offset) const;
  uint16_t Load16(uint32_t offset) const;
  void Store32(uint32_t offset, uint32_t v);
  void Store16(uint32_t offset, uint16_t v);
};

// A heap: the area's own at offset 0, or a sub-heap inside it.
struct Heap {
  AreaMemory* mem = nullptr;
  uint32_t base = 0;
};

// Makes an area's heap at offset 0 (commits its first 64 KB), or with a
// parent a sub-heap of `size` usable bytes taken from the parent as one
// block. False when the memory cannot be had.
bool HeapInit(AreaMemory& mem, const Heap* parent, uint32_t size, std::string_view name, uint32_t flags, Heap* out);

// Offsets below are from the area's start, of the caller's bytes; 0 is none.
uint32_t HeapAllocRaw(Heap heap, uint32_t size);
bool HeapFreeRaw(Heap heap, uint32_t user);
uint32_t HeapReAllocRaw(Heap heap, uint32_t user, uint32_t size);
uint32_t HeapUsableSize(Heap heap, uint32_t user);
bool HeapGrow(Heap heap);

// The header's size: fixed part, map and name, padded to 8.
uint32_t HeaderBytes(uint32_t flags, uint32_t size, std::string_view name);

}  // namespace ioheap
