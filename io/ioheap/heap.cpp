/*
 * Keeps a first-fit or best-fit allocator whose whole state lives in the area: a header, optional
 * use counts per 64 KB page, and a free list threaded through the free blocks. HeapInit must have
 * laid out the header first. Allocating and freeing both load and check the header, copy the list
 * into a vector, edit that and let Relink write it back. When nothing fits, a growable heap
 * commits another page and feeds it in through HeapFreeRaw; a mapped page whose count drops to
 * zero is decommitted. No function here takes a lock, so the caller must keep other threads and
 * processes out for the whole call.
 */
#include "io/ioheap/heap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/le_bytes.h"

namespace ioheap {

namespace {

// With kGuards a block is laid out as size word (4), front guard (32), caller's bytes, back guard
// (32). UserToBlock, HeapGrow and HeapAllocRaw each derive the caller's offset from this layout
// and must change together.
constexpr uint32_t kGuardBytes = 32;
constexpr uint8_t kFrontGuard = 0xAA, kBackGuard = 0xBB, kFreedFill = 0xEE;

// Works in 64 bits so that a request near 4 GB does not wrap to a small size: 0xFFFFFFFF + 4 stays
// large and is refused.
uint64_t Round8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// In the area a free block holds its size in the first 4 bytes and the next block's offset in the
// following 4, which is why no block is smaller than 8.
struct FreeBlock {
  uint32_t offset, size;  // heap-relative
};

// What the header says, checked: the heap lies inside the area, its map
// inside its header.
struct Info {
  uint32_t total = 0, committed = 0, flags = 0, pages = 0, first_block = 0;
  bool map() const { return (flags & kCommitMap) && pages; }
};

// One word per whole page of `size` plus one: 1 MB gives 4 * (16 + 1) = 68 bytes.
uint32_t MapBytes(uint32_t flags, uint32_t size) {
  return (flags & kCommitMap) ? 4 * (size / kUnit + 1) : 0;
}

bool LoadInfo(const Heap& h, Info* info) {
  const AreaMemory& m = *h.mem;
  if (!m.Readable(h.base, kHeaderFixed)) return false;
  info->total = m.Load32(h.base + hdr::kTotal);
  info->committed = m.Load32(h.base + hdr::kCommitted);
  info->flags = m.Load32(h.base + hdr::kFlags);
  info->pages = m.Load32(h.base + hdr::kPages);
  // The sum is taken in 64 bits, since a damaged total could wrap a 32-bit one and pass.
  if (uint64_t(h.base) + info->total > m.size || info->committed > info->total || info->total < kHeaderFixed)
    return false;
  info->first_block = kHeaderFixed;
  if (info->map()) {
    // Only the heap at offset 0 may have a map, because map words and page numbers count from the
    // area's start.
    if (h.base != 0 || info->pages != info->total / kUnit) return false;
    if (!m.Readable(hdr::kMap, 4ull * (info->pages + 1))) return false;
    info->first_block += 4 * (info->pages + 1);
  }
  return true;
}

uint8_t* At(const Heap& h, uint32_t offset) { return h.mem->data + h.base + offset; }

// The free list, checked: blocks in address order that do not overlap,
// each inside the heap, aligned and committed where its links lie.
bool Walk(const Heap& h, const Info& info, std::vector<FreeBlock>* out) {
  out->clear();
  uint32_t offset = h.mem->Load32(h.base + hdr::kFirstFree);
  uint64_t floor = info.first_block;
  while (offset) {
    // Each offset must lie at or past the end of the block before it, so a list damaged into a
    // loop fails here instead of running forever. Touching blocks are allowed.
    if (offset < floor || offset % 8 || !h.mem->Readable(uint64_t(h.base) + offset, 8)) return false;
    const uint32_t size = h.mem->Load32(h.base + offset);
    if (size < 8 || size % 8 || uint64_t(offset) + size > info.total) return false;
    out->push_back({offset, size});
    floor = uint64_t(offset) + size;
    offset = h.mem->Load32(h.base + offset + 4);
  }
  return true;
}

// Writes the list back from `blocks` (address order) and the fields that
// follow from it.
void Relink(Heap& h, const std::vector<FreeBlock>& blocks) {
  uint32_t largest = 0, largest_size = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    h.mem->Store32(h.base + blocks[i].offset, blocks[i].size);
    h.mem->Store32(h.base + blocks[i].offset + 4, i + 1 < blocks.size() ? blocks[i + 1].offset : 0);
    // The strict comparison keeps the lowest block among equals; an empty list stores 0.
    if (blocks[i].size > largest_size) largest = blocks[i].offset, largest_size = blocks[i].size;
  }
  h.mem->Store32(h.base + hdr::kFirstFree, blocks.empty() ? 0 : blocks[0].offset);
  h.mem->Store32(h.base + hdr::kLargest, largest);
}

// Zero or more is the count of bytes in use on the page; negative values are the kPage states,
// hence the signed type.
int32_t MapWord(const Heap& h, uint32_t page) { return static_cast<int32_t>(h.mem->Load32(hdr::kMap + 4 * page)); }
void SetMapWord(Heap& h, uint32_t page, int32_t v) { h.mem->Store32(hdr::kMap + 4 * page, static_cast<uint32_t>(v)); }

// Calls f(page, bytes) for each 64 KB page the range touches.
template <class F>
void ForPages(uint32_t offset, uint32_t size, F f) {
  uint64_t at = offset;
  const uint64_t end = uint64_t(offset) + size;
  while (at < end) {
    // Cuts the range at page borders: offset 65528 with size 104 gives (0, 8) and then (1, 96).
    // Pages come in ascending order, which HeapFreeRaw relies on for its list of emptied pages.
    const uint64_t page_end = (at / kUnit + 1) * kUnit;
    const uint64_t stop = std::min(end, page_end);
    f(static_cast<uint32_t>(at / kUnit), static_cast<uint32_t>(stop - at));
    at = stop;
  }
}

// Turns an area offset back into a heap-relative block: base 204 and user 288 without guards give
// 288 - 204 - 4 = 80. An offset too low to have a block before it gives 0, which callers treat as
// failure.
uint32_t UserToBlock(const Info& info, const Heap& h, uint32_t user) {
  const uint32_t lead = 4 + ((info.flags & kGuards) ? kGuardBytes : 0);
  if (user < uint64_t(h.base) + lead) return 0;
  return user - h.base - lead;
}

// The used block at `block`, checked: inside the heap, committed, aligned.
bool UsedBlock(const Heap& h, const Info& info, uint32_t block, uint32_t* size) {
  if (block < info.first_block || block % 8 || !h.mem->Readable(uint64_t(h.base) + block, 4)) return false;
  *size = h.mem->Load32(h.base + block);
  // The smallest blocks HeapAllocRaw makes: 4 + 0 bytes rounded to 8, plus 64 for the guards.
  const uint32_t least = (info.flags & kGuards) ? 72 : 8;
  return *size >= least && *size % 8 == 0 && uint64_t(block) + *size <= info.total &&
         h.mem->Readable(uint64_t(h.base) + block, *size);
}

}  // namespace

bool AreaMemory::Readable(uint64_t offset, uint64_t length) const {
  // Comparing `length` with what is left after `offset` avoids adding the two, which could
  // overflow.
  if (!data || offset > size || length > size - offset) return false;
  return length == 0 || !section || section->IsCommitted(offset, length);
}
// The loads and stores do no range check; call Readable on the range first.
uint32_t AreaMemory::Load32(uint32_t offset) const { return le::Load32(data + offset); }
uint16_t AreaMemory::Load16(uint32_t offset) const { return le::Load16(data + offset); }
void AreaMemory::Store32(uint32_t offset, uint32_t v) { le::Store32(data + offset, v); }
void AreaMemory::Store16(uint32_t offset, uint16_t v) { le::Store16(data + offset, v); }

uint32_t HeaderBytes(uint32_t flags, uint32_t size, std::string_view name) {
  return static_cast<uint32_t>(Round8(kHeaderFixed + MapBytes(flags, size) + name.size() + 1));
}

bool HeapInit(AreaMemory& mem, const Heap* parent, uint32_t size, std::string_view name, uint32_t flags, Heap* out) {
  Heap h{&mem, 0};
  uint32_t total = 0, committed = 0;
  if (parent) {
    flags &= ~kCommitMap;
    const uint32_t header = HeaderBytes(flags, 0, name);
    // Keeps size + header from wrapping in the 32-bit request below.
    if (uint64_t(size) + header > 0x7FFFFFFF) return false;
    const uint32_t user = HeapAllocRaw(*parent, size + header);
    if (!user) return false;
    h.base = user;
    // Blocks are whole multiples of 8 from the heap's start.
    total = committed = HeapUsableSize(*parent, user) & ~7u;
  } else {
    // Memory without a section (a test's buffer) counts as committed throughout.
    if (size < kUnit || (mem.section && mem.section->Commit(0, kUnit) != win::Status::Ok)) return false;
    // Rounds up to whole pages: 100000 becomes 131072. Only the first page is committed; HeapGrow
    // brings in the others.
    total = static_cast<uint32_t>((uint64_t(size) + kUnit - 1) / kUnit * kUnit);
    if (total > mem.size) return false;
    committed = kUnit;
  }
  const uint32_t map_bytes = parent ? 0 : MapBytes(flags, size);
  const uint32_t header = HeaderBytes(flags, parent ? 0 : size, name);
  // The first page, or the parent's block, must hold the header and at least one free block's size
  // and link.
  if (header + 8 > committed) return false;
  std::memset(At(h, 0), 0, header);
  mem.Store32(h.base + hdr::kTotal, total);
  mem.Store32(h.base + hdr::kCommitted, committed);
  mem.Store32(h.base + hdr::kSelf, h.base);
  mem.Store32(h.base + hdr::kName, kHeaderFixed + map_bytes);
  mem.Store32(h.base + hdr::kFlags, flags);
  if (map_bytes) {
    const uint32_t pages = total / kUnit;
    mem.Store32(hdr::kPages, pages);
    // Page 0 counts the header before the name; the others are not committed.
    mem.Store32(hdr::kMap, kHeaderFixed + map_bytes);
    for (uint32_t p = 1; p < pages && 4 * p < map_bytes; ++p) SetMapWord(h, p, kPageNotCommitted);
  }
  std::memcpy(At(h, kHeaderFixed + map_bytes), name.data(), name.size());
  mem.Store32(h.base + hdr::kFreeBytes, committed - header);
  // All committed space after the header starts as one free block: with an 80-byte header in a 64
  // KB page, 65456 bytes at offset 80.
  Relink(h, {{header, committed - header}});
  if (out) *out = h;
  return true;
}

bool HeapGrow(Heap h) {
  Info info;
  if (!LoadInfo(h, &info) || !(info.flags & kGrowable) || h.base != 0 || !h.mem->section) return false;
  if (uint64_t(info.committed) + kUnit > info.total) return false;
  uint64_t unit = uint64_t(h.mem->Load32(hdr::kHighest)) + kUnit;
  // With a map, the lowest uncommitted page is taken, so pages given back by HeapFreeRaw are used
  // again. Without one, growth just goes on past the highest unit.
  if (info.map())
    for (uint32_t p = 0; p < info.pages; ++p)
      if (MapWord(h, p) < kPageGrown) {
        unit = uint64_t(p) * kUnit;
        break;
      }
  // The unit may come from a damaged header field, so its alignment, range and state are checked
  // before committing.
  if (unit % kUnit || unit + kUnit > info.total || h.mem->section->IsCommitted(unit)) return false;
  if (h.mem->section->Commit(unit, kUnit) != win::Status::Ok) return false;
  if (unit > h.mem->Load32(hdr::kHighest)) h.mem->Store32(hdr::kHighest, static_cast<uint32_t>(unit));
  // Must come before the free below: HeapFreeRaw accepts a grown page without counting it, but
  // would reject one still marked as not committed.
  if (info.map()) SetMapWord(h, static_cast<uint32_t>(unit / kUnit), kPageGrown);
  h.mem->Store32(hdr::kCommitted, info.committed + kUnit);
  // The new unit joins the free list as a block that is freed.
  h.mem->Store32(static_cast<uint32_t>(unit), kUnit);
  const uint32_t lead = 4 + ((info.flags & kGuards) ? kGuardBytes : 0);
  return HeapFreeRaw(h, static_cast<uint32_t>(unit) + lead);
}

uint32_t HeapAllocRaw(Heap h, uint32_t size) {
  Info info;
  if (!LoadInfo(h, &info)) return 0;
  // 100 bytes need Round8(104) = 104, or 168 with guards.
  const uint64_t n = Round8(uint64_t(size) + 4) + ((info.flags & kGuards) ? 2 * kGuardBytes : 0);
  if (n > info.total - info.first_block) return 0;  // could never fit: nothing is committed for it
  std::vector<FreeBlock> blocks;
  for (;;) {
    if (!Walk(h, info, &blocks)) return 0;
    const bool fits = std::any_of(blocks.begin(), blocks.end(), [n](const FreeBlock& b) { return b.size >= n; });
    if (fits) break;
    // Adds one page per turn. New pages merge with free space they touch, so a request larger than
    // a page can be met after several turns; the loop ends when growing fails.
    if (!(info.flags & kGrowable) || !HeapGrow(h) || !LoadInfo(h, &info)) return 0;
  }
  size_t chosen = blocks.size();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].size < n) continue;
    if (chosen == blocks.size() || ((info.flags & kBestFit) && blocks[i].size < blocks[chosen].size)) chosen = i;
    if (!(info.flags & kBestFit)) break;
  }
  const FreeBlock b = blocks[chosen];
  uint32_t taken = static_cast<uint32_t>(n);
  // Splits only if more than 8 bytes remain. For n = 104, a 120-byte block leaves 16 free, while a
  // 112-byte block is handed out whole. The rest keeps its place in the vector, so address order
  // holds.
  if (n < uint64_t(b.size) - 8) {
    blocks[chosen] = {b.offset + taken, b.size - taken};
  } else {
    taken = b.size;
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  // Walk checked only the 8 bytes of links, so the whole range is checked before it is written.
  if (!h.mem->Readable(uint64_t(h.base) + b.offset, taken)) return 0;
  // Map words first: a bad word fails the call before anything changes.
  if (info.map()) {
    bool ok = true;
    // A page holds at most its own bytes: a count that would pass them
    // (or overflow the word) is damage.
    ForPages(b.offset, taken, [&](uint32_t p, uint32_t bytes) {
      const int32_t word = ok && p < info.pages ? MapWord(h, p) : kPageNotCommitted;
      ok = word >= kPageGrown && uint64_t(word == kPageGrown ? 0 : word) + bytes <= kUnit;
    });
    if (!ok) return 0;
    ForPages(b.offset, taken, [&](uint32_t p, uint32_t bytes) {
      const int32_t word = MapWord(h, p);
      SetMapWord(h, p, (word == kPageGrown ? 0 : word) + static_cast<int32_t>(bytes));
    });
  }
  Relink(h, blocks);
  h.mem->Store32(h.base + hdr::kFreeBytes, h.mem->Load32(h.base + hdr::kFreeBytes) - taken);
  h.mem->Store32(h.base + b.offset, taken);
  uint8_t* p = At(h, b.offset);
  // Clearing comes before the guards are written, or it would wipe them.
  if (info.flags & kZeroFill) std::memset(p + 4, 0, taken - 4);
  uint32_t user = b.offset + 4;
  if (info.flags & kGuards) {
    std::memset(p + 4, kFrontGuard, kGuardBytes);
    std::memset(p + taken - kGuardBytes, kBackGuard, kGuardBytes);
    user += kGuardBytes;
  }
  return h.base + user;
}

bool HeapFreeRaw(Heap h, uint32_t user) {
  Info info;
  if (!LoadInfo(h, &info)) return false;
  const uint32_t block = UserToBlock(info, h, user);
  uint32_t size = 0;
  std::vector<FreeBlock> blocks;
  if (!block || !UsedBlock(h, info, block, &size) || !Walk(h, info, &blocks)) return false;
  // The neighbours in address order; the block may overlap neither.
  const auto next = std::find_if(blocks.begin(), blocks.end(), [block](const FreeBlock& b) { return b.offset > block; });
  // These two tests also stop a second free of a block still on the list, since the entry before
  // `next` then covers it.
  if (next != blocks.end() && uint64_t(block) + size > next->offset) return false;
  if (next != blocks.begin() && uint64_t(std::prev(next)->offset) + std::prev(next)->size > block) return false;
  if (info.map()) {
    bool ok = true;
    // All pages are checked before any word changes, so a failed free leaves the heap as it was.
    ForPages(block, size, [&](uint32_t p, uint32_t bytes) {
      const int32_t word = p < info.pages ? MapWord(h, p) : kPageNotCommitted;
      ok = ok && (word == kPageGrown || word >= static_cast<int32_t>(bytes));
    });
    if (!ok) return false;
  }
  if (info.flags & kFreeFill) std::memset(At(h, block) + 4, kFreedFill, size - 4);
  uint32_t free_bytes = h.mem->Load32(h.base + hdr::kFreeBytes) + size;
  std::vector<uint32_t> emptied;
  if (info.map())
    ForPages(block, size, [&](uint32_t p, uint32_t bytes) {
      const int32_t word = MapWord(h, p);
      if (word == kPageGrown) return;  // a grown page is counted by its first allocation
      const int32_t left = word - static_cast<int32_t>(bytes);
      SetMapWord(h, p, left == 0 ? kPageEmpty : left);
      // The page's last used bytes are gone: a word of 104 less 104 is 0. Its whole 64 KB leaves
      // the free count, as the page is about to be decommitted.
      if (left == 0) {
        emptied.push_back(p);
        free_bytes -= kUnit;
      }
    });
  // Merge with the neighbours that touch it.
  uint64_t start = block, end = uint64_t(block) + size;
  auto at = next;
  // Merging comes before the cutting below, because an emptied page's free bytes may lie partly in
  // the neighbours.
  if (at != blocks.end() && at->offset == end) {
    end += at->size;
    at = blocks.erase(at);
  }
  if (at != blocks.begin() && uint64_t(std::prev(at)->offset) + std::prev(at)->size == start) {
    start = std::prev(at)->offset;
    at = blocks.erase(std::prev(at));
  }
  // Empty pages leave the free space; what remains around them stays free.
  std::vector<FreeBlock> pieces;
  uint64_t piece = start;
  auto close_piece = [&](uint64_t stop) {
    if (stop - piece >= 8) pieces.push_back({static_cast<uint32_t>(piece), static_cast<uint32_t>(stop - piece)});
    else free_bytes -= static_cast<uint32_t>(stop - piece);
  };
  // Cuts emptied pages out of the merged range. For 0x1F000 to 0x31000 with page 2 emptied,
  // 0x1F000-0x20000 and 0x30000-0x31000 stay free.
  for (uint32_t p : emptied) {
    const uint64_t page_start = uint64_t(p) * kUnit;
    if (page_start > piece) close_piece(page_start);
    piece = std::max(piece, page_start + kUnit);
  }
  if (end > piece) close_piece(end);
  blocks.insert(at, pieces.begin(), pieces.end());
  Relink(h, blocks);
  // Relink has already dropped these pages from the list, so no link leads into memory that is
  // decommitted here.
  for (uint32_t p : emptied) {
    SetMapWord(h, p, kPageNotCommitted);
    if (h.mem->section) h.mem->section->Decommit(uint64_t(p) * kUnit, kUnit);
    h.mem->Store32(hdr::kCommitted, h.mem->Load32(hdr::kCommitted) - kUnit);
  }
  h.mem->Store32(h.base + hdr::kFreeBytes, free_bytes);
  return true;
}

uint32_t HeapUsableSize(Heap h, uint32_t user) {
  Info info;
  uint32_t size = 0;
  if (!LoadInfo(h, &info)) return 0;
  const uint32_t block = UserToBlock(info, h, user);
  if (!block || !UsedBlock(h, info, block, &size)) return 0;
  // May exceed the size asked for, as blocks are rounded up or handed out whole. A valid block
  // gives at least 4, so 0 can only mean failure.
  return size - 4 - ((info.flags & kGuards) ? 2 * kGuardBytes : 0);
}

uint32_t HeapReAllocRaw(Heap h, uint32_t user, uint32_t size) {
  const uint32_t old_size = user ? HeapUsableSize(h, user) : 0;
  if (user && !old_size) return 0;
  // The block always moves, even when shrinking, so old and new must fit side by side. If the
  // allocation fails, the old block is untouched; with `user` 0 this is a plain allocation.
  const uint32_t moved = HeapAllocRaw(h, size);
  if (!moved) return 0;
  if (user) {
    std::memmove(h.mem->data + moved, h.mem->data + user, std::min(old_size, size));
    HeapFreeRaw(h, user);
  }
  return moved;
}

}  // namespace ioheap
