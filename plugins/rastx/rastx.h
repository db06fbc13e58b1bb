#pragma once
// RASTX: the external renderer of 24-bit colour layers, loaded by name
// ("RASTX.DLL"). Every entry takes the job's DeviceContext first and draws
// into its colour band bitmap: three planes (red, green, blue) of one byte
// per pixel. Colours are 0x00BBGGRR. The records stay in memory, so their
// references are native pointers.
#include <cstdint>
#include <type_traits>

#include "comsvc/cs_memory.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/draw_records.h"
#include "engine/common/rp_entries.h"

struct DeviceContext;

#define RASTX_API extern "C" __attribute__((visibility("default")))

// The failure status of the renderer's entries.
inline constexpr int16_t kRPFailed = -1622;

// A Win16 logical brush as the renderer takes it (8 bytes, packed). For
// style 3 the colour field cannot carry an address here: the pattern's
// DEVBITMAP comes as a global memory handle in the hatch field.
#pragma pack(push, 1)
struct RPLOGBRUSH {
  int16_t style;    // 0 solid, 1 hollow, 2 hatched, 3 pattern
  uint32_t colour;
  int16_t hatch;    // style 2: hatch style 0 to 5; style 3: global memory handle
};
#pragma pack(pop)
static_assert(sizeof(RPLOGBRUSH) == 8);

enum : int16_t { kBrushSolid = 0, kBrushHollow = 1, kBrushHatched = 2, kBrushPattern = 3 };

// The header of a monochrome pattern's copy, followed by its bits (bytes
// per row x height, rows top first, most significant bit leftmost).
#pragma pack(push, 1)
struct RPMONOCOPY {
  uint32_t foreground;  // the colours the pattern was last expanded with
  uint32_t background;
  uint16_t width, height, bytesPerRow;
};
#pragma pack(pop)
static_assert(sizeof(RPMONOCOPY) == 14);

// A realised brush. It is a pattern brush when pattern width and height
// are both non-zero (and the pattern memory is there); otherwise its colour
// is its solid colour. The memory it owns comes from the context's band
// pool.
struct RPBRUSH {
  int16_t style;
  uint32_t colour;
  int16_t hatch;
  uint32_t background;
  int16_t originX;
  int16_t originY;
  int16_t patternWidth;   // pixels of one pattern row
  int16_t patternHeight;  // pattern rows
  uint8_t* pattern;       // rows of 3 x width bytes: red, green, blue planes
  RPMONOCOPY* monoCopy;   // a monochrome pattern's bits, or null
  CSMemBlock* patternBlock;
  CSMemBlock* monoBlock;
};

// A span of RPFillScanRows; the records lie 36 bytes apart.
#pragma pack(push, 1)
struct RPSPAN {
  int16_t row;
  int16_t first;  // first column
  int16_t end;    // column after the last
  uint8_t rest[30];
};
#pragma pack(pop)
static_assert(sizeof(RPSPAN) == 36);

RASTX_API RPCAPS* RPGetCapabilities(RPCAPS* caps);

// Both pointers null: the size of an RPBRUSH. A brush and no realised
// brush: releases the RPBRUSH given as `brush` (0). A logical brush and a
// realised brush: realises it (the size of an RPBRUSH; 0 when the context
// is no job context). The origin holds x in its low and y in its high 16
// bits; the scales enlarge the pattern; the text colour is not read.
RASTX_API int32_t RPRealizeBrush(DeviceContext* dc, void* brush, RPBRUSH* realised, uint32_t origin,
                                 uint8_t xScale, uint8_t yScale, uint32_t textColour, uint32_t backgroundColour);

// The raster codes of these three are the sixteen that combine destination
// and pen only; each colour channel is combined on its own, with AND the
// minimum, OR the maximum, XOR the distance and NOT 255 - value. Nothing is
// drawn outside the band.
RASTX_API int16_t RPPixel(DeviceContext* dc, DEVBITMAP* band, uint16_t x, int32_t y, uint32_t colour, uint8_t rop);
RASTX_API int16_t RPDrawLine(DeviceContext* dc, DEVBITMAP* band, const SliceLine* line, uint32_t reserved,
                             uint16_t stylePhase, uint8_t rop, uint32_t colour);
RASTX_API int16_t RPFillScanRows(DeviceContext* dc, DEVBITMAP* band, uint16_t count, const RPSPAN* spans,
                                 const RPBRUSH* brush, uint32_t colour, uint16_t mode, uint8_t rop);

// Combines the band from (x, y) with a source bitmap (or none) and the
// brush (or a solid colour) under any of the 256 ternary raster operations,
// channel by channel with AND the minimum, OR the maximum, XOR bitwise and
// NOT 255 - value. 0, also when nothing lies inside the band; -1622 when
// the blit lock cannot be had or given back.
RASTX_API int16_t RPBitBlt(DeviceContext* dc, DEVBITMAP* band, uint16_t x, uint16_t y, uint16_t width,
                           uint16_t height, DEVBITMAP* source, uint8_t rop, RPBRUSH* brush,
                           const DRAWMODE* drawMode, uint16_t colourCount, const uint8_t* colourTable,
                           uint8_t phase);

// Takes no action: 1.
RASTX_API int16_t RPStretchDIBits(DeviceContext* dc, ...);
RASTX_API void MODULE();

// The lock every blit runs under, across threads and processes, and how
// long a blit waits for it.
inline constexpr char16_t kRPBlitMutex[] = u"CVK4RopMC24";
inline constexpr uint32_t kRPBlitWaitMs = 1000;
