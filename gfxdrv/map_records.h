#pragma once
// The records the packet players hand the drawing-call mapping, and the
// conversions the mapping shares: coordinates, clip rectangles, mixes,
// raster operations, bitmap formats, line styles and paths.
#include <cstdint>
#include <vector>

#include "engine/common/draw_records.h"

struct DeviceContext;

// The rectangles of a run of clip packets: one pointer per packet to its
// rectangle count (u32) followed by its rectangles (four s32 each, right
// and bottom exclusive). The pointers lie in the group being played.
struct CLIPLIST {
  uint32_t total = 0;
  uint16_t packetCount = 0;
  std::vector<const uint8_t*> packets;
};

// A run of clip-lines packets; each pointer is a whole packet whose size
// field the reader checked against the group.
struct CLIPLINESLIST {
  uint32_t total = 0;
  uint32_t packetCount = 0;
  std::vector<const uint8_t*> packets;
};

// A line-attributes packet at its place in the group; its style entries
// lie within what the reader consumed.
struct LineAttrs {
  const uint8_t* packet = nullptr;
  uint32_t Flags() const;
  uint32_t StyleCount() const;
  uint32_t Style(uint32_t i) const;
};
inline constexpr uint32_t kStyleStartsWithGap = 0x4;

// 32 bits to 16, saturating.
int16_t ClampToShort(int32_t v);
// 28.4 fixed point to pixels; halves go away from zero.
int32_t FixToInt(int32_t v);
// Clip rectangle n as four clamped 16-bit values; false without a list or
// past its last rectangle.
bool GetClipRect(const CLIPLIST* list, uint32_t n, CVRECT* out);
// The clip rectangles a drawing call goes through: none for an empty
// list, one pass without a rectangle when there is no list.
uint32_t ClipPasses(const CLIPLIST* list);

// Rop2 from the low byte of the mix, transparent background when bits
// 8-15 are 0x0B. False for a low byte outside 1-16.
bool MixToDrawMode(uint32_t mix, DRAWMODE* mode);

// The raster operation of a ROP4: byte 1 picks the table's code.
struct RasterOp {
  uint32_t code;  // the 32-bit code of the published table
  uint8_t rop3;
  bool usesSource, usesPattern;
  int16_t rop2;   // the equivalent Rop2 of a pattern-only operation
};
RasterOp DecodeRop4(uint32_t rop4);
RasterOp RasterOpOf(uint8_t rop3);

// Bitmap formats of the packet stream: 1 one bit, 2 four, 3 eight,
// 4 sixteen, 5 twenty-four, 6 thirty-two bits a pixel, 7 four-bit and
// 8 eight-bit run-length.
uint16_t FormatBits(uint32_t format);
uint32_t FormatCompression(uint32_t format);

// A pen-style record built from line attributes.
struct PenStyleRecord {
  std::vector<uint32_t> entries;
  CVPENSTYLE style{};
};
// False when the attributes carry no style entries or more than the
// record's 16-bit count holds.
bool BuildPenStyle(const LineAttrs& attrs, PenStyleRecord* out);

// A segment brought into the 16-bit range: 2 to 4 points.
uint32_t ClipLineTo16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CVPOINT out[4]);

// The figures of a path: consecutive clip lines that join make one figure.
struct Figures {
  std::vector<CVPOINT> points;
  std::vector<uint32_t> counts;
};
// False when a packet's records do not fit the packet.
bool ClipLinesToFigures(const CLIPLINESLIST& lines, Figures* out);
