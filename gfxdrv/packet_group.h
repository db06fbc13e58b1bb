#pragma once
// Packet groups from the kernel module's blocks: each block joins the job's
// open group, a bitmap header's raw data blocks fill its data entry, and the
// block that carries the group-end bit completes the group, which is played
// through a sink and freed.
#include <cstdint>

#include "gfxdrv/playback_state.h"

struct DeviceContext;

// Where complete groups go and where failures are told.
class GroupSink {
 public:
  // Plays a complete group whose read position stands at its first packet;
  // the answer becomes the write's result.
  virtual int32_t PlayGroup(PacketGroup& group) = 0;
  // Tells the user of a status: an error packet's, or a refused block's.
  virtual void ReportError(int32_t status) = 0;

 protected:
  ~GroupSink() = default;
};

// Takes one block of `size` bytes, which the caller owns only for the call.
// Answers the write's result: the group's result when the block completed
// it, 0 when the block was refused (the open group is dropped and -3
// reported), else 1. An error packet is reported and drops the open group;
// a null or empty block does nothing. The group's copies are freed once it
// has been played, also when the sink throws (the exception passes on).
int32_t ReceiveBlock(PacketGroup& group, const uint8_t* block, uint32_t size, GroupSink& sink);

// Frees the group's copies and forgets any pending bitmap data.
void DropGroup(PacketGroup& group);

// Moves the group's read position n bytes on: 0; 2 when that ends the last
// entry (the position stays at its end); -3 when it would pass the end of
// the entry being read, which moves nothing. An entry ends exactly where
// its last packet ends, so a packet never spans two entries.
int32_t ReadPacketBytes(PacketGroup& group, uint32_t n);
// The same on the job's group; -4 for a context without playback state.
int32_t ReadPacketBytes(DeviceContext* context, uint32_t n);

// 1 for the packet types that draw (the eight drawing calls, brushes and
// text), else 0.
int32_t IsDrawingPacket(uint32_t type);
