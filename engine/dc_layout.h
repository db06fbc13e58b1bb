#pragma once
#include <cstdint>

#include "engine/dev_cont.h"

class PrinterCaps;

// Paper formats of a job's first page and the layout's adjustment of them.
// Statuses of the capability object are returned unchanged; -4 for a
// graphics resolution of 0.

// The resolutions, the sheet's and the page's paper and the four formats
// from the setup and the capabilities, then the layout adjustment.
int32_t DCFillPageGeometry(DeviceContext& context, PUBLICPAGEDATA& page, PrinterCaps& caps, const DCSETUP& setup);

// The rotation of a format for an orientation (2 landscape).
inline uint16_t RotationOf(const PAPERFORMAT& f, uint16_t orientation) {
  return orientation == 2 ? f.landscapeAngle : f.portraitAngle;
}

// a·b/c rounded to the nearest integer, halves up, computed in hundredths;
// 0 for c = 0.
int32_t ScaleRound(int32_t a, int32_t b, int32_t c);
