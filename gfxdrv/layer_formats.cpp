/*
 * Chooses each page layer's pixel format from the print mode's layer kind. The output is first
 * reset to the no-layer state, so a refused kind or resolution still leaves code 12 there.
 */
#include "gfxdrv/layer_formats.h"

#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"

int32_t BlackLayerFormat(uint16_t kind, uint16_t x_res, uint16_t y_res, LayerFormat* out) {
  *out = LayerFormat{};
  if (kind == 0) return kGfxOk;
  const bool fine = x_res == 600 && y_res == 600;
  // A mixed resolution such as 600 x 300 matches neither pair and is refused.
  if (kind > 2 || !(fine || (x_res == 300 && y_res == 300))) return kGfxPageSetUp;
  if (kind == 1)
    *out = {static_cast<uint16_t>(fine ? 8 : 0), 1, 1, 0, 1};
  else
    *out = {static_cast<uint16_t>(fine ? 10 : 2), 8, 1, 10, 3};
  return kGfxOk;
}

int32_t ColourLayerFormat(uint16_t kind, bool external24, LayerFormat* out) {
  *out = LayerFormat{};
  switch (kind) {
    case 0: return kGfxOk;
    case 1: *out = {1, 1, 3, 4, 2}; return kGfxOk;
    case 2: *out = {2, 8, 1, 10, 3}; return kGfxOk;
    case 64: *out = {3, 8, 3, external24 ? kExternalRenderKind : 15u, 4}; return kGfxOk;
    default: return kGfxPageSetUp;
  }
}
