#pragma once
// The two ways RBStretchDIBits records a DIB: stretched pieces (type 11)
// drawn by the renderer, or a reduction done here into type-3 pieces.
#include <cstdint>

#include "render/dib_source.h"
#include "render/rendpipe.h"

class PageRecorder;

struct StretchCall {
  PageRecorder* rec;
  DeviceContext* dc;
  DibInfo dib;
  // The call's rectangles in the caller's frame; source rows count from the
  // DIB's top row.
  CVRECT source;   // clamped to the DIB
  CVRECT dest;
  CVRECT visible;  // page, clip and destination
  uint16_t srcXE, srcYE, destXE, destYE;
  uint8_t palette[3 * 256];
  uint16_t paletteCount;
  uint8_t rop3;
  uint8_t bkMode;
  uint32_t text, back;
  uint32_t brush;
};

// Each answers the source rows used, or 0 when nothing was recorded.
uint16_t RecordStretchedDIB(StretchCall& call, bool mark);
uint16_t RecordReducedDIB(StretchCall& call);
