#pragma once
// The drawing calls of the kernel module mapped onto the driver's
// Win16-style entries: each operation answers 1 when the call was handled
// (also when nothing had to be drawn) and 0 when it cannot be played.
#include <cstdint>
#include <memory>

#include "gfxdrv/brush_record.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/map_records.h"
#include "gfxdrv/output_entries.h"
#include "gfxdrv/realize.h"
#include "kernel/km_packets.h"
#include "render/rendpipe.h"

struct DeviceContext;

int32_t MapBitBlt(DeviceContext* dc, BITMAPDESC* source, BITMAPDESC* mask, const CLIPLIST* clip,
                  const KM_RECT* dest, const KM_POINT* source_point, const KM_POINT* mask_point,
                  const BRUSHRECORD* brush, const KM_POINT* brush_origin, uint32_t rop4, uint32_t text_bitmap);
int32_t MapStretchBlt(DeviceContext* dc, BITMAPDESC* source, BITMAPDESC* mask, const CLIPLIST* clip,
                      const void* colour_adjustment, const KM_POINT* halftone_origin, const KM_RECT* dest,
                      const KM_RECT* source_rect, const KM_POINT* mask_point, uint32_t mode);
int32_t MapCopyBits(DeviceContext* dc, BITMAPDESC* source, const CLIPLIST* clip, const KM_RECT* dest,
                    const KM_POINT* source_point);
int32_t MapPaint(DeviceContext* dc, const CLIPLIST* clip, const BRUSHRECORD* brush, const KM_POINT* brush_origin,
                 uint32_t mix);
int32_t MapLineTo(DeviceContext* dc, const CLIPLIST* clip, const uint32_t* pen_colour, int32_t x1, int32_t y1,
                  int32_t x2, int32_t y2, const KM_RECT* bounds, uint32_t mix);
int32_t MapStrokePath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip,
                      const uint32_t* pen_colour, const KM_POINT* brush_origin, const LineAttrs* attrs, uint32_t mix);
int32_t MapFillPath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip, const BRUSHRECORD* brush,
                    const KM_POINT* brush_origin, uint32_t mix, uint32_t fill_options);
int32_t MapStrokeAndFillPath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip,
                             const uint32_t* pen_colour, const LineAttrs* attrs, const BRUSHRECORD* brush,
                             const KM_POINT* brush_origin, uint32_t mix, uint32_t fill_options);

// Temporary pens and brushes of one call, deleted (RealizeObject -1, -2)
// when they go.
struct PenDeleter {
  DeviceContext* dc;
  void operator()(PhysicalPen* pen) const;
};
struct BrushDeleter {
  DeviceContext* dc;
  void operator()(PhysicalBrush* brush) const;
};
using TempPen = std::unique_ptr<PhysicalPen, PenDeleter>;
using TempBrush = std::unique_ptr<PhysicalBrush, BrushDeleter>;

// A solid pen of the colour; null when it cannot be realised.
TempPen CreateLinePen(DeviceContext* dc, uint32_t colour);
// The brush a record describes; null when it cannot be realised (a pattern
// that cannot be used).
TempBrush CreateBrushFromDDI(DeviceContext* dc, const BRUSHRECORD& record);

// Where the mapping's drawing goes: Output, StretchDIBitsWin16 and the
// recorder's text path (a test build can put its own in).
struct DrawingEntries {
  decltype(&Output) output;
  decltype(&StretchDIBitsWin16) stretch;
  decltype(&RBNTTextOut) text;
};
const DrawingEntries& CurrentDrawingEntries();
