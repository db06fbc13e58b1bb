/*
 * Manages numbered and named memory blocks whose bookkeeping lies inside the shared area itself,
 * as offsets, so that processes mapping it at different addresses can share it. A handle encodes a
 * record's place in a tree of directory, table array, table and record page; the record leads to
 * the block's memory and to an array of per-thread lock slots. Functions here expect the area
 * mutex to be held. Those given an AreaLock may drop it while waiting on named objects, and
 * afterwards look up the record and slot again, since both may have changed.
 */
#include "io/ioheap/blocks.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "io/common/security.h"
#include "io/common/trace.h"
#include "platform/win/named_event.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace ioheap {

namespace {

// One size serves all three uses: 32 tables of 8 bytes and 64 directory entries of 4 bytes each
// fill 256 bytes exactly.
constexpr uint32_t kPiece = 256;          // record pages, arrays, directories
constexpr uint32_t kRecordArea = 242;     // records lie in a page's first 242 bytes
// Length, references and slot count take 2 bytes each, the lock array and memory offsets 4 each.
// The name and its terminator follow, so the shortest record has 15 bytes and a page holds at most
// 16 of them (242 / 15).
constexpr uint32_t kRecordFixed = 14;
constexpr uint32_t kTables = 32, kDirectories = 64;
// A slot is a 4-byte thread id followed by a 2-byte lock count.
constexpr uint32_t kSlotBytes = 6;
constexpr uint32_t kLockHeapFlags = 0x410000;
constexpr uint32_t kLockHeapLeast = 2048;

// BlockRecord fields.
constexpr uint32_t kRecLength = 0, kRecRefs = 2, kRecSlots = 4, kRecLocks = 6, kRecMemory = 10, kRecName = 14;

// kNoRoom sends the search on to the next table, while kNoMemory ends it, as another table would
// need memory too.
enum class Made { kOk, kNoRoom, kNoMemory };

struct Record {
  uint32_t offset = 0;  // in the area
  uint32_t table = 0;   // the BlockTable's offset
  BlockPlace place;
};

Heap AreaHeap(const AreaRef& a) { return Heap{a.mem, 0}; }

uint32_t TakePiece(const AreaRef& a) {
  const uint32_t p = HeapAllocRaw(AreaHeap(a), kPiece);
  // The zeros carry meaning: a zero offset is a missing page or array, and a zero length ends the
  // records of a page.
  if (p) std::memset(a.mem->data + p, 0, kPiece);
  return p;
}

// The table a place names; 0 when that level does not exist.
uint32_t TableOffset(const AreaRef& a, const BlockPlace& p) {
  const AreaMemory& m = *a.mem;
  if (p.table < 0) return hdr::kTable0;
  uint32_t array = 0;
  if (p.directory < 0) {
    array = m.Load32(hdr::kArray);
  } else {
    const uint32_t dir = m.Load32(hdr::kDirectory);
    if (!dir || !m.Readable(dir, kPiece)) return 0;
    array = m.Load32(dir + 4 * static_cast<uint32_t>(p.directory));
  }
  if (!array || !m.Readable(array, kPiece)) return 0;
  // A table entry is 8 bytes: page offset, then free bytes at +4 and used bytes at +6. Table 3
  // thus lies 24 bytes into its array.
  return array + 8 * static_cast<uint32_t>(p.table);
}

// Walks a table's records: f(index, offset) until it answers true. False
// when the page is missing or malformed.
template <class F>
bool ForRecords(const AreaRef& a, uint32_t table, F f) {
  const AreaMemory& m = *a.mem;
  const uint32_t page = m.Load32(table);
  if (!page || !m.Readable(page, kPiece)) return false;
  const uint32_t used = std::min<uint32_t>(m.Load16(table + 6), kRecordArea);
  uint32_t pos = 0;
  for (int index = 0; pos < used; ++index) {
    const uint32_t length = m.Load16(page + pos);
    // The least length also guarantees progress: a zero length would keep the walk on the same
    // record for ever.
    if (length < kRecordFixed + 1 || pos + length > kRecordArea) return false;
    if (f(index, page + pos)) return true;
    pos += length;
  }
  return true;
}

bool InUse(const AreaRef& a, uint32_t rec) { return a.mem->Load32(rec + kRecMemory) != 0; }

std::string NameOf(const AreaRef& a, uint32_t rec) {
  const uint32_t length = a.mem->Load16(rec + kRecLength);
  const char* name = reinterpret_cast<const char*>(a.mem->data + rec + kRecName);
  // The name may end before the record does, since a reused record keeps its old, longer length.
  // The subtraction relies on ForRecords having refused lengths below 15.
  return std::string(name, strnlen(name, length - kRecordFixed));
}

// Every table that exists, in search order: f(table offset, place).
template <class F>
void ForTables(const AreaRef& a, F f) {
  const AreaMemory& m = *a.mem;
  if (f(hdr::kTable0, BlockPlace{})) return;
  // Places are handed out with record -1; the callback fills in the index once it has picked a
  // record. An unreadable array is skipped and the search goes on.
  auto array_tables = [&](uint32_t array, int dir) {
    if (!array || !m.Readable(array, kPiece)) return false;
    for (uint32_t t = 0; t < kTables; ++t)
      if (f(array + 8 * t, BlockPlace{-1, static_cast<int>(t), dir})) return true;
    return false;
  };
  if (array_tables(m.Load32(hdr::kArray), -1)) return;
  const uint32_t dir = m.Load32(hdr::kDirectory);
  if (!dir || !m.Readable(dir, kPiece)) return;
  for (uint32_t d = 0; d < kDirectories; ++d)
    if (array_tables(m.Load32(dir + 4 * d), static_cast<int>(d))) return;
}

bool FindNamed(const AreaRef& a, const std::string& name, Record* out) {
  bool found = false;
  ForTables(a, [&](uint32_t table, BlockPlace place) {
    if (!a.mem->Load32(table)) return false;
    ForRecords(a, table, [&](int index, uint32_t rec) {
      if (!InUse(a, rec) || NameOf(a, rec) != name) return false;
      place.record = index;
      *out = Record{rec, table, place};
      return found = true;
    });
    return found;
  });
  return found;
}

bool FindByHandle(const AreaRef& a, uint32_t handle, Record* out) {
  BlockPlace place;
  if (!DecodeBlockHandle(handle, &place)) return false;
  const uint32_t table = TableOffset(a, place);
  if (!table || !a.mem->Load32(table)) return false;
  bool found = false;
  ForRecords(a, table, [&](int index, uint32_t rec) {
    if (index != place.record) return false;
    // The place may exist although its block was freed, so a record without memory counts as not
    // found.
    found = InUse(a, rec);
    *out = Record{rec, table, place};
    return true;
  });
  return found && a.mem->Readable(out->offset, kRecordFixed);
}

bool Find(const AreaRef& a, uint32_t handle, const char* name, Record* out) {
  return name ? FindNamed(a, name, out) : FindByHandle(a, handle, out);
}

// Lock heaps: sub-heaps listed in number order from the area header.
uint32_t AllocLockArray(const AreaRef& a, uint32_t slots) {
  AreaMemory& m = *a.mem;
  // Two extra bytes in front hold the number of the lock heap the array came from, so 2 slots take
  // 14 bytes. The returned offset points past them, and FreeLockArray reads the number back from
  // there.
  const uint32_t bytes = kSlotBytes * slots + 2;
  auto take = [&](uint32_t heap) -> uint32_t {
    const uint32_t p = HeapAllocRaw(Heap{a.mem, heap}, bytes);
    if (!p) return 0;
    std::memset(m.data + p, 0, bytes);
    m.Store16(p, m.Load16(heap + hdr::kNumber));
    return p + 2;
  };
  uint32_t number = 1, insert_after = 0;
  // Tries the existing heaps in turn and finds the lowest gap in their numbers on the way: with
  // heaps 1, 2 and 4, number ends at 3 and insert_after at heap 2. The guard ends the walk if the
  // list runs in a circle.
  for (uint32_t heap = m.Load32(hdr::kFirstLockHeap), guard = 0; heap && guard < 65536; ++guard) {
    if (!m.Readable(heap, kHeaderFixed)) return 0;
    if (const uint32_t p = take(heap)) return p;
    if (m.Load16(heap + hdr::kNumber) == number) ++number, insert_after = heap;
    heap = m.Load32(heap + hdr::kNextHeap);
  }
  // A new lock heap, with the lowest number not in use, in its place in the list.
  const Heap parent = AreaHeap(a);
  Heap made;
  if (number > 0xFFFF || !HeapInit(m, &parent, std::max(bytes, kLockHeapLeast), "", kLockHeapFlags, &made)) return 0;
  m.Store16(made.base + hdr::kNumber, static_cast<uint16_t>(number));
  const uint32_t link = insert_after ? insert_after + hdr::kNextHeap : hdr::kFirstLockHeap;
  // The old link has to be read before it is overwritten, or the heaps behind the new one would be
  // lost.
  m.Store32(made.base + hdr::kNextHeap, m.Load32(link));
  m.Store32(link, made.base);
  return take(made.base);
}

void FreeLockArray(const AreaRef& a, uint32_t locks) {
  AreaMemory& m = *a.mem;
  if (locks < 2 || !m.Readable(locks - 2, 2)) return;
  const uint32_t number = m.Load16(locks - 2);
  // link is the offset of the field that points to the current heap, whether in the area header or
  // in the heap before it, so unlinking takes a single store.
  uint32_t link = hdr::kFirstLockHeap;
  for (uint32_t heap = m.Load32(link), guard = 0; heap && guard < 65536; ++guard) {
    if (!m.Readable(heap, kHeaderFixed)) return;
    if (m.Load16(heap + hdr::kNumber) == number) {
      if (!HeapFreeRaw(Heap{a.mem, heap}, locks - 2)) return;
      // Entirely free again: the heap leaves the list and goes back. Its
      // first free block must begin where its first block does; one that
      // only runs to the end may follow arrays still in use.
      const uint32_t first = m.Load32(heap + hdr::kFirstFree), total = m.Load32(heap + hdr::kTotal);
      const uint32_t start = HeaderBytes(m.Load32(heap + hdr::kFlags), 0, "");
      // With a total of 2048 and the first free block at 100, that block's first word must read
      // 1948.
      if (first == start && m.Readable(heap + first, 4) && m.Load32(heap + first) == total - first) {
        // The successor is read from the heap's own header, so unlinking comes before the heap's
        // memory is given back.
        m.Store32(link, m.Load32(heap + hdr::kNextHeap));
        HeapFreeRaw(AreaHeap(a), heap);
      }
      return;
    }
    link = heap + hdr::kNextHeap;
    heap = m.Load32(link);
  }
}

// The lock slots of a record, checked; 0 slots when they cannot be read.
struct Slots {
  uint32_t first = 0, count = 0;
};
Slots SlotsOf(const AreaRef& a, uint32_t rec) {
  const uint32_t count = a.mem->Load16(rec + kRecSlots), first = a.mem->Load32(rec + kRecLocks);
  // The check starts at the heap number in front of the slots; an offset below 2 would make the
  // subtraction wrap.
  if (!count || first < 2 || !a.mem->Readable(first - 2, 2 + uint64_t(kSlotBytes) * count)) return {};
  return {first, count};
}
uint32_t SlotThread(const AreaRef& a, uint32_t slot) { return a.mem->Load32(slot); }
uint16_t SlotCount(const AreaRef& a, uint32_t slot) { return a.mem->Load16(slot + 4); }
void SetSlot(const AreaRef& a, uint32_t slot, uint32_t thread, uint16_t count) {
  a.mem->Store32(slot, thread);
  a.mem->Store16(slot + 4, count);
}

// A freeing mark and an ordinary lock count are reported separately, because a waiting thread's
// mark must not look like a lock that somebody still has to release.
constexpr uint32_t kOtherFreeing = 0x1, kOwnCount = 0x2, kOtherCount = 0x4, kSlotMade = 0x8;

// The thread's slot on the record (0: none) and the scan flags.
uint32_t GetLockSlot(const AreaRef& a, uint32_t rec, bool may_create, uint32_t thread, uint32_t* flags) {
  *flags = 0;
  Slots s = SlotsOf(a, rec);
  const uint16_t refs = a.mem->Load16(rec + kRecRefs);
  uint32_t own = 0, reusable = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const uint32_t slot = s.first + kSlotBytes * i;
    const uint32_t tid = SlotThread(a, slot);
    const uint16_t count = SlotCount(a, slot);
    if (tid == thread && !own) {
      own = slot;
      if (count) *flags |= kOwnCount;
    } else if (count == kFreeing) {
      *flags |= kOtherFreeing;
    } else if (count) {
      *flags |= kOtherCount;
    } else if (!reusable && (refs == 0 || tid == 0)) {
      // On a block with references, a slot with count 0 still belongs to the thread named in it,
      // so only a slot with thread id 0 may be taken. Without references, a count of 0 is enough.
      reusable = slot;
    }
  }
  if (own) return own;
  // A thread without a slot on a block with references is turned away unless the caller allows a
  // new one. Slots are made for the calling thread only, so a proxy must name a thread that
  // already has one.
  if ((!may_create && refs != 0) || thread != ThreadId()) return 0;
  if (!reusable) {
    // The array grows by two slots: from 2 to 4, the first 12 bytes are copied and the new slot
    // lies at byte 12. The old array is freed afterwards, so slot offsets read earlier no longer
    // hold.
    const uint32_t grown = AllocLockArray(a, s.count + 2);
    if (!grown) return 0;
    if (s.count) std::memcpy(a.mem->data + grown, a.mem->data + s.first, kSlotBytes * s.count);
    if (s.first) FreeLockArray(a, s.first);
    a.mem->Store16(rec + kRecSlots, static_cast<uint16_t>(s.count + 2));
    a.mem->Store32(rec + kRecLocks, grown);
    reusable = grown + kSlotBytes * s.count;
  }
  SetSlot(a, reusable, ThreadId(), 0);
  *flags |= kSlotMade;
  return reusable;
}

Made CreateRecordInTable(const AreaRef& a, uint32_t table, uint32_t size, const std::string& name, int* index) {
  AreaMemory& m = *a.mem;
  bool made_page = false;
  if (!m.Load32(table)) {
    const uint32_t page = TakePiece(a);
    if (!page) return Made::kNoMemory;
    m.Store32(table, page);
    // The free count starts at the full 256 bytes, although records use only 242, so that reaching
    // 256 again shows the page is empty.
    m.Store16(table + 4, static_cast<uint16_t>(kPiece));
    m.Store16(table + 6, 0);
    made_page = true;
  }
  const uint32_t page = m.Load32(table);
  if (!m.Readable(page, kPiece)) return Made::kNoRoom;
  // A name of 4 characters needs 4 + 14 + 1 = 19 bytes.
  const uint32_t wanted = static_cast<uint32_t>(name.size()) + kRecordFixed + 1;
  uint32_t pos = 0, rec = 0;
  bool at_end = false;
  int i = 0;
  for (; pos < kRecordArea; ++i) {
    const uint32_t length = m.Load16(page + pos);
    const bool free_record = m.Load32(page + pos + kRecMemory) == 0 || length == 0;
    if (length == 0) {
      if (pos + wanted <= kRecordArea) rec = page + pos, at_end = true;
      break;
    }
    if (length < kRecordFixed + 1 || pos + length > kRecordArea) break;  // malformed: no room
    // First fit: a freed record that is long enough is reused in place. Index i counts freed
    // records too, as ForRecords does, so both agree on what a handle means.
    if (free_record && length >= wanted) {
      rec = page + pos;
      break;
    }
    pos += length;
  }
  auto undo_page = [&] {
    if (!made_page) return;
    HeapFreeRaw(AreaHeap(a), page);
    m.Store32(table, 0);
    m.Store16(table + 4, 0);
  };
  if (!rec) {
    undo_page();
    return Made::kNoRoom;
  }
  // Memory and locks are obtained before the record is written, so a failure leaves the page's
  // records as they were.
  const uint32_t memory = HeapAllocRaw(AreaHeap(a), size);
  const uint32_t locks = memory ? AllocLockArray(a, 2) : 0;
  if (!locks) {
    if (memory) HeapFreeRaw(AreaHeap(a), memory);
    undo_page();
    return Made::kNoMemory;
  }
  if (at_end) {
    // Only a record appended at the end gets a new length. A reused one keeps its own, because the
    // records behind it are found by adding up lengths.
    m.Store16(rec + kRecLength, static_cast<uint16_t>(wanted));
    m.Store16(table + 6, static_cast<uint16_t>(m.Load16(table + 6) + wanted));
  }
  const uint32_t length = m.Load16(rec + kRecLength);
  // The creator gets the first slot with count 0, which GetLockSlot finds as its own even once the
  // block counts references.
  SetSlot(a, locks, ThreadId(), 0);
  m.Store16(rec + kRecRefs, 0);
  m.Store16(rec + kRecSlots, 2);
  m.Store32(rec + kRecLocks, locks);
  m.Store32(rec + kRecMemory, memory);
  std::memset(m.data + rec + kRecName, 0, length - kRecordFixed);
  std::memcpy(m.data + rec + kRecName, name.data(), name.size());
  // Takes off the record's real length, not the wanted one; ReleaseBlockRecord adds the same
  // figure back.
  m.Store16(table + 4, static_cast<uint16_t>(m.Load16(table + 4) - length));
  *index = i;
  return Made::kOk;
}

// Fills the header's table first, then the single array, then the arrays of the directory, which
// makes at most 1 + 32 + 64 x 32 = 2081 tables. Missing levels are made on the way, once the
// levels before them have no room.
bool CreateBlockRecord(const AreaRef& a, uint32_t size, const std::string& name, Record* out) {
  AreaMemory& m = *a.mem;
  auto try_table = [&](uint32_t table, BlockPlace place) {
    int index = 0;
    const Made r = CreateRecordInTable(a, table, size, name, &index);
    if (r == Made::kOk) {
      place.record = index;
      *out = Record{0, table, place};
    }
    return r;
  };
  auto try_array = [&](uint32_t array, int dir) {
    for (uint32_t t = 0; t < kTables; ++t) {
      const Made r = try_table(array + 8 * t, BlockPlace{-1, static_cast<int>(t), dir});
      if (r != Made::kNoRoom) return r;
    }
    return Made::kNoRoom;
  };
  Made r = try_table(hdr::kTable0, BlockPlace{});
  if (r != Made::kNoRoom) return r == Made::kOk;
  if (!m.Load32(hdr::kArray)) {
    const uint32_t array = TakePiece(a);
    if (!array) return false;
    m.Store32(hdr::kArray, array);
  }
  if (!m.Readable(m.Load32(hdr::kArray), kPiece)) return false;
  r = try_array(m.Load32(hdr::kArray), -1);
  if (r != Made::kNoRoom) return r == Made::kOk;
  if (!m.Load32(hdr::kDirectory)) {
    // Directory and first array are obtained together, so a directory without an array is not
    // linked into the header.
    const uint32_t dir = TakePiece(a), array = dir ? TakePiece(a) : 0;
    if (!array) {
      if (dir) HeapFreeRaw(AreaHeap(a), dir);
      return false;
    }
    m.Store32(dir, array);
    m.Store32(hdr::kDirectory, dir);
  }
  const uint32_t dir = m.Load32(hdr::kDirectory);
  if (!m.Readable(dir, kPiece)) return false;
  int first_empty = -1;
  for (uint32_t d = 0; d < kDirectories; ++d) {
    const uint32_t array = m.Load32(dir + 4 * d);
    if (!array) {
      // The gap is only remembered: a new array is made after the existing ones have proved full.
      if (first_empty < 0) first_empty = static_cast<int>(d);
      continue;
    }
    if (!m.Readable(array, kPiece)) return false;
    r = try_array(array, static_cast<int>(d));
    if (r != Made::kNoRoom) return r == Made::kOk;
  }
  if (first_empty < 0) return false;  // every directory entry full
  const uint32_t array = TakePiece(a);
  if (!array) return false;
  m.Store32(dir + 4 * static_cast<uint32_t>(first_empty), array);
  return try_array(array, first_empty) == Made::kOk;
}

// The record of a just created block, found again by its place.
bool Created(const AreaRef& a, uint32_t size, const std::string& name, Record* out) {
  Record made;
  if (!CreateBlockRecord(a, size, name, &made)) return false;
  // CreateBlockRecord leaves the offset at 0; looking the handle up again fills it in and checks
  // that the new handle leads to a readable record.
  return FindByHandle(a, MakeBlockHandle(made.place), out);
}

void ReleaseBlockRecord(const AreaRef& a, const Record& r) {
  AreaMemory& m = *a.mem;
  const uint32_t length = m.Load16(r.offset + kRecLength);
  m.Store16(r.table + 4, static_cast<uint16_t>(m.Load16(r.table + 4) + length));
  const Slots s = SlotsOf(a, r.offset);
  if (s.first) FreeLockArray(a, s.first);
  m.Store16(r.offset + kRecSlots, 0);
  m.Store32(r.offset + kRecLocks, 0);
  HeapFreeRaw(AreaHeap(a), m.Load32(r.offset + kRecMemory));
  // A zero memory offset marks the record free. Its length stays, so later records on the page
  // keep their index and their handles stay valid.
  m.Store32(r.offset + kRecMemory, 0);
  m.Store16(r.offset + kRecRefs, 0);
  // For a lone record of 19 bytes the count went from 256 to 237 and is now 256 again, so the page
  // goes back to the heap.
  if (m.Load16(r.table + 4) < kPiece) return;
  HeapFreeRaw(AreaHeap(a), m.Load32(r.table));
  m.Store32(r.table, 0);
  m.Store16(r.table + 4, 0);
  m.Store16(r.table + 6, 0);
  // The first table lies in the area header and has no array above it to clean up.
  if (r.place.table < 0) return;
  // The array goes when none of its tables has a page; the directory when
  // none of its entries has an array.
  const uint32_t array = r.table - 8 * static_cast<uint32_t>(r.place.table);
  for (uint32_t t = 0; t < kTables; ++t)
    if (m.Load32(array + 8 * t)) return;
  HeapFreeRaw(AreaHeap(a), array);
  if (r.place.directory < 0) {
    m.Store32(hdr::kArray, 0);
    return;
  }
  const uint32_t dir = m.Load32(hdr::kDirectory);
  m.Store32(dir + 4 * static_cast<uint32_t>(r.place.directory), 0);
  for (uint32_t d = 0; d < kDirectories; ++d)
    if (m.Load32(dir + 4 * d)) return;
  HeapFreeRaw(AreaHeap(a), dir);
  m.Store32(hdr::kDirectory, 0);
}

// The key that names the block's wait objects: the name if the caller used one, else the handle in
// hex, such as "C03001" for 0xC03001.
std::string KeyOf(uint32_t handle, const char* name) {
  if (name) return name;
  char key[16];
  std::snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(handle));
  return key;
}

std::u16string ObjectName(char kind, const AreaRef& a, const std::string& key) {
  return win::FromUtf8(std::string(1, kind) + a.name + key);
}

// Waits for a thread that re-allocates the block; the realloc mutex comes
// back held (null when nobody re-allocates). *failed when a wait ran out.
std::unique_ptr<win::NamedMutex> WaitForKeyRealloc(const AreaRef& a, AreaLock& lock, const std::string& key,
                                                   bool* failed, const char* tag) {
  // The mutex exists only while some thread has it open, so failing to open it means there is
  // nothing to wait for.
  auto m = win::NamedMutex::OpenExisting(ObjectName('R', a, key));
  if (!m) return nullptr;
  if (LogOn(kLogWaits)) Log("%s: Waiting on realloc for %s\n", tag, key.c_str());
  // The re-allocating thread takes the area mutex back before it releases this one, so waiting
  // with the area held would block both. Record and slot offsets from before the wait are stale
  // afterwards.
  lock.Release();
  const bool got = TakeMutex(*m);
  if (!lock.Reacquire() || !got) {
    if (got) m->Release();
    *failed = true;
    return nullptr;
  }
  if (LogOn(kLogWaits)) Log("%s: Realloc for %s received\n", tag, key.c_str());
  return m;
}

// Holds the realloc mutex (so that lockers wait for this thread) and waits
// for the last other lock to go. False when a wait ran out.
bool WaitForKeyUnlock(const AreaRef& a, AreaLock& lock, const std::string& key,
                      std::unique_ptr<win::NamedMutex> realloc) {
  if (!realloc) {
    realloc = std::make_unique<win::NamedMutex>(ObjectName('R', a, key));
    if (!realloc->valid() || !TakeMutex(*realloc)) {
      if (LogOn(kLogWaits)) Log("WaitForKeyUnlock:pReallocMtxName failure , Err = %ld\n", 0L);
      return false;
    }
  }
  // The event has to exist before the area mutex is let go. An unlocking thread needs that mutex,
  // so it cannot slip in early and find no event to set.
  win::NamedEvent unlocked(ObjectName('U', a, key));
  if (!unlocked.valid()) {
    if (LogOn(kLogErrors)) Log("CreateEvent UnlockEventName failure , Err = %ld\n", 0L);
    realloc->Release();
    return false;
  }
  if (LogOn(kLogWaits)) Log("WFKU: Holding on to realloc for %s; waiting on unlock for %s\n", key.c_str(), key.c_str());
  lock.Release();
  const bool set = unlocked.Wait(io::kNoTimeLimit) == win::Status::Ok;
  // The area comes back before the realloc mutex goes, so a thread waiting to lock the block gets
  // past the area mutex only after this thread has finished its change.
  const bool back = lock.Reacquire();
  realloc->Release();
  if (set && back && LogOn(kLogWaits)) Log("WFKU: Unlock for %s received\n", key.c_str());
  return set && back;
}

void InformKeyUnlocked(const AreaRef& a, const std::string& key) {
  auto e = win::NamedEvent::OpenExisting(ObjectName('U', a, key));
  // No such event means that no thread is waiting for the block.
  if (!e) return;
  if (LogOn(kLogWaits)) Log("IKU: Setting unlock event for %s\n", key.c_str());
  e->Set();
}

// The thread's own slot, found again after a wait (the array may have moved).
uint32_t OwnSlot(const AreaRef& a, uint32_t rec, uint32_t thread, uint32_t* flags) {
  *flags = 0;
  // Scans as GetLockSlot does but makes no slot, so a result of 0 means the thread has none.
  const Slots s = SlotsOf(a, rec);
  uint32_t own = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const uint32_t slot = s.first + kSlotBytes * i;
    const uint16_t count = SlotCount(a, slot);
    if (SlotThread(a, slot) == thread && !own) {
      own = slot;
      if (count) *flags |= kOwnCount;
    } else if (count == kFreeing) {
      *flags |= kOtherFreeing;
    } else if (count) {
      *flags |= kOtherCount;
    }
  }
  return own;
}

// A thread that ended holding a lock (its process was killed) never
// unlocks: its slots on the record are freed, so that nobody waits for it.
// True when one was.
bool DropDeadThreadsLocks(const AreaRef& a, uint32_t rec, uint32_t thread) {
  const Slots s = SlotsOf(a, rec);
  bool dropped = false;
  for (uint32_t i = 0; i < s.count; ++i) {
    const uint32_t slot = s.first + kSlotBytes * i;
    const uint32_t tid = SlotThread(a, slot);
    // A nonzero count includes the 0xFFFC mark, so a thread that ended while re-allocating is
    // cleared away as well.
    if (tid == thread || SlotCount(a, slot) == 0) continue;
    // A thread's id names it as a process id does (Linux takes either).
    if (win::ProcessAlive(tid)) continue;
    SetSlot(a, slot, 0, 0);
    dropped = true;
  }
  return dropped;
}

// Marks the thread's slot 0xFFFC and waits until no other thread
// re-allocates or holds a lock on the block. False (the mark undone) when
// waiting would deadlock, a wait ran out or the block went.
bool WaitForSoleUse(const AreaRef& a, AreaLock& lock, uint32_t handle, const char* name, uint32_t thread,
                    Record* r) {
  const std::string key = KeyOf(handle, name);
  uint32_t flags = 0;
  uint32_t slot = OwnSlot(a, r->offset, thread, &flags);
  if ((flags & (kOtherCount | kOtherFreeing)) && DropDeadThreadsLocks(a, r->offset, thread))
    slot = OwnSlot(a, r->offset, thread, &flags);
  // Callers have obtained the slot through GetLockSlot just before. Marking it ahead of the waits
  // makes a thread that comes to lock an otherwise unlocked block wait.
  SetSlot(a, slot, thread, kFreeing);
  bool failed = false, deadlock = false;
  std::unique_ptr<win::NamedMutex> realloc;
  if (flags & kOtherFreeing) {
    if (WouldDeadlock(a)) deadlock = true;
    else realloc = WaitForKeyRealloc(a, lock, key, &failed, "WFKR");
  }
  if (!deadlock && !failed) {
    // The area may have been free for a while, so the block can be gone or its slot array moved;
    // the flags are taken afresh too.
    if (!Find(a, handle, name, r)) return false;
    slot = OwnSlot(a, r->offset, thread, &flags);
    // Other threads still hold locks. Waiting for them is given up when one of them may in turn be
    // waiting for a block this thread has locked.
    if (flags & kOtherCount) {
      if (WouldDeadlock(a)) deadlock = true;
      else if (!WaitForKeyUnlock(a, lock, key, std::move(realloc))) failed = true;
    } else if (realloc) {
      realloc->Release();
    }
  }
  if (!lock.held() || !Find(a, handle, name, r)) return false;
  slot = OwnSlot(a, r->offset, thread, &flags);
  if (deadlock || failed) {
    // Puts the count back to 0, or later lockers would go on taking the block for one being
    // re-allocated.
    if (slot) SetSlot(a, slot, thread, 0);
    return false;
  }
  return slot != 0;
}

}  // namespace

uint32_t ThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

uint32_t AllocBlock(const AreaRef& a, uint32_t size, const char* name, bool named_form) {
  if (name && strnlen(name, kMaxBlockName + 1) > kMaxStoredName) return 0;
  Record r;
  // The plain form leaves the reference count at 0, so any thread may lock the block and freeing
  // it waits for the others' locks.
  if (!named_form) return Created(a, size, "", &r) ? MakeBlockHandle(r.place) : 0;
  // If the name exists already, that block is shared and the size is ignored; a null name makes a
  // new block each time.
  if (!name || !FindNamed(a, name, &r)) {
    if (!Created(a, size, name ? name : "", &r)) return 0;
  }
  uint32_t flags = 0;
  if (!GetLockSlot(a, r.offset, true, ThreadId(), &flags)) return 0;
  a.mem->Store16(r.offset + kRecRefs, static_cast<uint16_t>(a.mem->Load16(r.offset + kRecRefs) + 1));
  return MakeBlockHandle(r.place);
}

uint8_t* LockBlock(const AreaRef& a, AreaLock& lock, uint32_t handle, const char* name) {
  Record r;
  if ((!name && !handle) || !Find(a, handle, name, &r)) return nullptr;
  uint32_t flags = 0;
  uint32_t slot = GetLockSlot(a, r.offset, false, ThreadId(), &flags);
  if (!slot) return nullptr;
  // Waits only when nobody holds a lock but another thread is marked as freeing. While a lock is
  // still held, a further one is granted at once, and the marked thread is signalled when the last
  // of them goes.
  if (SlotCount(a, slot) < 0xFFFA && !(flags & (kOwnCount | kOtherCount)) && (flags & kOtherFreeing)) {
    bool failed = false;
    auto m = WaitForKeyRealloc(a, lock, KeyOf(handle, name), &failed, "WFKL");
    if (m) m->Release();
    if (failed || !Find(a, handle, name, &r)) return nullptr;
    slot = GetLockSlot(a, r.offset, false, ThreadId(), &flags);
    if (!slot) return nullptr;
  }
  const uint16_t count = SlotCount(a, slot);
  // A thread can hold up to 65,530 (0xFFFA) locks on a block, which keeps counts below the 0xFFFC
  // mark.
  if (count >= 0xFFFA) return nullptr;
  SetSlot(a, slot, ThreadId(), static_cast<uint16_t>(count + 1));
  // Read after the waits, since a re-allocation may have moved the memory. The counted lock keeps
  // it in place from now on, because ReAllocBlock waits until other threads' counts are gone.
  const uint32_t memory = a.mem->Load32(r.offset + kRecMemory);
  return a.mem->Readable(memory, 1) ? a.mem->data + memory : nullptr;
}

int UnlockBlock(const AreaRef& a, uint32_t handle, const char* name, bool all) {
  Record r;
  if ((!name && !handle) || !Find(a, handle, name, &r)) return 1;
  uint32_t flags = 0;
  const uint32_t slot = OwnSlot(a, r.offset, ThreadId(), &flags);
  if (!slot) return 1;
  const uint16_t count = SlotCount(a, slot);
  // Unlocking a block that is not locked leaves the count at 0 instead of wrapping to 65,535.
  const uint16_t left = all ? 0 : (count ? count - 1 : 0);
  SetSlot(a, slot, ThreadId(), left);
  // The waiting thread's own mark shows as kOtherFreeing, not kOtherCount, so it does not hold
  // back the signal it is waiting for.
  if (left == 0 && !(flags & kOtherCount)) InformKeyUnlocked(a, KeyOf(handle, name));
  return 1;
}

uint32_t ReAllocBlock(const AreaRef& a, AreaLock& lock, uint32_t handle, const char* name, uint32_t size) {
  if (name && strnlen(name, kMaxBlockName + 1) > kMaxStoredName) return 0;
  Record r;
  if (!Find(a, handle, name, &r))  // no such block: a new one, without references
    return Created(a, size, name ? name : "", &r) ? MakeBlockHandle(r.place) : 0;
  uint32_t flags = 0;
  const uint32_t thread = ThreadId();
  const uint32_t slot = GetLockSlot(a, r.offset, false, thread, &flags);
  // A thread may not re-allocate a block it has locked itself: it would wait for its own lock, and
  // the pointer it holds could go stale.
  if (!slot || (flags & kOwnCount)) return 0;
  if (!WaitForSoleUse(a, lock, handle, name, thread, &r)) return 0;
  const uint32_t moved = HeapReAllocRaw(AreaHeap(a), a.mem->Load32(r.offset + kRecMemory), size);
  // On failure the record keeps its old offset. On success the handle stays the same, because it
  // names the record's place and not the memory.
  if (moved) a.mem->Store32(r.offset + kRecMemory, moved);
  const uint32_t own = OwnSlot(a, r.offset, thread, &flags);
  if (own) SetSlot(a, own, thread, 0);
  return moved ? MakeBlockHandle(r.place) : 0;
}

int FreeBlock(const AreaRef& a, AreaLock& lock, uint32_t handle, const char* name, uint32_t thread, bool proxy) {
  Record r;
  if ((!name && !handle) || !Find(a, handle, name, &r)) return 0;
  uint32_t flags = 0;
  const uint32_t slot = GetLockSlot(a, r.offset, false, thread, &flags);
  if (!slot || (flags & kOwnCount)) return 0;
  const uint16_t refs = a.mem->Load16(r.offset + kRecRefs);
  // Other references remain, so this thread gives up its slot and one reference while memory and
  // record stay. With 3 references, two such calls come before the one that can free the block.
  if (refs > 1) {
    SetSlot(a, slot, 0, 0);
    a.mem->Store16(r.offset + kRecRefs, static_cast<uint16_t>(refs - 1));
    return 0;
  }
  if (refs == 1) {
    // The last reference does not wait for locks: while another thread holds one, the call fails
    // and the reference stays.
    if (flags & kOtherCount) return 0;
    ReleaseBlockRecord(a, r);
    return 1;
  }
  // Without references, freeing may mean waiting in the name of the calling thread, which a proxy
  // call does not do.
  if (proxy) return 0;
  if (!WaitForSoleUse(a, lock, handle, name, thread, &r)) return 0;
  ReleaseBlockRecord(a, r);
  return 1;
}

uint32_t DupHandle(const AreaRef& a, uint32_t handle) {
  Record r;
  // Only blocks with references can be shared this way. The handle returned is the one passed in,
  // as it means the same place to every thread.
  if (!FindByHandle(a, handle, &r) || a.mem->Load16(r.offset + kRecRefs) == 0) return 0;
  uint32_t flags = 0;
  if (!GetLockSlot(a, r.offset, true, ThreadId(), &flags)) return 0;
  if (!(flags & kSlotMade))
    a.mem->Store16(r.offset + kRecRefs, static_cast<uint16_t>(a.mem->Load16(r.offset + kRecRefs) + 1));
  return handle;
}

// Looks for a block on which this thread has a nonzero count while another has the freeing mark.
// Example: thread 1 holds A and wants to re-allocate B, thread 2 holds B and is re-allocating A;
// each would wait for the other's lock.
bool WouldDeadlock(const AreaRef& a) {
  const uint32_t thread = ThreadId();
  bool conflict = false;
  ForTables(a, [&](uint32_t table, BlockPlace) {
    if (!a.mem->Load32(table)) return false;
    ForRecords(a, table, [&](int, uint32_t rec) {
      if (!InUse(a, rec)) return false;
      const Slots s = SlotsOf(a, rec);
      bool own_locked = false, other_freeing = false;
      for (uint32_t i = 0; i < s.count; ++i) {
        const uint32_t slot = s.first + kSlotBytes * i;
        const uint16_t count = SlotCount(a, slot);
        if (SlotThread(a, slot) == thread) {
          // A slot with count 0 holds nothing up, so the rest of this record does not matter.
          if (count == 0) break;
          // The thread's own freeing mark counts as a hold too, so two threads that mark the same
          // block are reported as a conflict.
          own_locked = true;
        } else if (count == kFreeing) {
          other_freeing = true;
        }
        if (own_locked && other_freeing) return conflict = true;
      }
      return false;
    });
    return conflict;
  });
  return conflict;
}

// Each part is stored plus one, with 0 for an absent level: record 2 of table 5 in directory entry
// 0 gives 0xC00000 + 0x3000 + 1 = 0xC03001. As the record part is at least 1, a handle is not 0,
// which is left to mean failure.
uint32_t MakeBlockHandle(const BlockPlace& p) {
  return (uint32_t(p.record + 1) << 22) | (p.table >= 0 ? uint32_t(p.table + 1) << 11 : 0) |
         (p.directory >= 0 ? uint32_t(p.directory + 1) : 0);
}

bool DecodeBlockHandle(uint32_t handle, BlockPlace* p) {
  const uint32_t r = handle >> 22, t = (handle >> 11) & 0x7FF, d = handle & 0x7FF;
  // Refuses parts beyond the tree's limits, and a directory entry without a table, which no place
  // has. Whether the place exists is for TableOffset and ForRecords to find out.
  if (r == 0 || t > kTables || d > kDirectories || (t == 0 && d != 0)) return false;
  *p = BlockPlace{static_cast<int>(r) - 1, static_cast<int>(t) - 1, static_cast<int>(d) - 1};
  return true;
}

}  // namespace ioheap
