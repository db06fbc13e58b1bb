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
// lengths in bytes.
extern "C" PRNCORE_API uint32_t KFGetBuffSize(int32_t kind, uint32_t black_row, uint32_t colour_row);
// Lays out the work memory (`size` bytes, as KFGetBuffSize gave) for the
// first four dyes: 0; -1410 for a bad kind or mode, or dyes whose planes do
// not fit the kind's layout; -4 for a null argument or too small a block.
extern "C" PRNCORE_API int32_t KFInit(void* work, uint32_t size, int32_t kind, int32_t mode, const THTDye* dyes,
                                      uint32_t black_row, uint32_t colour_row, void* context);
// 1 when the previous group was handed back in `out`, 0 when the incoming
// group was only taken in; -4 for a bad argument.
extern "C" PRNCORE_API int32_t KFProcessRaster(void* work, const THTRaster* in, THTRaster* out, void* context);
// 1 when the held group was handed back, 0 when nothing was held.
extern "C" PRNCORE_API int32_t KFFlush(void* work, THTRaster* out, void* context);
extern "C" PRNCORE_API int32_t KFSaveState(void* work, uint32_t value);
extern "C" PRNCORE_API int32_t KFRestoreState(void* work, uint32_t value);
