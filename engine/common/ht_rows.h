#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Row records that the engine and the halftoning library hand each other
// through the halftone callbacks. Both sides run in one process and compile
// this header, so row pointers are native pointers and the records keep the
// compiler's natural alignment; the field order is the interface's.

// One row of one plane: the bytes (or pixels) the row holds and the span
// of them that may carry ink.
struct THTPlane {
  uint8_t* row;         // first byte of the row
  uint16_t width;       // pixels, or bytes for a one-byte step
  uint16_t dirtyStart;  // first byte (pixel) that may carry ink
  uint16_t dirtyCount;  // bytes (pixels) from there that may carry ink; 0: blank
  uint32_t step;        // bytes from one pixel to the next
};

// Chunky input row: the first, second and third colour component
// (red, green, blue; white is 255 in all three).
struct THTChunky {
  THTPlane plane[3];
};

// Input row of 32-bit pixels.
struct THTRGB32 {
  THTPlane plane;
};

// Input row of 8-bit palette indexes.
struct THTIndex8 {
  THTPlane plane;
};

// One ink of a configuration or of the output raster. Stored packed as the
// configuration record carries it (it holds no pointer).
#pragma pack(push, 1)
struct THTDye {
  int32_t kind;         // 0 K High, 1 K Low, 2 C High, 3 C Low, 4 M High, 5 M Low, 6 Y High, 7 Y Low
  uint16_t levels;      // levels per pixel
  uint16_t resX;        // horizontal dots per inch
  uint16_t resY;        // vertical dots per inch
  uint8_t reserved[4];  // not read by configuration
};
#pragma pack(pop)
static_assert(sizeof(THTDye) == 14);

// One output row: the plane rows of every dye, in dye order.
struct THTRaster {
  THTDye* dyes;
  THTPlane* planes;
  uint16_t planeCount;
  uint16_t dyeCount;
  uint16_t unused;  // carried, never read by the halftoning library
  uint16_t resY;    // vertical resolution
};

static_assert(std::is_standard_layout_v<THTPlane> && std::is_trivially_copyable_v<THTPlane>);
static_assert(offsetof(THTPlane, width) == sizeof(void*));
static_assert(std::is_standard_layout_v<THTRaster> && std::is_trivially_copyable_v<THTRaster>);
