#pragma once
// The renderer of a layer and the executor that plays band lists into it.
#include <cstdint>

#include "render/rendpipe.h"

class CSMemBlock;

// The rows of a band to draw: page columns left..right, rows top..bottom,
// right and bottom exclusive.
struct RLBANDRECT {
  uint16_t left, top, right, bottom;
};

struct RLRENDERER {
  CSMemBlock* own;          // the record's own memory
  RLRENDERER** owner;       // the slot that names the record
  DeviceContext* context;
  RLDEVICE* store;
  uint32_t renderType;
  const void* palette;
};

// Opens the renderer of a render type into *owner. 0, -1612, -1622, -1623.
int16_t RLOpenRenderer(RLDEVICE* store, RLRENDERER** owner, uint32_t render_type, const void* palette,
                       DeviceContext* context, const PAGESTUFFtag* page);
// Frees the record and clears its owner slot; 0.
int16_t RLCloseRenderer(RLRENDERER* renderer);
// Plays one band list (its block of size bytes) into the band bitmap.
int16_t RLPlayBand(RLRENDERER* renderer, DEVBITMAP* bitmap, const RLBANDRECT* rows, const uint8_t* list,
                   uint32_t size);
