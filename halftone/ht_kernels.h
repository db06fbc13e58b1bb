#pragma once
// The dithering kernels. Each turns one dye's contone row, as its dither
// context describes it, into dots OR-ed into the raster rows the context
// points at: most significant bit = leftmost pixel, a level's bit n in the
// dye's plane n. A kernel touches exactly `width` contone bytes and error
// entries and the ceil(width / 8) output bytes they cover; the diffusion
// kernels also read (never write) the guard entries -1 and `width` of the
// error row.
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

}  // namespace dotscrn
