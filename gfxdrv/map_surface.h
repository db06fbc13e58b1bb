#pragma once
// Bitmaps of the packet stream made ready for the drawing entries: checked
// against their data, converted to at most 24 bits a pixel, turned bottom
// row first, described by a device-independent bitmap header, and an 8x8
// brush pattern made of them.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfxdrv/brush_pattern.h"
#include "gfxdrv/brush_record.h"

// Bitmap flag: rows stored top row first.
inline constexpr uint16_t kTopRowFirst = 0x1;

// Whether the descriptor's rows and palette lie within what it holds:
// format 1-8; uncompressed rows of |stride| bytes that hold a row's pixels,
// |stride| x height within the data bytes.
bool SurfaceFits(const BITMAPDESC& s);

struct BitmapDescDeleter {
  void operator()(BITMAPDESC* d) const { FreeBitmapDesc(d); }
};
using OwnedBitmapDesc = std::unique_ptr<BITMAPDESC, BitmapDescDeleter>;

// Prepares a surface in place (16-bit pixels into a new 24-bit surface,
// 32-bit pixels packed to 24, red-first colours exchanged, rows turned
// bottom first). Answers the new surface when one was made (used instead
// of the given one), else null; *failed on a failed allocation.
OwnedBitmapDesc ConvertSurfaceTo24(BITMAPDESC* s, bool* failed);

// A prepared surface as a device-independent bitmap: the 40-byte header
// and the palette, and the bits in rows of whole 32-bit words.
struct DibImage {
  std::vector<uint8_t> info;
  const uint8_t* bits = nullptr;
  uint32_t bytes = 0;
  std::vector<uint8_t> rows;  // the bits when they had to be laid out anew
};
bool DescribeSurface(const BITMAPDESC& s, DibImage* out);

// The 8x8 pattern of a pattern brush from its surface: one plane of one
// bit, or three planes of eight bits (red, green, blue). Null for a
// surface smaller than 8x8 (-1601 logged).
std::unique_ptr<PatternCopy> CreatePatternBitmap(BITMAPDESC* pattern);
