#pragma once
// The pixel format of each page layer, from the print mode's layer kinds.
#include <cstdint>

// A layer as the page records and renders it.
struct LayerFormat {
  uint16_t code = 12;           // 12: the page has no such layer
  uint16_t bitsPerPixel = 0;
  uint16_t planes = 0;
  uint32_t renderKind = 0;
  uint32_t colourModel = 0;     // the job's BlackModel or ColourModel
};

// The black layer of print-mode kind 0 (none), 1 (one bit) or 2 (palette
// index) at the print mode's black resolution: 0, or -1600 (no layer) for
// another kind or a resolution other than 300 x 300 or 600 x 600.
int32_t BlackLayerFormat(uint16_t kind, uint16_t x_res, uint16_t y_res, LayerFormat* out);

// The colour layer of print-mode kind 0 (none), 1 (three one-bit planes),
// 2 (palette index) or 64 (three eight-bit planes, drawn by the external
// module when `external24`): 0, or -1600 (no layer) for another kind.
int32_t ColourLayerFormat(uint16_t kind, bool external24, LayerFormat* out);
