#pragma once
// The render-list store of one page layer: band lists by band index,
// objects and continuation blocks by id, in memory (own blocks or packed in
// an arena), in the spill file or in the front-end spool file.
#include <cstdint>

#include "render/rendpipe.h"

class CSMemBlock;
struct RLRENDERER;

inline constexpr uint32_t kRLChunkIds = 3639;
inline constexpr uint32_t kRLArenaBytes = 0xFFFB;
// Below this much render-list memory, blocks are packed into arenas.
inline constexpr uint32_t kRLOwnBlockFloor = 0x30000;

// Slot flags.
enum : uint16_t {
  kSlotPresent = 0x1,  // objects: the id is held
  kSlotLocked = 0x2,   // objects: selected by the executor
  kBandInUse = 0x2,    // bands: being rendered
};

struct RPLBANDSLOT {
  uint16_t flags;
  uint32_t size;
  uint32_t diskOffset;   // complemented; 0 = no disk copy
  CSMemBlock* handle;    // own memory; null when packed in the arena
  uint8_t* pointer;      // null = not in memory
  uint8_t rendered;
};

struct RPLOBJSLOT {
  uint16_t flags;
  uint32_t size;
  uint32_t diskOffset;
  CSMemBlock* handle;
  uint8_t* pointer;
};

// Slots of kRLChunkIds consecutive ids. The list is kept in id order and
// holds only the chunks that some id needs.
struct RPLOBJCHUNK {
  CSMemBlock* nextHandle;
  RPLOBJCHUNK* next;
  uint32_t firstId;
  uint32_t endId;  // firstId + kRLChunkIds
  RPLOBJSLOT slots[kRLChunkIds];
};

// A block whose bytes are still arriving: it joins its slot when complete.
struct RLPENDING {
  uint8_t* start;       // null when no block is pending
  CSMemBlock* handle;   // own memory, or null in the arena
  uint32_t size;
  int16_t kind;
  uint32_t index;       // band index, or the object id
};

struct RLDEVICE {
  RLRENDERER* renderer;
  RPLOBJCHUNK* chunks;
  CSMemBlock* chunkHandle;
  RPLBANDSLOT* bands;
  CSMemBlock* bandHandle;
  RPLOBJCHUNK* lastChunk;  // where the last look-up ended
  DeviceContext* context;
  uint8_t layer;
  uint16_t bandCount, bandWidth, bandHeight, lastBandHeight;
  uint32_t objectCount;
  uint16_t currentBand;
  // Reception of the block stream.
  uint8_t* copyDest;
  CSMemBlock* arenaHandle;
  uint8_t* arena;
  uint32_t arenaUsed;
  uint32_t missing;       // bytes of the pending block still to come
  uint16_t headerHave;    // bytes of a cut header already taken
  uint8_t header[12];
  RLPENDING pending;
  uint8_t flags;          // the layer flags (kLayer*)
};

// What the executor sees of a locked object: the record, its size, and for
// bitmap objects (types 3, 11, 12) the address of the first bits byte, or
// null when the record is too short to hold its header and palette.
struct RLObjectView {
  uint8_t* record;
  uint32_t size;
  uint8_t* bits;
};

// The slot of an id, or null; create appends the chunk that covers it.
// create may fail with -1612 in the context.
RPLOBJSLOT* RLFindSlot(RLDEVICE* store, uint32_t id, bool create);

// Executor operations. A failed lock answers a null record.
RLObjectView RLLockObject(RLDEVICE* store, uint32_t id);
void RLUnlockObject(RLDEVICE* store, uint32_t id);
void RLReleaseBand(RLDEVICE* store);

// Moving blocks between memory and disk. Loads answer 0 or -1620; evictions
// the bytes of memory they gave back.
int32_t RLLoadBand(RLDEVICE* store, uint16_t band);
int32_t RLLoadObject(RLDEVICE* store, uint32_t id, RPLOBJSLOT* slot);
uint32_t RLEvictBand(RLDEVICE* store, uint16_t band);
uint32_t RLEvictObject(RLDEVICE* store, RPLOBJSLOT* slot);
int32_t RLFlushArena(RLDEVICE* store);
// Frees eligible blocks until need bytes are freed; answers the bytes freed.
uint32_t RLReclaim(RLDEVICE* store, uint32_t need);

// Drops a block whose bytes are still arriving.
void RLAbandonPending(RLDEVICE* store);

// The largest id a layer of objects objects can have handed out: its
// blocks, its band lists and its recorder's spare ids, with room to spare.
// Higher ids in a stream or an index are refused, so that a foreign id
// cannot make the store cover ids nobody wrote.
inline uint32_t RLIdCeiling(const RLDEVICE* store, uint64_t objects) {
  const uint64_t ceiling = 2 * objects + 4 * uint64_t{store->bandCount} + kRLChunkIds;
  return ceiling < kSolidBrushId ? static_cast<uint32_t>(ceiling) : kSolidBrushId - 1;
}
