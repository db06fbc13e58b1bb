#pragma once
// Scan conversion of filled polygons into band spans, and the polyline
// drawing of outlines.
#include <cstdint>
#include <vector>

#include "engine/common/draw_records.h"

class PageRecorder;

// What the spans and lines of one call are drawn with.
struct DrawColours {
  uint8_t mode;         // background mode
  uint32_t foreground;
  uint32_t background;
};

// One polygon: count points from first (closed by repeating its first).
struct PolygonRun {
  uint32_t first;
  uint16_t count;
};

// Bytes of the edge table of a polygon fill and the largest table allowed.
inline constexpr uint32_t kEdgeBytes = 30;
inline constexpr uint32_t kEdgeTableLimit = 0xFFFF;

// Monotone chains of a vertex list: a new chain starts where the row
// direction reverses; horizontal segments continue the chain they are in.
uint32_t CountEdgeChains(const CVPOINT* points, uint16_t count);

// Fills the polygons with the brush under the raster operation, spans from
// the top row up to (not including) the bottom row, cut to the clip box.
// winding: the non-zero rule, else even-odd. 1 drawn; 0 when the work
// memory cannot be had; -1 when the edge table would reach 0xFFFF bytes.
int FillPolygon(PageRecorder& recorder, const CVPOINT* points, const std::vector<PolygonRun>& polygons,
                const CVRECT& clip, bool winding, uint8_t rop, uint32_t brush, const DrawColours& colours);

// Draws a polyline through count points with the pen, band by band: lines
// along an axis as straight pieces, others (or all with slice) as run-slice
// pieces. thicken draws every segment a second time one pixel over. 1, or
// 0 when a band sink is missing or the context holds an error.
struct PenDraw {
  uint8_t style;              // pen style (the pen's style byte)
  const CVPENSTYLE* record;   // custom dash list, or null
  uint8_t rop;
  DrawColours colours;        // foreground = the pen colour
  bool slice;
  bool thicken;
};
int DrawPolyline(PageRecorder& recorder, const CVPOINT* points, uint16_t count, const CVRECT& clip,
                 const PenDraw& pen);
