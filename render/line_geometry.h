#pragma once
// Line and rectangle arithmetic of the drawing entries: rounding, clipping,
// run-slice lines and their cutting at band borders.
#include <cstdint>

#include "engine/common/draw_records.h"

// a x b / c rounded half away from zero; c = 0 answers 0x7FFFFFFF, or
// 0x80000001 for a negative product.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
// The same on 16-bit values; c = 0 answers +-0x7FFF.
int16_t MulDiv16(int16_t a, int16_t b, int16_t c);

// Intersects a with b into out; false when the result is empty.
bool IntersectRect16(const CVRECT& a, const CVRECT& b, CVRECT* out);

// Clips the line to the box (right and bottom exclusive); each axis takes
// the line's end as exclusive. Non-zero when nothing is left.
int ClipLine(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, const CVRECT& box);

// The run-slice form of the line from (x0, y0) to (x1, y1), which covers
// max(|dx|, |dy|) pixels. Lines are set up from their left end; with
// reverse they start at the caller's first point instead.
void SetupSliceLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, bool reverse, SliceLine* line);

// Cuts the part of the line whose pixels lie in rows first..last (from its
// start up to the first pixel outside) into piece, and advances the line
// past it: 1 when some of the line remains, 0 when the piece is the rest.
int ClipSliceLine(int16_t first_row, int16_t last_row, SliceLine* line, SliceLine* piece);

// The first pixel a slice line draws, and the number of pixels it draws.
void SliceFirstPixel(const SliceLine& line, int16_t* x, int16_t* y);
uint32_t SlicePixelCount(const SliceLine& line);

// Four points (of five) that trace an axis-aligned rectangle; bounds are
// the minimum and maximum of points 0 and 2.
bool IsAxisRectangle(const CVPOINT* points, CVRECT* bounds);
