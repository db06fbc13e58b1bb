#pragma once
// The entry table of an external renderer module (RASTX), as the module
// defines its entries and RENDPIPE calls them: one set of function types
// for both sides, so a call through the table matches the definition.
#include <cstdint>

#include "engine/common/bitmap_obj.h"
#include "engine/common/draw_records.h"

struct DeviceContext;
struct RPBRUSH;  // a realised brush; its layout is the module's own
struct RPSPAN;   // a span of the scan-row fill

using RPRealizeBrushFn = int32_t (*)(DeviceContext* dc, void* brush, RPBRUSH* realised, uint32_t origin,
                                     uint8_t xScale, uint8_t yScale, uint32_t textColour, uint32_t backgroundColour);
using RPPixelFn = int16_t (*)(DeviceContext* dc, DEVBITMAP* band, uint16_t x, int32_t y, uint32_t colour,
                              uint8_t rop);
using RPDrawLineFn = int16_t (*)(DeviceContext* dc, DEVBITMAP* band, const SliceLine* line, uint32_t reserved,
                                 uint16_t stylePhase, uint8_t rop, uint32_t colour);
using RPFillScanRowsFn = int16_t (*)(DeviceContext* dc, DEVBITMAP* band, uint16_t count, const RPSPAN* spans,
                                     const RPBRUSH* brush, uint32_t colour, uint16_t mode, uint8_t rop);
using RPBitBltFn = int16_t (*)(DeviceContext* dc, DEVBITMAP* band, uint16_t x, uint16_t y, uint16_t width,
                               uint16_t height, DEVBITMAP* source, uint8_t rop, RPBRUSH* brush,
                               const DRAWMODE* drawMode, uint16_t colourCount, const uint8_t* colourTable,
                               uint8_t phase);
using RPStretchDIBitsFn = int16_t (*)(DeviceContext* dc, ...);

// The module's entry table, filled by its RPGetCapabilities.
struct RPCAPS {
  uint8_t flags;  // 0
  RPRealizeBrushFn realizeBrush;
  RPPixelFn pixel;
  RPDrawLineFn line;
  RPFillScanRowsFn scanRows;
  RPBitBltFn blit;
  RPStretchDIBitsFn stretch;
};
using RPGetCapabilitiesFn = RPCAPS* (*)(RPCAPS* caps);
inline constexpr char kRPGetCapabilitiesEntry[] = "RPGetCapabilities";
