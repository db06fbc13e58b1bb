#pragma once
// The Win16-style drawing entries that the driver keeps as its internal
// drawing interface, exported with the job's context in the place of the
// Win16 physical device.
#include <cstdint>

#include "engine/common/draw_records.h"
#include "gfxdrv/gfxdrv_api.h"

struct DeviceContext;
struct PhysicalPen;
struct PhysicalBrush;

// Scan lines (4), rectangles (6), polylines (18), polygons (20, 22), scan
// begin and end (80, 81) and private fills (999): registered with the page
// scan or recorded into the current page's layers. 1 done (also when
// nothing had to be drawn), 0 on failure (the context's last error set and
// reported), else the recorder's answer. `clip` is four 16-bit values.
GFXDRV_API uint16_t Output(DeviceContext* dc, uint16_t style, uint16_t count, int16_t* points, PhysicalPen* pen,
                           PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip, const CVPENSTYLE* pen_style);

// A device-independent bitmap (40-byte header and colour table in `info`;
// `bits` holds `bits_bytes` bytes): registered or recorded. The source
// rows handled; 0 when nothing could be drawn or on failure; 0xFFFF for a
// bad extent. Source rows count from the top of the image.
GFXDRV_API uint16_t StretchDIBitsWin16(DeviceContext* dc, uint16_t get, int16_t dest_x, int16_t dest_y,
                                       int16_t dest_width, int16_t dest_height, uint16_t src_x, uint16_t src_y,
                                       uint16_t src_width, uint16_t src_height, const uint8_t* bits,
                                       uint32_t bits_bytes, const uint8_t* info, const void* translate, uint32_t rop,
                                       PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip, uint32_t text_bitmap);

// SetAttribute, DeviceBitmap, EnumObj and ScanLR: nothing to do; 1.
GFXDRV_API int32_t DriverStub();
