#pragma once
// Raster-font glyph helpers: escapement trigonometry in tenths of a degree
// and the one-bit glyph operations (quarter and half turns, doubling and
// halving). Glyph rows are 1 bit per pixel, most significant bit leftmost.
#include <array>
#include <cstdint>

// round(10000 x sin k degrees) for k = 0..90, and a closing 0.
extern const std::array<int16_t, 92> kSineTable;

// a x b / c rounded half away from zero, as a 16-bit multiply-divide does;
// -1 when c is 0.
int32_t MulDiv16(int32_t a, int32_t b, int32_t c);
// scale x sin(angle), the angle in tenths of a degree (any value).
int32_t SineTenths(int32_t scale, int32_t angle);
// scale x cos(angle): SineTenths(scale, angle + 900).
int32_t CosineTenths(int32_t scale, int32_t angle);

// A quarter turn counter-clockwise: output row j is source column W - 1 - j,
// read from source row 0 down (pixels_per_row = the source's height).
void RotateGlyph90(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                   uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows);
// A half turn: output row j is source row H - 1 - j read backwards
// (pixels_per_row = the source's width, output_rows = its height).
void RotateGlyph180(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                    uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows);
// A quarter turn clockwise: output row j is source column j, read from the
// bottom source row up (pixels_per_row = the source's height).
void RotateGlyph270(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                    uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows);

// Doubles (factor 1), halves (-1) or keeps (0) a glyph of width x height
// per axis. Doubling repeats every pixel and row; halving makes one pixel of
// each pair, 1 when either is 1, and keeps rows 0, 2, 4, ...
void ScaleGlyphBits(uint8_t* dest, const uint8_t* source, uint32_t width, uint32_t height, uint32_t dest_row_bytes,
                    uint32_t source_row_bytes, int x_factor, int y_factor);
