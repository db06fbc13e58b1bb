#pragma once
// What the rasterisers share: the band formats, row addressing, edge masks,
// the masked store and the colour-to-pixel rules.
#include <cstdint>

#include "engine/common/bitmap_obj.h"
#include "render/rendpipe.h"

// The band bitmap of each internal render type: planes x bits per pixel.
// Mono and three-plane bands are 1 for white; RGB planes are 0xFF for white.
struct BandFormat {
  uint8_t planes, bitsPixel;
};
// The format of an internal render type; {0, 0} for others.
BandFormat BandFormatOf(uint32_t render_type);

// The address of the current row of a band bitmap. Only flat bitmaps (one
// block of rows) are played, so moves are by whole strides.
struct ROWCURSOR {
  uint8_t* row;
  uint16_t segmentIndex;
  uint16_t rowsLeft;
  uint16_t rowsPerSegment;
  uint16_t stride;       // planes x bytes per row
  uint16_t segmentFill;
};
struct RASTERPOS {
  int16_t column, row;
  ROWCURSOR cursor;
};

// A cursor on page row `row` of a band whose first row is band_top.
ROWCURSOR RowCursorAt(const DEVBITMAP& band, int32_t band_top, int32_t row);
inline void NextRow(ROWCURSOR& c) { c.row += c.stride; }

// The masks of a run of width pixels from column x of a 1-bit plane.
struct EdgeMasks {
  uint8_t left, right;
  uint16_t leadingBits;  // pixels in the first byte
  uint16_t middleBits;
  uint16_t middleBytes;
};
EdgeMasks RLEdgeMasks(uint32_t x, uint32_t width);

// The new byte for a result written under a mask.
inline uint8_t MaskedStore(uint8_t old, uint8_t result, uint8_t mask) {
  return static_cast<uint8_t>((old & ~mask) | (result & mask));
}

// (3 red + 5 green + 2 blue) / 10 of a colour 0x00BBGGRR.
inline uint8_t GreyLevel(uint32_t colour) {
  return static_cast<uint8_t>((3 * (colour & 0xFF) + 5 * ((colour >> 8) & 0xFF) + 2 * ((colour >> 16) & 0xFF)) / 10);
}
inline bool IsGrey(uint32_t colour) {
  return (colour & 0xFF) == ((colour >> 8) & 0xFF) && (colour & 0xFF) == ((colour >> 16) & 0xFF);
}
// The dithered bit of a value against its threshold.
inline uint8_t DitherBit(uint8_t value, uint8_t threshold) { return value >= threshold ? 1 : 0; }
// The palette index of a colour for the indexed format: nearest or exact
// by the match mode, or the red byte without a palette.
uint8_t PaletteIndexOf(const uint8_t* palette, uint8_t match_mode, uint32_t colour);
