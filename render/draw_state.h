#pragma once
// What the drawing entries share: the raster operation of a drawing mode
// and the turn of a rotated page, whose device columns run along the
// caller's rows (L is the page length).
#include <cstdint>

#include "engine/common/draw_records.h"

inline uint8_t Rop3OfMode(const DRAWMODE* mode) {
  if (!mode) return kRop3WithoutDrawMode;
  return mode->Rop2 >= 1 && mode->Rop2 <= 16 ? kRop2ToRop3[mode->Rop2 - 1] : kRop3WithoutDrawMode;
}

// A pixel (x, y) lands at column L - 1 - y, row x.
inline CVPOINT TurnPixel(CVPOINT p, int16_t length) {
  return {static_cast<int16_t>(length - 1 - p.y), p.x};
}
// A corner (x, y) lands at (L - y, x).
inline CVPOINT TurnCorner(CVPOINT p, int16_t length) { return {static_cast<int16_t>(length - p.y), p.x}; }
// An area {left, top, right, bottom} becomes {L - bottom, left, L - top, right}.
inline CVRECT TurnRect(const CVRECT& r, int16_t length) {
  return {static_cast<int16_t>(length - r.bottom), r.left, static_cast<int16_t>(length - r.top), r.right};
}
