// Moving blocks between render-list memory and the spill file, and freeing
// memory when the budget runs short.
#include <cstring>

#include "engine/dev_cont.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_store.h"

namespace {

// Reads a block back from disk into memory of its own, and checks that it
// is the block its slot names.
int32_t Load(RLDEVICE* store, uint32_t size, uint32_t disk_offset, CSMemBlock** handle, uint8_t** pointer,
             bool (*fits)(const uint8_t*, uint32_t, uint32_t), uint32_t key) {
  if (*pointer || !disk_offset || size < sizeof(RPLBLOCKHDR) || size > kMaxBlockBytes) return kRPErrBlock;
  CSMemBlock* h = nullptr;
  void* p = nullptr;
  if (RBPAAlloc(store->context, &h, &p, kMemRenderList, size) < 0) return kRPErrBlock;
  auto* bytes = static_cast<uint8_t*>(p);
  if (!RBPASpillRead(store->context, bytes, ~disk_offset, static_cast<uint16_t>(size)) || !fits(bytes, size, key)) {
    RBPAFree(store->context, &h, kMemRenderList);
    return kRPErrBlock;
  }
  *handle = h;
  *pointer = bytes;
  return 0;
}

bool BandBlockFits(const uint8_t* b, uint32_t size, uint32_t band) {
  return static_cast<int16_t>(rl::Get16(b + 4)) == kBlockBandList && rl::Get16(b + 6) == band &&
         rl::Get32(b + 8) == size && size >= sizeof(RPLBANDHDR) && rl::Get16(b + 20) + sizeof(RPLBANDHDR) == size;
}

bool ObjectBlockFits(const uint8_t* b, uint32_t size, uint32_t id) {
  const int16_t kind = static_cast<int16_t>(rl::Get16(b + 4));
  if (rl::Get32(b) != id || kind == kBlockBandList || rl::Get32(b + 8) != size) return false;
  return kind != kBlockContinuation || (size >= sizeof(RPLBANDHDR) && rl::Get16(b + 20) + sizeof(RPLBANDHDR) == size);
}

// Writes a block out (unless it has a disk copy) and frees its memory.
// Blocks packed in the arena give nothing back until the arena is flushed,
// so they are left where they are and count 0.
uint32_t Evict(RLDEVICE* store, uint32_t size, uint32_t& disk_offset, CSMemBlock*& handle, uint8_t*& pointer) {
  if (!pointer || !handle) return 0;
  if (!disk_offset) {
    int32_t at = RBPASpillWrite(store->context, pointer, static_cast<uint16_t>(size));
    if (at < 0) return 0;
    disk_offset = ~static_cast<uint32_t>(at);
  }
  RBPAFree(store->context, &handle, kMemRenderList);
  pointer = nullptr;
  return size;
}

bool BandEligible(const RPLBANDSLOT& s) { return s.pointer && s.handle && !(s.flags & kBandInUse); }
bool ObjectEligible(const RPLOBJSLOT& s) { return s.pointer && s.handle && !(s.flags & kSlotLocked); }

}  // namespace

int32_t RLLoadBand(RLDEVICE* store, uint16_t band) {
  if (!store->bands || band >= store->bandCount) return kRPErrBlock;
  RPLBANDSLOT& s = store->bands[band];
  return Load(store, s.size, s.diskOffset, &s.handle, &s.pointer, BandBlockFits, band);
}

int32_t RLLoadObject(RLDEVICE* store, uint32_t id, RPLOBJSLOT* slot) {
  return Load(store, slot->size, slot->diskOffset, &slot->handle, &slot->pointer, ObjectBlockFits, id);
}

uint32_t RLEvictBand(RLDEVICE* store, uint16_t band) {
  RPLBANDSLOT& s = store->bands[band];
  return Evict(store, s.size, s.diskOffset, s.handle, s.pointer);
}

uint32_t RLEvictObject(RLDEVICE* store, RPLOBJSLOT* slot) {
  return Evict(store, slot->size, slot->diskOffset, slot->handle, slot->pointer);
}

int32_t RLFlushArena(RLDEVICE* store) {
  if (!store->arena || store->arenaUsed == 0) return 0;
  const int32_t at = RBPASpillWrite(store->context, store->arena, static_cast<uint16_t>(store->arenaUsed));
  if (at < 0) return kRPErrBlock;
  // Each packed block now lives on disk; a slot that no longer names its
  // arena copy (freed since) is left alone.
  for (uint32_t pos = 0; pos + sizeof(RPLBLOCKHDR) <= store->arenaUsed;) {
    uint8_t* block = store->arena + pos;
    const uint32_t size = rl::Get32(block + 8);
    const uint32_t disk = ~(static_cast<uint32_t>(at) + pos);
    if (static_cast<int16_t>(rl::Get16(block + 4)) == kBlockBandList) {
      RPLBANDSLOT& s = store->bands[rl::Get16(block + 6)];
      if (s.pointer == block) s.diskOffset = disk, s.pointer = nullptr, s.handle = nullptr;
    } else {
      RPLOBJSLOT* s = RLFindSlot(store, rl::Get32(block), false);
      if (!s) return kRPErrBlock;
      if (s->pointer == block) s->diskOffset = disk, s->pointer = nullptr, s->handle = nullptr;
    }
    pos += size;
  }
  store->arenaUsed = 0;
  return 0;
}

uint32_t RLReclaim(RLDEVICE* store, uint32_t need) {
  if (!store || !store->bands || need == 0) return 0;
  uint32_t freed = 0;
  auto done = [&] { return freed >= need; };
  const int32_t current = store->currentBand;
  const int32_t half = store->bandCount / 2;

  // Stage 1: band lists already rendered, then the others, sparing lists
  // far from where rendering goes next.
  bool freed_before = false, freed_after = false;
  for (uint16_t b = 0; b < store->bandCount && !done(); ++b) {
    if (!BandEligible(store->bands[b]) || !store->bands[b].rendered) continue;
    if (uint32_t n = RLEvictBand(store, b)) {
      freed += n;
      (b < current ? freed_before : freed_after) = true;
    }
  }
  for (uint16_t b = 0; b < store->bandCount && !done(); ++b) {
    if (!BandEligible(store->bands[b])) continue;
    if (freed_after && b > current + half) continue;
    if (freed_before && current > half && b < current - half) continue;
    freed += RLEvictBand(store, b);
  }
  // Objects large against what is still missing.
  auto objects_of_at_least = [&](auto bound) {
    for (RPLOBJCHUNK* c = store->chunks; c && !done(); c = c->next)
      for (RPLOBJSLOT& s : c->slots) {
        if (done()) break;
        if (ObjectEligible(s) && s.size >= bound()) freed += RLEvictObject(store, &s);
      }
  };
  objects_of_at_least([&] { return (uint64_t{need - freed} * 3) / 12; });

  // Stage 2: every band list, then objects in passes of falling size.
  for (uint16_t b = 0; b < store->bandCount && !done(); ++b)
    if (BandEligible(store->bands[b])) freed += RLEvictBand(store, b);
  for (uint32_t factor : {3u, 2u, 1u, 0u}) {
    if (done()) break;
    const uint64_t bound = (uint64_t{need - freed} * factor) / 12;
    objects_of_at_least([bound] { return bound; });
    if (bound == 0) break;
  }
  return freed;
}
