#pragma once
// The sub-packets a drawing group carries after its main packet, read at
// the group's read position. Each reader answers 1 with its result, or 0:
// without a report when the packet there is of another type, with the
// status reported when a packet does not fit the group or lies about its
// sizes (or memory runs out).
#include <cstdint>
#include <memory>

#include "gfxdrv/brush_record.h"
#include "gfxdrv/map_records.h"
#include "gfxdrv/map_surface.h"

struct DeviceContext;
struct PacketGroup;

// The packet at the read position: its bytes left in its entry, and its
// type without the group-end bit (0 when the group is exhausted or less
// than a type word is left).
uint32_t PacketBytesLeft(const PacketGroup& g);
uint32_t PacketType(const PacketGroup& g);

// Moves past n bytes of the current packet; a failure (overrun) is
// reported and answers false. *ended is set when that ends the group.
bool ConsumePacket(DeviceContext* dc, uint32_t n, bool* ended = nullptr);

int32_t ReadClipPacket(DeviceContext* dc, std::unique_ptr<CLIPLIST>* out);
int32_t ReadClipLinesPacket(DeviceContext* dc, std::unique_ptr<CLIPLINESLIST>* out);
// With `copy` the bits are copied (brush patterns and masks outlive the
// group); else they are used in place in the group's data entry.
int32_t ReadBitmapPacket(DeviceContext* dc, bool copy, OwnedBitmapDesc* out);
// A line-attributes packet taken in place.
int32_t ReadLineAttrs(DeviceContext* dc, LineAttrs* out);
