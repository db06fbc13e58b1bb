/*
 * Swaps the library's drawing entries for functions that draw nothing and append a copy of each
 * call to one shared list. A test creates a DrawingLog, which empties the list and installs the
 * functions, runs the code that draws, and then reads the calls in the order they came. Pointed-to
 * data is copied during the call, so a record stays valid after the caller's buffers are gone. The
 * former entries come back when the DrawingLog is destroyed; the list itself is kept until the
 * next one is made.
 */
#pragma once
// Puts a recorder in place of Output and StretchDIBitsWin16 for the
// mapping: every call as it arrives, with copies of what its pointers show.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfxdrv/mapddi.h"
#include "gfxdrv/testing/drawing_switch.h"

namespace gfxtest {

// One logged call of any of the three kinds: stretch or text is set for those two, and neither for
// Output. Fields that the call's kind does not use keep their defaults.
struct DrawCall {
  bool stretch = false;
  bool text = false;
  RBDEVICE* device = nullptr;  // text: the layer's recorder
  std::vector<uint8_t> packet;   // text: the packet as handed over
  uint16_t style = 0;
  std::vector<CVPOINT> points;
  bool pen = false, brush = false;
  LogicalPen penLogical{};
  LogicalBrush brushLogical{};
  DRAWMODE mode{};
  bool clipped = false;
  CVRECT clip{};
  std::vector<uint32_t> penStyle;
  uint16_t penPeriod = 0;
  // StretchDIBitsWin16
  int16_t destX = 0, destY = 0, destW = 0, destH = 0;
  uint16_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  std::vector<uint8_t> bits, info;
  uint32_t rop = 0, textBitmap = 0;
};

// A static inside an inline function is a single object for the whole program, so every source
// that includes the header sees the same list.
inline std::vector<DrawCall>& DrawCalls() {
  static std::vector<DrawCall> calls;
  return calls;
}

inline uint16_t LogOutput(DeviceContext*, uint16_t style, uint16_t count, int16_t* points, PhysicalPen* pen,
                          PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip, const CVPENSTYLE* pen_style) {
  DrawCall c;
  c.style = style;
  c.points.resize(count);
  // Count is in points, each a pair of 16-bit numbers, so two points are 8 bytes. The test for
  // zero keeps a possibly null pointer out of memcpy.
  if (count) std::memcpy(c.points.data(), points, 4 * size_t{count});
  // The single = is meant: it notes whether a pen came, and the pen is copied only if one did.
  // Brush and clip work the same way.
  if ((c.pen = pen != nullptr)) c.penLogical = pen->logical;
  if ((c.brush = brush != nullptr)) c.brushLogical = brush->logical;
  if (mode) c.mode = *mode;
  if ((c.clipped = clip != nullptr)) std::memcpy(&c.clip, clip, sizeof c.clip);
  if (pen_style) c.penStyle.assign(pen_style->lengths, pen_style->lengths + pen_style->count), c.penPeriod = pen_style->period;
  DrawCalls().push_back(std::move(c));
  return 1;
}

inline uint16_t LogStretch(DeviceContext*, uint16_t, int16_t dest_x, int16_t dest_y, int16_t dest_width,
                           int16_t dest_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                           uint16_t src_height, const uint8_t* bits, uint32_t bits_bytes, const uint8_t* info,
                           const void*, uint32_t rop, PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip,
                           uint32_t text_bitmap) {
  DrawCall c;
  c.stretch = true;
  c.destX = dest_x, c.destY = dest_y, c.destW = dest_width, c.destH = dest_height;
  c.srcX = src_x, c.srcY = src_y, c.srcW = src_width, c.srcH = src_height;
  if (bits) c.bits.assign(bits, bits + bits_bytes);
  // Byte 32 of the header is where the number of palette colours starts. Two colours record 40 + 4
  // * 2 = 48 bytes, and a count of zero records the header alone. Unlike bits, info must not be
  // null.
  const uint32_t colours = info[32] | info[33] << 8;
  c.info.assign(info, info + 40 + 4 * size_t{colours});
  c.rop = rop, c.textBitmap = text_bitmap;
  if ((c.brush = brush != nullptr)) c.brushLogical = brush->logical;
  if (mode) c.mode = *mode;
  if ((c.clipped = clip != nullptr)) std::memcpy(&c.clip, clip, sizeof c.clip);
  DrawCalls().push_back(std::move(c));
  // Answers as if all the rows asked for had been drawn.
  return static_cast<uint16_t>(dest_height);
}

inline int32_t LogText(RBDEVICE* device, DeviceContext*, const KM_TEXTOUT_PACKET* packet, const Res_2d*,
                       const char16_t*, REFINAHANDLE*, const CVRECT* clip) {
  DrawCall c;
  c.text = true;
  c.device = device;
  const auto* bytes = reinterpret_cast<const uint8_t*>(packet);
  uint32_t size;
  // The packet carries its own length in bytes at offset 4, so whatever follows the fixed part is
  // copied along with it. memcpy reads it without relying on alignment.
  std::memcpy(&size, bytes + 4, 4);
  c.packet.assign(bytes, bytes + size);
  if ((c.clipped = clip != nullptr)) c.clip = *clip;
  DrawCalls().push_back(std::move(c));
  return 1;
}

// Logs the mapping's calls while it lives.
class DrawingLog {
 public:
  DrawingLog() {
    DrawCalls().clear();
    previous_ = SetDrawingEntries(&kEntries);
  }
  ~DrawingLog() { SetDrawingEntries(previous_); }
  // A copy would put the former entries back a second time, perhaps while another log is in use.
  DrawingLog(const DrawingLog&) = delete;
  DrawingLog& operator=(const DrawingLog&) = delete;

 private:
  // Static because the library is handed its address, which must stay good for as long as the
  // entries are installed.
  static constexpr DrawingEntries kEntries{&LogOutput, &LogStretch, &LogText};
  const DrawingEntries* previous_;
};

}  // namespace gfxtest
