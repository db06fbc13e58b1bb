#pragma once
// UPSCUTIL: prepares 24-bit pictures for resolution synthesis and doubles
// them at render time through the module "UPSCALE.DLL" (or, on the 16-bit
// system family, the thunk module "UPSC16.DLL").
//
// Pictures are 24-bit, blue, green, red per pixel, stored bottom-up: the
// routines take the address of the top row (the last row in memory) and the
// bytes per row; the row k rows below the top lies bytes-per-row x k bytes
// before it.
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_module.h"
#include "plugins/upscale/refina_image.h"
#include "platform/win/global_memory.h"

#define UPSCUTIL_API extern "C" __attribute__((visibility("default")))

// Per document; carries the replication found by one call to the next, so
// that a picture delivered in pieces is reduced consistently.
struct REFINAHANDLE {
  CSMemObject self;          // the memory object that holds this record
  uint16_t horizontalCount;  // pixels per replicated run; 1 at creation
  const uint8_t* sampleRow;  // the sample row with the most runs
  uint32_t longRuns;         // 1: the run pattern counts runs of count + 1
  uint16_t verticalCount;    // rows per replicated run
  uint16_t runPattern;       // short runs between two runs of the other length
  uint16_t carriedRows;      // rows of a run left open by the previous piece
  uint16_t firstRun;         // rows of the previous piece's first run
  uint16_t previousY;        // destination rows of the previous piece
  uint16_t previousHeight;
  uint16_t columns;          // entries of the column array: the reduced width
  uint16_t rows;             // entries of the row array: the reduced height
  // Kept so that the arrays are only ever read within the picture they were
  // made for.
  uint16_t sourceWidth;
  uint16_t sourceHeight;
  uint16_t firstRunDrawn;  // 1: the previous piece gave its first run an output row
};

// Per renderer: the bound synthesis entry.
struct REFINAREHANDLE {
  CSMemObject self;
  int32_t osVersion;  // 2: the thunk module, 3: UPSCALE
  CSModule thunkModule;
  union {
    CSModule module;    // UPSCALE
    uint32_t context1;  // the thunk's first context
  };
  DoRefinaFn doRefina;  // null: nothing bound
  uint32_t context2;
};

struct RefinaRect {
  int32_t left, top, right, bottom;
};

// Results besides 0 and the common services' errors.
enum : int32_t {
  kRefinaNoMemory = -3,
  kRefinaBadArgument = -4,
  kRefinaBadSize = -14,
  kRefinaNotBound = -16,
};

// Counts above this mean "no replication found".
inline constexpr uint16_t kRefinaNoCount = 200;

// Document level. 1 when synthesis can be used on this system version (2 or
// 3) and its module answers, with the new handle in *handle; else 0.
UPSCUTIL_API int32_t RefinaInit(REFINAHANDLE** handle, int32_t osVersion);
UPSCUTIL_API int32_t RefinaDeInit(REFINAHANDLE* handle);

// The thunk module: loads it and calls its "InitRefina"; calls its
// "ExitRefina" and unloads it.
UPSCUTIL_API int32_t RefinaThunkInit(CSModule* module, uint32_t* context1, uint32_t* context2);
UPSCUTIL_API int32_t RefinaThunkDeInit(CSModule module, uint32_t context1);

// Record time: detects replication (the horizontal count, above 200 when
// none shows), builds the arrays that undo it, reduces the picture with
// them (into newWidth x newHeight pixels, bottom-up) and adds the 2-pixel
// border the doubling needs. -4 for missing records or arrays, -14 for
// sizes the records cannot describe or arrays that reach outside the
// picture they were made for.
UPSCUTIL_API int32_t CheckPixelCounts(REFINAHANDLE* handle, uint16_t* horizontalCount, uint16_t* runPattern,
                                      const uint8_t* topRow, int32_t bytesPerRow, int32_t width, int32_t height);
UPSCUTIL_API int32_t SetReplicationArrays(REFINAHANDLE* handle, uint16_t* newWidth, uint16_t* newHeight,
                                          uint16_t* verticalCount, uint16_t* columnArray, uint16_t* rowArray,
                                          const uint8_t* topRow, int32_t bytesPerRow, int32_t destY,
                                          int32_t destHeight, int32_t width, int32_t height);
UPSCUTIL_API int32_t DownSampleDIB(REFINAHANDLE* handle, const uint16_t* columnArray, const uint16_t* rowArray,
                                   const uint8_t* topRow, uint8_t* outBits, int32_t sourceBytesPerRow,
                                   int32_t outBytesPerRow);
// (width + 4) x (height + 4) pixels, rows in the source's memory order.
UPSCUTIL_API void AddPixelBorder(REFINAHANDLE* unused, int32_t height, int32_t width, const uint8_t* sourceBits,
                                 uint8_t* outBits, int32_t sourceBytesPerRow, int32_t outBytesPerRow);

// Render time.
UPSCUTIL_API int32_t RefinaInitRE(REFINAREHANDLE** handle);
UPSCUTIL_API int32_t RefinaDeInitRE(REFINAREHANDLE* handle);
// Doubles the w x h pixels of `source` (rows of exactly 3w bytes, bottom-up)
// into the buffer *outBuffer: (2h - 8) rows of (2w - 8) pixels, bottom-up;
// *outRect = (left, top, left + 2w - 8, top + 2h - 8). -3 without memory,
// -4 for missing arguments, -14 under 5 rows or columns or above what a
// picture descriptor holds, -16 with no synthesis entry bound, else the
// entry's non-zero result (the buffer unwritten).
UPSCUTIL_API int32_t DoRefinaRE(REFINAREHANDLE* handle, RefinaRect source, const uint8_t* sourcePixels,
                                RefinaRect* outRect, uint8_t** outBuffer);

// Plane sets: three global blocks (plane pointers, row pointers, zero-filled
// pixels) recorded at table[*count] on; plane p's row r holds `columns`
// elements. Null (the count unchanged) when a block cannot be had.
UPSCUTIL_API uint8_t*** AllocMem3(uint16_t elementSize, uint16_t planes, uint16_t rows, uint16_t columns,
                                  win::HGlobal* table, uint16_t* count);
// Frees the recorded blocks from the last to the first and sets the count
// to 0.
__attribute__((visibility("default"))) void FreeMem3(win::HGlobal* table, uint16_t* count);
