#pragma once
// Dithering of one output row: a context per dye of the raster lent for the
// row, the kernel each dye gets, and the run over the dyes.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// Fills one context per dye of the world's raster (at most six) from the
// contone planes the pixel generator wrote and the band's tables, hands
// each dye its raster planes (recording their dirty byte span in them) and
// chooses its kernel. Also counts the row and draws the row's noise
// offsets. Kernels never leave the contone plane or the raster rows: a dye
// whose planes are missing or too short for its span is cut or skipped.
void SetUpDitherContexts(THTWorld* w, void* p);

// The kernel of one dye, or none (the dye stays blank), stored in c.
void SelectDitherKernel(int32_t algorithm, int32_t product, uint16_t dyeCount, uint16_t levels, int32_t kind,
                        int32_t quality, THTDitherContext* c, int32_t colorHiRes4);

// Runs the row's kernels dye by dye; a dye taller than the raster runs
// twice, the second time in the other direction into its second row.
void DitherRow(THTWorld* w, void* p);

}  // namespace dotscrn
