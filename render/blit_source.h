#pragma once
// What the bitmap blits read: a bitmap object's rows and palette, and its
// pixels one at a time in each stored format.
#include <cstdint>

#include "render/raster_frame.h"
#include "render/rl_store.h"

namespace blit {

// The source as the blits read it: a bitmap object's descriptor, palette and
// rows.
struct Source {
  uint8_t phase;
  uint16_t rows, width;
  uint8_t planes, bitsPixel;
  uint16_t rowBytes;
  uint16_t paletteCount;
  const uint8_t* palette;  // blue, green, red
  const uint8_t* bits;
};

// The current type-3 object as a source; false when its rows or palette
// would pass its record or its format is none the blits take.
bool SourceOf(const RLObjectView& v, Source* s);

// A palette entry (blue, green, red) as a colour 0x00BBGGRR.
inline uint32_t ColourOfEntry(const uint8_t* e) { return uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16; }

// Pixel i of a packed row as the value it stores (a palette entry, or a
// grey byte without a palette).
struct Bits1 {
  const uint8_t* row;
  uint32_t phase;
  uint32_t operator()(uint32_t i) const {
    const uint32_t p = phase + i;
    return (row[p / 8] >> (7 - p % 8)) & 1;
  }
};
struct Bits4 {
  const uint8_t* row;
  uint32_t phase;
  uint32_t operator()(uint32_t i) const {
    const uint32_t p = phase + i;
    return (row[p / 2] >> (p % 2 ? 0 : 4)) & 0x0F;
  }
};
struct Bytes8 {
  const uint8_t* row;
  uint32_t phase;
  uint32_t operator()(uint32_t i) const { return row[phase + i]; }
};

// A source pixel: its colour, its palette entry (-1 for a planar one) and
// its grey level.
struct Pixel {
  uint32_t colour;
  int32_t entry;
  uint8_t level;
};

// Pixels of a packed row through the palette tables.
template <class Values>
struct Paletted {
  Values values;
  const uint32_t* colours;  // by stored value
  const uint8_t* entries;
  const uint8_t* levels;
  Pixel operator()(uint32_t i) const {
    const uint32_t v = values(i);
    return {colours[v], entries[v], levels[v]};
  }
};

// Pixels of a row of three 8-bit planes.
struct Planar {
  const uint8_t* row;
  uint32_t phase;
  uint32_t planeBytes;
  Pixel operator()(uint32_t i) const {
    const uint32_t p = phase + i;
    const uint32_t c = uint32_t{row[p]} | uint32_t{row[planeBytes + p]} << 8 | uint32_t{row[2 * planeBytes + p]} << 16;
    return {c, -1, GreyLevel(c)};
  }
};

}  // namespace blit
