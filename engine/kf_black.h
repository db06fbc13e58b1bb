#pragma once
#include <cstdint>

#include "engine/common/ht_rows.h"
#include "engine/prncore_api.h"

// Black-plane processing of four-ink row groups: a checkerboard of cyan and
// magenta dots is added under the interior of solid black areas. Every call
// takes one group and hands back the one before it, so the rows below a
// group are known when it is finished; KFFlush hands back the last.

enum : int32_t {
  kKFErrKind = -1410,        // a raster kind other than 0 to 3
  kKFNotSupported = -5,      // state saving is not offered
};

// Raster kinds: 0 one-bit colour; 1 one-bit colour with black at twice the
// colour resolution both ways; 2 colour up to two bits; 3 deeper colour.
// Resolution modes: 0 black as colour; 1 black twice as wide; 2 twice as
// wide and tall.

// Bytes of work memory for a raster kind and the black and colour row
// lengths in bytes: with a and b the lengths plus 7, lowered to a multiple
// of 4, three mask rows of b and two rasters of a + 3b (kind 0), 2a + 3b
// (1), 2a + 6b (2) or 2a + 9b (3) row bytes, and the work record itself.
extern "C" PRNCORE_API uint32_t KFGetBuffSize(int32_t kind, uint32_t black_row, uint32_t colour_row);
// Lays out the work memory, a block of KFGetBuffSize(kind, black_row,
// colour_row) bytes, for the first four dyes: 0; -1410 for a bad kind or
// mode, or dyes whose planes do not fit the kind's layout; -4 for a null
// argument or a row too long to size.
extern "C" PRNCORE_API int32_t KFInit(void* work, int32_t kind, int32_t mode, const THTDye* dyes, uint32_t black_row,
                                      uint32_t colour_row, void* context);
// 1 when the previous group was handed back in `out`, 0 when the incoming
// group was only taken in; -4 for a bad argument.
extern "C" PRNCORE_API int32_t KFProcessRaster(void* work, const THTRaster* in, THTRaster* out, void* context);
// 1 when the held group was handed back, 0 when nothing was held.
extern "C" PRNCORE_API int32_t KFFlush(void* work, THTRaster* out, void* context);
extern "C" PRNCORE_API int32_t KFSaveState(void* work, uint32_t value);
extern "C" PRNCORE_API int32_t KFRestoreState(void* work, uint32_t value);
