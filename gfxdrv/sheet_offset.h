#pragma once
// Where the current page lies on the sheet being printed: drawing calls
// arrive in sheet coordinates and are recorded in page coordinates.
#include <cstdint>

#include "engine/dev_cont.h"

struct SheetShift {
  int32_t x = 0, y = 0;  // subtracted from every coordinate of a call
  bool Any() const { return x != 0 || y != 0; }
};

// The tile origin in poster and two-up layouts (unless the OS version is
// 3), minus the page's place on the sheet for several pages per sheet, and
// the page shift in every layout.
inline SheetShift SheetShiftOf(const DeviceContext* dc) {
  SheetShift s;
  const uint16_t layout = dc->layoutMode;
  if ((layout == 8 || layout == 256 || layout == 512) && dc->osVersion != 3)
    s.x = dc->tileOriginX, s.y = dc->tileOriginY;
  if (layout == 16) s.x = -dc->pageOriginX, s.y = -dc->pageOriginY;
  if (layout != 0) s.x += dc->extraOffsetX, s.y += dc->extraOffsetY;
  return s;
}

inline void ShiftRect(CVRECT* r, int32_t x, int32_t y) {
  r->left = static_cast<int16_t>(r->left + x), r->right = static_cast<int16_t>(r->right + x);
  r->top = static_cast<int16_t>(r->top + y), r->bottom = static_cast<int16_t>(r->bottom + y);
}
