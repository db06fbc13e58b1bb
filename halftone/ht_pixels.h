#pragma once
// Pixel generation: the span of the band's current input row mapped to ink
// amounts, one byte per output dot (0 no ink, 255 full), in the world's
// contone planes, whose dirty spans then say where ink may be.
//
// The band sets the span (spanPixel, spanWidth), the input row, the locked
// tables and the contone planes' rows and widths first. Every pixel of the
// span is converted; the span is cut to what the input rows and each
// contone row hold. A generator answers kHTOk, or kHTError when a table it
// needs is not there (a configuration without a colour map, say).
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// The configuration's generator (world->pixelGenerator).
int32_t GeneratePixels(THTWorld* w, void* p);

// Four-ink generators (black and/or cyan, magenta, yellow). Groups of four
// pixels that equal the previous converted row's input keep the bytes that
// row left.
int32_t ChunkyGenerator(THTWorld* w, void* p);        // colour cache, then interpolation
int32_t ChunkyDirectGenerator(THTWorld* w, void* p);  // interpolation alone: the same bytes
int32_t Rgb32Generator(THTWorld* w, void* p);         // colour in bytes 1, 2 and 3 of a pixel
int32_t IndexedGenerator(THTWorld* w, void* p);       // the page's palette

// Six inks through the two media tables, planes in the order of the
// raster's dyes; kHTError without both tables.
int32_t SixInkGenerator(THTWorld* w, void* p);

// A colour (components a, b, c) looked up in a media table, whose entries
// hold three 8-bit ink amounts at bits 20, 10 and 0: the three amounts at
// the colour, first in bits 16-23, second in 8-15, third in 0-7. White
// gives 0; no table gives 0xFFFFFF.
uint32_t MediaLookup(const uint32_t* table, uint8_t a, uint8_t b, uint8_t c);

}  // namespace dotscrn
