#pragma once
// The dithering kernels. Each turns one dye's contone row, as its dither
// context describes it, into dots OR-ed into the raster rows the context
// points at: most significant bit = leftmost pixel, a level's bit n in the
// dye's plane n. A kernel touches exactly `width` contone bytes and error
// entries and the ceil(width / 8) output bytes they cover; the diffusion
// kernels also read (never write) the guard entries -1 and `width` of the
// error row. The dot-spacing kernels keep a distance entry beside each
// error entry and never touch the guards; for a dye wider than tall both
// rows hold an entry per pair of pixels.
#include <bit>

#include "halftone/ht_world.h"

// The tables are read in place, in the byte order they are stored in.
static_assert(std::endian::native == std::endian::little, "the halftoning tables are little-endian");

namespace dotscrn {

// Ordered dither through the threshold matrix: one bit, or 3 or 4 levels
// through the level tables.
void MatrixDither1(THTDitherContext* c, void* p);
void MatrixDither2(THTDitherContext* c, void* p);

// Serpentine error diffusion with the noise threshold: two levels; 3, 4 or 8
// equal steps; 4 levels at 0, 128, 224 and 255.
void ErrorDiffuse1(THTDitherContext* c, void* p);
void ErrorDiffuseN(THTDitherContext* c, void* p);
void ErrorDiffuseY4(THTDitherContext* c, void* p);

// Cyan and magenta decided together, each pixel's dots from the error both
// planes hold: 4 levels (step 85) or 8 levels (step 36); 4 levels at 0, 128,
// 224 and 255. Other level counts write nothing. `a` is the cyan dye, `b`
// its partner; the width is the smaller of theirs.
void PlanePairFed(THTDitherContext* a, THTDitherContext* b, void* p);
void PlanePairFed4(THTDitherContext* a, THTDitherContext* b, void* p);

// Dot-spacing diffusion: the threshold follows the distance to the nearest
// dot kept in the distance row (`fedRow`), error in sixteenths. Left to
// right on every row. Two levels (square dyes, or wider than tall with the
// odd pixels from the threshold matrix); 3, 4 or 8 levels (square dyes).
void SpringsFed1(THTDitherContext* c, void* p);
void SpringsFedN(THTDitherContext* c, void* p);

// The matrix-guided variant over the A, B and C tables; distances in
// pixels, 1 to 9. The multi-level one sets the upper plane where the first
// level table reaches the matrix threshold and diffuses the second table's
// value into the lower plane (square dyes, 3 or 4 levels).
void Springs1(THTDitherContext* c, void* p);
void SpringsN(THTDitherContext* c, void* p);

}  // namespace dotscrn
