/*
 * C entry points for shared areas and for raw blocks inside them. Creating, releasing and
 * converting an area pass straight on to ioheap, while the allocating calls resolve the handle,
 * take the area's mutex and work on the heap at the area's start. Callers deal in pointers and the
 * heap in offsets, so addresses are converted on the way in and out, with offset 0 meaning no
 * block.
 */
#include <algorithm>
#include <cstring>

#include "io/ioheap/areas.h"
#include "io/ioheap/ioheap_exports.h"

namespace {

using ioheap::AreaLock;
using ioheap::AreaRef;

// The offset of an address inside the area; 0 for one outside it.
uint32_t OffsetOf(const AreaRef& area, const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  // The area's first byte is refused too: offset 0 is the header's place, which leaves 0 free to
  // mean none.
  if (!b || b <= area.mem->data || b >= area.mem->data + area.mem->size) return 0;
  return static_cast<uint32_t>(b - area.mem->data);
}

void* AddressOf(const AreaRef& area, uint32_t offset) { return offset ? area.mem->data + offset : nullptr; }

}  // namespace

extern "C" {

uint32_t memCreateSharedArea(uint32_t size, const char* name, uint32_t flags, uint32_t* created) {
  return ioheap::CreateSharedArea(size, name, flags, created);
}

int32_t memReleaseSharedArea(uint32_t area) { return ioheap::ReleaseSharedArea(area); }

void* memConvertHandle(uint32_t area) { return ioheap::ConvertHandle(area); }

void* memAlloc(uint32_t handle, uint32_t size) {
  const AreaRef area = ioheap::FindArea(handle);
  if (!area) return nullptr;
  AreaLock lock(area);
  if (!lock.held()) return nullptr;
  return AddressOf(area, ioheap::HeapAllocRaw({area.mem, 0}, size));
}

// Answers 1 in every case, so the result does not tell whether a block was freed.
int32_t memFree(uint32_t handle, void* block) {
  const AreaRef area = ioheap::FindArea(handle);
  if (!area) return 1;
  AreaLock lock(area);
  if (lock.held()) {
    const uint32_t offset = OffsetOf(area, block);
    if (offset) ioheap::HeapFreeRaw({area.mem, 0}, offset);
  }
  return 1;
}

void* memReAllocate(uint32_t handle, void* block, uint32_t size) {
  const AreaRef area = ioheap::FindArea(handle);
  if (!area) return nullptr;
  AreaLock lock(area);
  if (!lock.held()) return nullptr;
  const uint32_t offset = OffsetOf(area, block);
  // A pointer from elsewhere also gives offset 0 and would pass for a null block, so it is turned
  // away before the heap sees it.
  if (block && !offset) return nullptr;
  return AddressOf(area, ioheap::HeapReAllocRaw({area.mem, 0}, offset, size));
}

uint32_t memCopyBlockMap(uint32_t handle, void* buffer, uint32_t count) {
  const AreaRef area = ioheap::FindArea(handle);
  if (!area) return 0;
  if (ioheap::LogOn(ioheap::kLogEntry)) ioheap::Log("-->memCopyBlockMap\n");
  AreaLock lock(area);
  uint32_t pages = 0;
  const ioheap::AreaMemory& mem = *area.mem;
  if (lock.held() && mem.Readable(0, ioheap::kHeaderFixed) && (mem.Load32(ioheap::hdr::kFlags) & ioheap::kCommitMap)) {
    pages = mem.Load32(ioheap::hdr::kPages);
    // The map has one 32-bit entry more than there are pages, so 3 pages take 16 bytes. count is
    // in bytes while the result is in pages, and a null buffer asks for the page count alone.
    const uint64_t map_bytes = 4ull * (pages + 1);
    if (!mem.Readable(ioheap::hdr::kMap, map_bytes)) {
      pages = 0;
    } else if (buffer) {
      std::memcpy(buffer, mem.data + ioheap::hdr::kMap, std::min<uint64_t>(count, map_bytes));
    }
  }
  if (ioheap::LogOn(ioheap::kLogExit)) ioheap::Log("<--memCopyBlockMap\n");
  return pages;
}

}  // extern "C"
