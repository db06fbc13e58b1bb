#pragma once
#include <cstdint>

#include "engine/common/ht_rows.h"

// The routines every ink-plane row passes through. For them a plane's width
// is the row's length in bytes, and its dirty span [dirtyStart,
// dirtyStart + dirtyCount) the bytes that may carry ink.

extern "C" {

// Narrows the dirty span to the bytes that carry ink: its end becomes one
// past the last non-zero byte; its start the 4-byte step from the old start
// that holds the first non-zero byte, lowered to a multiple of 8. A span
// without ink becomes start 0, count 0. Only the span's own bytes are read.
// 0; -4 for a null plane, or a null row under a non-empty span.
int32_t CVPlaneSetDirty(THTPlane* plane);

// Reverses the row for printing in the other direction: all width bytes
// end for end, each byte's bits reversed; the dirty span moves with the
// row (a span reaching past the row is first cut at its end). Nothing is
// done for an empty span. 0; -4 for a null plane, or a null row.
int32_t CVPlaneMirror(THTPlane* plane);

// Mirrors every plane of the raster; the last plane's result (0 without
// planes); -4 for a null raster or plane array.
int32_t CVMirrorRaster(THTRaster* raster);

// Answers its first argument; taken where a plane's row pointer is read
// before mirroring.
void* PassPointer(void* pointer, void* context = nullptr);

}  // extern "C"
