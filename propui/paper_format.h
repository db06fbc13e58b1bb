#pragma once
// Page geometry for the print modes that place a document page on another
// sheet: turning, halving, fitting and tiling a paper format. Every value
// is a 16-bit length in dots; the printable width is width - left - right,
// the printable height height - top - bottom.
#include <cstdint>

#include "monitor/vp_cap_records.h"

// The angle the paper is turned by for the orientation: the portrait angle
// for 1, else the landscape angle.
uint16_t RotationAngle(int32_t orientation, const PAPERFORMAT& format);

// The format turned by 90 degrees: width and height and the angles
// exchanged, the minimum margins turned (new left = old top, top = right,
// right = bottom, bottom = left) after the pair across the feed direction
// was evened out, and the margins set to them.
void RotatePaperFormat(PAPERFORMAT* format, int32_t orientation);
// As RotatePaperFormat, with the side along the turned width halved.
void HalvePaperFormat(PAPERFORMAT* format, int32_t orientation);

// Lays `source` out on `format` as large as it fits: answers the scaled
// resolution s (res times the fitting percentage) and leaves in `format`
// the source's printable sizes and margins scaled by s / res. 0, with
// `format` untouched, when a size it divides by is 0.
uint16_t FitPaperFormat(PAPERFORMAT* format, const PAPERFORMAT& source, uint16_t res);

// One cell of a columns x rows grid of `format` for the page `source`:
// answers the scaled resolution and leaves in `format` the cell's size
// (each side cut to a multiple of 8) with the grid's centring offsets as
// its minimum left and top margins, every other margin 0. 0, with `format`
// untouched, when a size it divides by is 0.
uint16_t TilePaperFormat(PAPERFORMAT* format, const PAPERFORMAT& source, uint16_t columns, uint16_t rows,
                         int32_t orientation, uint16_t res);
