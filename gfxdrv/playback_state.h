#pragma once
#include <cstdint>

#include "comsvc/cs_module.h"
#include "engine/dev_cont.h"
#include "engine/playback_state.h"

class List;

// Job flags of PLAYBACKSTATE. Only kJobAborted is acted on (at the end of
// the job); the others record the job's state.
enum : uint32_t {
  kJobOpen = 0x1,
  kDocumentEnded = 0x2,
  kJobAborted = 0x4,
  kPageOpen = 0x8,
};

// A packet group as it is collected, block by block. Every entry is one
// block as the spooler delivered it: a heap copy, except that a block which
// completes a group without bitmap data is used in place (the spooler's
// buffer, valid for the write only). A bitmap header owns the entry after
// it, which its raw data blocks fill.
inline constexpr uint16_t kMaxGroupEntries = 500;

struct PacketGroup {
  const uint8_t* Entries[kMaxGroupEntries];
  uint32_t EntrySizes[kMaxGroupEntries];  // a data entry: the bytes received so far
  uint16_t EntryCount;
  uint16_t ReadIndex;            // entry the players read from
  const uint8_t* ReadPointer;    // read position inside that entry
  uint32_t PendingChunks;        // raw data blocks still expected
  uint32_t DeferredGroupEnd;     // 1 while a bitmap header's group-end bit is held back
  uint32_t DataCapacity;         // bytes the data entry can take without growing
  uint32_t LastInPlace;          // 1: the last entry is the spooler's buffer
};

// The playback state of one job; the job context refers to it from
// DrvSplStartDoc to DrvSplClose. It lives in memory only.
struct PLAYBACKSTATE {
  PlaybackStateHead head;  // the spooler's printer handle and job id, read by the engine
  uint32_t Flags;
  PacketGroup group;
  List* Brushes;       // BRUSHRECORDs in arrival order; a record's position is its brush id
  void* DeviceFonts;   // device-font name table, built on the first font query
  // What this job set up, so that its end releases exactly that.
  CSModule engineModule;   // "PRNCORE.DLL", loaded for the job
  uint32_t contextMade;    // DCCreate ran on the job's context
  uint32_t busyMarked;     // the job marked its virtual printer busy
};

inline PLAYBACKSTATE* PlaybackStateOf(const DeviceContext* dc) {
  return dc ? static_cast<PLAYBACKSTATE*>(dc->playbackState) : nullptr;
}
