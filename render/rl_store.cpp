/*
 * Keeps the band lists and objects of one page layer in slots that point at memory or hold a disk
 * position, and feeds them to the renderer. RLOpenPage checks the geometry and sets up the
 * renderer, the first chunk and the band slots; RLRenderRPL brings one list into memory and plays
 * it; RLClosePage takes everything down. Objects are found by id through a chunk list and are
 * locked and unlocked one at a time. A slot with a pointer but no handle lies in the shared arena,
 * so releasing it only forgets the pointer.
 */
#include "render/rl_store.h"

#include <algorithm>
#include <new>

#include "engine/dev_cont.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/rp_bodies.h"

namespace {

// The chunk does not record its own handle, so the caller has to keep the one returned here or the
// memory cannot be freed. Null means the allocation failed.
RPLOBJCHUNK* NewChunk(RLDEVICE* store, uint32_t first_id, CSMemBlock** handle) {
  void* p = nullptr;
  if (RBPAAlloc(store->context, handle, &p, kMemGeneral, sizeof(RPLOBJCHUNK)) < 0) return nullptr;
  auto* chunk = new (p) RPLOBJCHUNK{};
  chunk->firstId = first_id;
  chunk->endId = first_id + kRLChunkIds;
  return chunk;
}

// Both arguments are references, so the slot itself is emptied. With a null handle the bytes
// belong to the arena and stay there until the arena is freed.
void FreeBlockOf(RLDEVICE* store, CSMemBlock*& handle, uint8_t*& pointer) {
  if (handle) RBPAFree(store->context, &handle, kMemRenderList);
  handle = nullptr;
  pointer = nullptr;
}

// Where the bits of a bitmap object start: after its header and palette,
// padded to a multiple of 4 (types 3 and 12 always pad by 1 to 4 bytes).
uint8_t* BitsOf(uint8_t* record, uint32_t size) {
  uint32_t at;
  switch (static_cast<int16_t>(rl::Get16(record + 4))) {
    case kBlockBitmap:
    case kBlockPattern:
      if (size < sizeof(RPLBITMAPOBJ)) return nullptr;
      // Adding 4 before masking means an aligned end still moves on: 40 bytes of header and
      // palette put the bits at 44, and so do 41 to 43.
      at = (sizeof(RPLBITMAPOBJ) + 3u * rl::Get16(record + 28) + 4) & ~3u;
      break;
    case kBlockStretched:
      if (size < sizeof(RPLSTRETCHOBJ)) return nullptr;
      // Here an aligned end stays put: 40 gives 40, while 41 gives 44.
      at = (sizeof(RPLSTRETCHOBJ) + 3u * rl::Get16(record + 80) + 3) & ~3u;
      break;
    default:
      return nullptr;
  }
  return at <= size ? record + at : nullptr;
}

bool IsBitmapKind(int16_t kind) { return kind == kBlockBitmap || kind == kBlockStretched || kind == kBlockPattern; }

void FreeEverything(RLDEVICE* store) {
  // Must come first, as it may still give bytes back to the arena that is freed below.
  RLAbandonPending(store);
  // Each chunk's memory handle is kept by its predecessor (the first's by
  // the store).
  RPLOBJCHUNK* chunk = store->chunks;
  CSMemBlock* handle = store->chunkHandle;
  while (chunk) {
    for (RPLOBJSLOT& slot : chunk->slots) FreeBlockOf(store, slot.handle, slot.pointer);
    RPLOBJCHUNK* next = chunk->next;
    // Both links live inside the chunk, so they are read before its memory goes.
    CSMemBlock* next_handle = chunk->nextHandle;
    RBPAFree(store->context, &handle, kMemGeneral);
    chunk = next;
    handle = next_handle;
  }
  store->chunks = nullptr;
  store->chunkHandle = nullptr;
  for (uint16_t b = 0; store->bands && b < store->bandCount; ++b)
    FreeBlockOf(store, store->bands[b].handle, store->bands[b].pointer);
  RBPAFree(store->context, &store->bandHandle, kMemGeneral);
  store->bands = nullptr;
  uint8_t* arena = store->arena;
  FreeBlockOf(store, store->arenaHandle, arena);
  store->arena = nullptr;
  store->arenaUsed = 0;
}

}  // namespace

RPLOBJSLOT* RLFindSlot(RLDEVICE* store, uint32_t id, bool create) {
  if (id == 0 || id >= kSolidBrushId || id > INT32_MAX) return nullptr;
  // Ids tend to be looked up near each other, so the walk resumes at the last chunk found; a
  // smaller id has to start again from the head, as the links only run forward.
  RPLOBJCHUNK* chunk = store->lastChunk && store->lastChunk->firstId <= id ? store->lastChunk : store->chunks;
  RPLOBJCHUNK* before = nullptr;
  while (chunk && chunk->endId <= id) {
    before = chunk;
    chunk = chunk->next;
  }
  if (!chunk || chunk->firstId > id) {
    // The chunk for id 0 exists from RLOpenPage on, so a gap has a predecessor to link from unless
    // the list is empty.
    if (!create || !before) return nullptr;
    // Chunks are made only for the ids that arrive, kept in id order.
    CSMemBlock* handle = nullptr;
    // The first id is rounded down to a multiple of kRLChunkIds: id 8000 gives 8000 - 722 = 7278,
    // and its slot is number 722.
    RPLOBJCHUNK* fresh = NewChunk(store, id - id % kRLChunkIds, &handle);
    if (!fresh) return nullptr;
    fresh->next = before->next;
    // Handles shift along with the links: the new chunk takes over its successor's handle and the
    // predecessor keeps the new one.
    fresh->nextHandle = before->nextHandle;
    before->next = fresh;
    before->nextHandle = handle;
    chunk = fresh;
  }
  store->lastChunk = chunk;
  return &chunk->slots[id - chunk->firstId];
}

int32_t rendpipe::RLOpenPage(RLDEVICE* store, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                             DeviceContext* context) {
  // With no store the answer is the size of the record, so a caller can learn how much to
  // allocate.
  if (!store) return static_cast<int32_t>(sizeof(RLDEVICE));
  if (!page || !context) return kRPErrArgument;
  *store = RLDEVICE{};
  const int64_t rows = page->rotated ? page->pageWidth : page->pageLength;
  // The bands must cover the rows exactly: 3300 rows fit 7 bands of 500 with a last band of 300,
  // since 6 x 500 + 300 = 3300.
  if (page->bandCount == 0 || rows < page->bandHeight || rows < page->lastBandHeight ||
      rows != int64_t{page->bandCount - 1} * page->bandHeight + page->lastBandHeight)
    return kRPErrGeometry;
  store->bandCount = page->bandCount;
  store->bandWidth = static_cast<uint16_t>(page->rotated ? page->pageLength : page->pageWidth);
  store->bandHeight = page->bandHeight;
  store->lastBandHeight = page->lastBandHeight;
  store->layer = page->layer;
  store->context = context;
  if (page->layer == 0) return kRPErrArgument;
  if (int16_t st = RLOpenRenderer(store, &store->renderer, render_type, palette, context, page)) return st;
  store->chunks = NewChunk(store, 0, &store->chunkHandle);
  void* bands = nullptr;
  if (!store->chunks ||
      RBPAAlloc(context, &store->bandHandle, &bands, kMemGeneral, sizeof(RPLBANDSLOT) * page->bandCount) < 0) {
    // The renderer is already open at this point, so it is closed as well; closing also clears
    // store->renderer.
    RBPAFree(context, &store->chunkHandle, kMemGeneral);
    store->chunks = nullptr;
    if (store->renderer) RLCloseRenderer(store->renderer);
    return kRPErrBlock;
  }
  store->bands = new (bands) RPLBANDSLOT[page->bandCount]{};
  store->flags = page->flags;
  return 0;
}

int32_t rendpipe::RLRenderRPL(RLDEVICE* store, uint16_t band, DEVBITMAP* bitmap, uint16_t first, uint16_t last) {
  if (!store || !store->bands || band == 0 || band > store->bandCount) return kRPErrBand;
  if (store->arena) {
    // The order matters: the unfinished block is dropped, the arena flushed, and only then its
    // memory freed, because packed slots have no memory of their own.
    RLAbandonPending(store);
    if (RLFlushArena(store) < 0) return kRPErrBlock;
    uint8_t* arena = store->arena;
    FreeBlockOf(store, store->arenaHandle, arena);
    store->arena = nullptr;
  }
  store->currentBand = band - 1;
  RPLBANDSLOT& slot = store->bands[band - 1];
  if (!slot.pointer) {
    // A band with neither memory nor a disk copy has nothing to draw; the positive 1 tells this
    // apart from an error.
    if (!slot.diskOffset) return 1;
    if (RLLoadBand(store, band - 1) < 0) return kRPErrBlock;
  }
  slot.rendered = 0;
  const int32_t list_first = static_cast<int16_t>(rl::Get16(slot.pointer + 12));
  const int32_t list_last = static_cast<int16_t>(rl::Get16(slot.pointer + 14));
  const int32_t top = list_first + first;
  // first and last count from the list's own first row, and last is inclusive. For a list of rows
  // 100 to 199, first 10 and last 500 give top 110 and bottom 199, passed on as 110 to 200
  // exclusive.
  const int32_t bottom = std::min(list_first + int32_t{last}, list_last);
  if (top < 0 || bottom < top || bottom >= 0xFFFF || !store->renderer) return kRPErrBlock;
  const RLBANDRECT rows{0, static_cast<uint16_t>(top), store->bandWidth, static_cast<uint16_t>(bottom + 1)};
  // The band is in use while it plays, and never after, however it ends.
  struct InUse {
    RPLBANDSLOT& slot;
    explicit InUse(RPLBANDSLOT& s) : slot(s) { slot.flags |= kBandInUse; }
    ~InUse() { slot.flags &= ~kBandInUse; }
  };
  int16_t st;
  {
    const InUse playing(slot);
    st = RLPlayBand(store->renderer, bitmap, &rows, slot.pointer, slot.size);
  }
  // Set after a failed playback too. A failure also closes the renderer, so later calls stop at
  // the renderer test above.
  slot.rendered = 1;
  return st ? kRPErrBlock : 0;
}

int32_t rendpipe::RLFreeRPL(RLDEVICE* store, uint16_t band) {
  if (!store || !store->bands || band == 0 || band > store->bandCount) return kRPErrBand;
  RPLBANDSLOT& slot = store->bands[band - 1];
  FreeBlockOf(store, slot.handle, slot.pointer);
  // Without the disk position the slot is empty for good, and rendering this band then answers 1.
  slot.diskOffset = 0;
  return 0;
}

int32_t rendpipe::RLClosePage(RLDEVICE* store, DeviceContext* context) {
  if (!store) return kRPErrArgument;
  // A foreign context only changes the answer; the teardown still runs, with the context the store
  // was opened with.
  int32_t result = context == store->context ? 0 : kRPErrBlock;
  if (store->renderer && RLCloseRenderer(store->renderer) != 0) result = kRPErrBlock;
  store->renderer = nullptr;
  if (store->context) FreeEverything(store);
  *store = RLDEVICE{};
  return result;
}

RLObjectView RLLockObject(RLDEVICE* store, uint32_t id) {
  RPLOBJSLOT* slot = store ? RLFindSlot(store, id, false) : nullptr;
  if (!slot || !(slot->flags & kSlotPresent)) return {};
  // An object that is held but not in memory is loaded here, so a lock can fail on a disk error.
  if (!slot->pointer && RLLoadObject(store, id, slot) < 0) return {};
  slot->flags |= kSlotLocked;
  uint8_t* record = slot->pointer;
  const bool bitmap = IsBitmapKind(static_cast<int16_t>(rl::Get16(record + 4)));
  return {record, slot->size, bitmap ? BitsOf(record, slot->size) : nullptr};
}

void RLUnlockObject(RLDEVICE* store, uint32_t id) {
  RPLOBJSLOT* slot = store && id ? RLFindSlot(store, id, false) : nullptr;
  if (!slot || !(slot->flags & kSlotPresent)) return;
  // The lock is a flag and not a count: one unlock ends it however many locks came before.
  slot->flags &= ~kSlotLocked;
  if (!slot->pointer) return;
  const int16_t kind = static_cast<int16_t>(rl::Get16(slot->pointer + 4));
  if (kind != kBlockBitmap && kind != kBlockStretched) return;
  // A bitmap piece is drawn by one band; once used it is let go.
  uint16_t uses = rl::Get16(slot->pointer + 6);
  // The count sits in the record itself and stops at zero. With kLayerKeepLists it is held at 1,
  // so the piece survives for another playback.
  uses = uses ? uses - 1 : 0;
  if (uses == 0 && (store->flags & kLayerKeepLists)) uses = 1;
  rl::Put16(slot->pointer + 6, uses);
  if (uses == 0) FreeBlockOf(store, slot->handle, slot->pointer);
}

void RLReleaseBand(RLDEVICE* store) {
  if (!store || !store->bands || store->currentBand >= store->bandCount) return;
  RPLBANDSLOT& slot = store->bands[store->currentBand];
  slot.flags &= ~kBandInUse;
  // Only the memory goes; the disk position stays, so a spilled band can be loaded again.
  if (!(store->flags & kLayerKeepLists)) FreeBlockOf(store, slot.handle, slot.pointer);
}

void RLAbandonPending(RLDEVICE* store) {
  RLPENDING& p = store->pending;
  if (!p.start) return;
  if (p.handle) {
    RBPAFree(store->context, &p.handle, kMemRenderList);
  } else if (store->arena) {
    store->arenaUsed -= p.size;  // the pending block is the arena's last
  }
  // A null start makes a second call do nothing.
  p = RLPENDING{};
  store->missing = 0;
  store->copyDest = nullptr;
}
