#pragma once
// What a band sets up for the kernels before each output row, and the
// palette it fetches once per page.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// A threshold matrix as its resource holds it: a 4-byte header (mask,
// log2 of the side, phase step, one more byte), then the rows.
struct MatrixHeader {
  uint8_t mask;
  uint8_t shift;
  uint8_t step;
  const uint8_t* rows;
  static MatrixHeader Of(const uint8_t* matrix);
};

// The threshold-matrix rows and phases of output row r of the page. Black
// is shifted by half the phase step, magenta and yellow by the whole step,
// cyan not at all, in rows and in columns; black taller than the colour
// inks takes rows kScaleY r and kScaleY r + 1 for its two rows.
void SetMatrixRows(THTWorld* w, const MatrixHeader& m, uint32_t r);

// The error-row (and, for the dot-spacing algorithms, distance-row)
// positions at input pixel x of every ink present.
void PositionRows(THTWorld* w, uint32_t x);

// The page's palette: the ink values of the 256 indexes, interpolated from
// the colour map (with six inks the colour itself, its low byte 0xFF).
// kHTOk; kHTError when a callback or the colour map is missing.
int32_t FetchPalette(THTWorld* w, void* p);

// An index is white when its palette entry is this.
uint32_t WhiteEntry(const THTWorld* w);

}  // namespace dotscrn
