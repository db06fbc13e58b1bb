#pragma once
#include <cstdint>

#include "plugins/upscale/refina_image.h"
#include "plugins/upscale/refina_model.h"

namespace refina {

// Results of the doubling.
enum : int32_t { kOk = 0, kBadArgument = -4, kBadSize = -14 };

// Doubles `in` into `out` with `model`: every source pixel at least 2 from
// each edge becomes a 2 x 2 block, at output row 2 (i - 2) and column
// 2 (j - 2). Flat planes and low-contrast neighbourhoods repeat the pixel;
// neighbourhoods of a spread of 55 and more take their class's filter (the
// fixed interpolation for class 0), the others the fixed interpolation.
// kBadArgument for a missing descriptor or plane table, kBadSize for an
// output smaller than (2 rows - 8) x (2 columns - 8). Under 5 rows or
// columns nothing is written.
int32_t RefinaDouble(const Model& model, const REFINAIMAGE* in, const REFINAIMAGE* out);

// The luminance features of the 3 x 3 neighbourhood around a centre: the
// neighbours top left, top, top right, left, right, bottom left, bottom,
// bottom right, each minus the centre.
void LuminanceFeatures(const int32_t luminance[9], float features[kFeatures]);

// Scales features by their squared length to the power -0.375 (by 0 when
// that length is 0), the form the class means are kept in.
void NormaliseFeatures(float features[kFeatures]);

}  // namespace refina
