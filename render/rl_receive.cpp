// The two ways blocks reach a store: the recorder's byte stream, and the
// page index of a layer saved in the front-end spool file.
#include <algorithm>
#include <cstring>

#include "comsvc/cs_memory.h"
#include "engine/dev_cont.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_store.h"
#include "render/rp_bodies.h"

namespace {

// Both kinds carry the longer band header, whose field at byte 20 gives the length of the data
// after it.
bool IsBandKind(int16_t kind) { return kind == kBlockBandList || kind == kBlockContinuation; }

// Leaves the status in the context's lastError as well as returning it, so that a caller can end
// with it in one statement.
int32_t Fail(RLDEVICE* store, int32_t status) {
  if (store->context) store->context->lastError = status;
  return status;
}

// Finds room for a block of size bytes: memory of its own while render-list
// memory is plentiful, else packed into the arena.
int32_t Place(RLDEVICE* store, uint32_t size, uint32_t available, CSMemBlock** handle, uint8_t** at) {
  *handle = nullptr;
  // A block with memory of its own has a handle, and one in the arena keeps a null handle.
  // Eviction goes by this: it passes over blocks without a handle, because freeing one of them
  // would give nothing back.
  if (available >= kRLOwnBlockFloor) {
    void* p = nullptr;
    if (RBPAAlloc(store->context, handle, &p, kMemRenderList, size) < 0) return kRPErrNoMemory;
    *at = static_cast<uint8_t*>(p);
    return 0;
  }
  // The arena is allocated when first needed and then reused; a flush empties it but keeps the
  // memory.
  if (!store->arena) {
    void* p = nullptr;
    if (RBPAAlloc(store->context, &store->arenaHandle, &p, kMemRenderList, kRLArenaBytes) < 0) return kRPErrNoMemory;
    store->arena = static_cast<uint8_t*>(p);
    store->arenaUsed = 0;
  } else if (store->arenaUsed + size > kRLArenaBytes) {
    // The flush writes the arena to the spill file and points the slots of its blocks there. It
    // finds the blocks by their headers, so it may run only between blocks, which holds here
    // because the previous block is finished before a new one is placed.
    if (RLFlushArena(store) < 0) return kRPErrBlock;
  }
  *at = store->arena + store->arenaUsed;
  // Blocks lie end to end without padding, since the flush steps from one to the next by the size
  // in each header.
  store->arenaUsed += size;
  return 0;
}

// Checks a block header against the store and makes room for the block.
int32_t StartBlock(RLDEVICE* store, const uint8_t* header, uint32_t available) {
  // The header holds the id at byte 0, the kind at 4, the band at 6 and the size at 8. The size
  // counts the header itself.
  const int32_t id = static_cast<int32_t>(rl::Get32(header));
  const int16_t kind = static_cast<int16_t>(rl::Get16(header + 4));
  const uint16_t band = rl::Get16(header + 6);
  const uint32_t size = rl::Get32(header + 8);
  if (size < sizeof(RPLBLOCKHDR)) return kRPErrBlock;
  // The band number must be checked before it indexes the band table below.
  if (IsBandKind(kind) && (size < sizeof(RPLBANDHDR) || band >= store->bandCount)) return kRPErrBlock;
  if (kind == kBlockBandList) {
    const RPLBANDSLOT& slot = store->bands[band];
    if (slot.pointer || slot.diskOffset) return kRPErrBlock;  // the band has its list
  } else {
    // The highest id accepted depends on how many objects the store already holds, so a stray
    // large id is refused before a slot is sought for it.
    if (id <= 0 || static_cast<uint32_t>(id) > RLIdCeiling(store, store->objectCount)) return kRPErrBlock;
    RPLOBJSLOT* slot = RLFindSlot(store, static_cast<uint32_t>(id), true);
    if (!slot) return store->context->lastError == kRPErrNoMemory ? kRPErrNoMemory : kRPErrBlock;
    // The present flag is set only when a block is complete, so a slot made for a block that never
    // finished does not count as a duplicate.
    if (slot->flags & kSlotPresent) return kRPErrDuplicateId;
  }
  // Spill reads and writes take the block size as 16 bits, so larger blocks must not enter the
  // store.
  if (size > kMaxBlockBytes) return kRPErrObjectSize;
  RLPENDING& p = store->pending;
  if (int32_t st = Place(store, size, available, &p.handle, &p.start)) return st;
  p.size = size;
  p.kind = kind;
  // A continuation is filed by its object id, like other objects, although its header names a band
  // too.
  p.index = kind == kBlockBandList ? band : static_cast<uint32_t>(id);
  std::memcpy(p.start, header, sizeof(RPLBLOCKHDR));
  store->copyDest = p.start + sizeof(RPLBLOCKHDR);
  store->missing = size - sizeof(RPLBLOCKHDR);
  return 0;
}

// A complete block joins its slot.
int32_t FinishBlock(RLDEVICE* store) {
  // Works from a copy, because the pending record is cleared before the slot is filled.
  RLPENDING p = store->pending;
  // The size must be exact: a data length of 100 calls for a block of 100 bytes plus the band
  // header.
  if (IsBandKind(p.kind) && rl::Get16(p.start + 20) + sizeof(RPLBANDHDR) != p.size) {
    RLAbandonPending(store);
    return kRPErrBlock;
  }
  store->pending = RLPENDING{};
  store->copyDest = nullptr;
  if (p.kind == kBlockBandList) {
    // The band whose list arrived last becomes the current one, from which RLReclaim judges which
    // lists to spare.
    store->currentBand = static_cast<uint16_t>(p.index);
    RPLBANDSLOT& slot = store->bands[p.index];
    slot.size = p.size;
    slot.pointer = p.start;
    slot.handle = p.handle;
    slot.diskOffset = 0;
  } else {
    // StartBlock has already made this slot, so the lookup does not ask for a new one and the
    // result is used untested.
    RPLOBJSLOT* slot = RLFindSlot(store, p.index, false);
    slot->flags = kSlotPresent;
    slot->size = p.size;
    slot->pointer = p.start;
    slot->handle = p.handle;
    slot->diskOffset = 0;
    ++store->objectCount;
  }
  return 0;
}

}  // namespace

// Blocks may be split between calls at any byte. What is unfinished is kept in the store: part of
// a header in header and headerHave, part of a body in pending, copyDest and missing. An error
// ends the call and the rest of its input is not read.
int32_t rendpipe::RLWriteBlock(RLDEVICE* store, const void* bytes, uint16_t size, uint32_t available) {
  if (!store || !store->bands) return kRPErrArgument;
  if (size == 0) return 0;
  if (!bytes) return Fail(store, kRPErrArgument);
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  uint32_t left = size;
  while (left > 0) {
    if (store->missing > 0) {
      const uint32_t n = std::min(left, store->missing);
      std::memcpy(store->copyDest, in, n);
      store->copyDest += n;
      store->missing -= n;
      in += n;
      left -= n;
      if (store->missing == 0)
        if (int32_t st = FinishBlock(store)) return Fail(store, st);
      continue;
    }
    const uint8_t* header = in;
    // A header that lies whole in the input is read in place; one that is split is gathered in the
    // store. If a call ends 5 bytes into a header, headerHave stays 5 and the next call supplies
    // the rest.
    if (store->headerHave > 0 || left < sizeof(RPLBLOCKHDR)) {
      const uint32_t n = std::min<uint32_t>(left, sizeof(RPLBLOCKHDR) - store->headerHave);
      std::memcpy(store->header + store->headerHave, in, n);
      store->headerHave = static_cast<uint16_t>(store->headerHave + n);
      in += n;
      left -= n;
      if (store->headerHave < sizeof(RPLBLOCKHDR)) return 0;
      store->headerHave = 0;
      header = store->header;
    } else {
      in += sizeof(RPLBLOCKHDR);
      left -= sizeof(RPLBLOCKHDR);
    }
    if (int32_t st = StartBlock(store, header, available)) return Fail(store, st);
    // The caller's figure is taken once per call, so each object block lowers it here, down to
    // zero at the least. Later blocks of the same call may thus go to the arena; band lists are
    // not counted.
    if (store->pending.kind != kBlockBandList)
      available = available > store->pending.size ? available - store->pending.size : 0;
    // A block that is only a header has no bytes to wait for and must be finished here, as the
    // copying branch above would never see it.
    if (store->missing == 0)
      if (int32_t st = FinishBlock(store)) return Fail(store, st);
  }
  return 0;
}

// Fills the slots from the saved index with sizes and disk offsets only; the blocks are read when
// RLLoadBand or RLLoadObject asks for them. Entries accepted before an error stay in the store.
int32_t rendpipe::RLSpoolBlock(RLDEVICE* store, const void* trailer, uint16_t size, uint32_t) {
  if (!store || !store->bands) return kRPErrArgument;
  if (size == 0) return 0;
  const uint8_t* t = static_cast<const uint8_t*>(trailer);
  // The trailer is the page index followed by one entry for each band, so its size must match
  // exactly.
  if (!t || size != sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * store->bandCount) return kRPErrBlock;
  // A store is loaded once, before anything else reaches it.
  if (store->objectCount || store->pending.start || store->headerHave) return kRPErrBlock;
  for (uint16_t b = 0; b < store->bandCount; ++b)
    if (store->bands[b].pointer || store->bands[b].diskOffset) return kRPErrBlock;
  const uint32_t last_id = rl::Get32(t);
  const uint16_t last_count = rl::Get16(t + 4);
  uint32_t at = rl::Get32(t + 6);
  if (last_count > kIndexBlockEntries || (at == 0 && last_count != 0)) return kRPErrBlock;

  CSMemBlock* buffer_handle = nullptr;
  void* buffer_p = nullptr;
  if (RBPAAlloc(store->context, &buffer_handle, &buffer_p, kMemGeneral, kMaxBlockBytes) < 0) return kRPErrNoMemory;
  auto* buffer = static_cast<uint8_t*>(buffer_p);
  int32_t status = 0;
  uint16_t count = last_count;
  uint32_t number = 0;  // the block number expected next; 0 before the first
  while (at != 0 && status == 0) {
    const uint16_t bytes = static_cast<uint16_t>(sizeof(RPLINDEXBLOCK) + sizeof(RPLOBJENTRY) * count);
    // Offsets are kept complemented so that 0 can mean none: spill position 0 is stored as
    // 0xFFFFFFFF, and ~at gives the position back.
    if (!RBPASpillRead(store->context, buffer, ~at, bytes)) {
      status = kRPErrBlock;
      break;
    }
    // The chain runs from the last block back to block 1, each earlier
    // block full.
    const uint32_t this_number = rl::Get32(buffer);
    const uint32_t previous = rl::Get32(buffer + 4);
    // With three index blocks the numbers must run 3, 2, 1, and only block 1 may have no
    // predecessor. As the number falls each time, a chain that loops back on itself is refused.
    if (rl::Get16(buffer + 8) != count || this_number == 0 || (number && this_number != number) ||
        (this_number == 1) != (previous == 0)) {
      status = kRPErrBlock;
      break;
    }
    // The chain tells how many objects the layer holds; ids beyond what so
    // many blocks can have taken are not believed.
    if (!number && last_id > RLIdCeiling(store, (this_number - 1) * uint64_t{kIndexBlockEntries} + count)) {
      status = kRPErrBlock;
      break;
    }
    for (uint16_t i = 0; i < count && status == 0; ++i) {
      const uint8_t* e = buffer + sizeof(RPLINDEXBLOCK) + sizeof(RPLOBJENTRY) * i;
      const int32_t id = static_cast<int32_t>(rl::Get32(e));
      const uint32_t offset = rl::Get32(e + 4);
      const uint16_t bytes_of = rl::Get16(e + 8);
      RPLOBJSLOT* slot = id > 0 && static_cast<uint32_t>(id) <= last_id
                             ? RLFindSlot(store, static_cast<uint32_t>(id), true)
                             : nullptr;
      // A slot already present means that the index lists the same id twice.
      if (!slot || (slot->flags & kSlotPresent) || offset == 0 || bytes_of < sizeof(RPLBLOCKHDR) ||
          bytes_of > kMaxBlockBytes) {
        status = store->context->lastError == kRPErrNoMemory ? kRPErrNoMemory : kRPErrBlock;
        break;
      }
      *slot = RPLOBJSLOT{kSlotPresent, bytes_of, offset, nullptr, nullptr};
      ++store->objectCount;
    }
    at = previous;
    number = this_number - 1;
    count = kIndexBlockEntries;
  }
  for (uint16_t b = 0; b < store->bandCount && status == 0; ++b) {
    const uint8_t* e = t + sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * b;
    const uint32_t offset = rl::Get32(e);
    const uint16_t bytes_of = rl::Get16(e + 4);
    // Offset 0 marks a band without a list, and its slot stays empty.
    if (offset == 0) continue;
    if (bytes_of < sizeof(RPLBANDHDR) || bytes_of > kMaxBlockBytes) {
      status = kRPErrBlock;
      break;
    }
    RPLBANDSLOT& slot = store->bands[b];
    slot.size = bytes_of;
    slot.diskOffset = offset;
    slot.handle = nullptr;
    slot.pointer = nullptr;
  }
  // The loops leave by break and not by return, so the buffer is freed here on success and failure
  // alike.
  RBPAFree(store->context, &buffer_handle, kMemGeneral);
  return status;
}
