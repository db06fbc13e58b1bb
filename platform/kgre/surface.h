#pragma once
#include <cstdint>

#include "platform/kgre/export.h"
#include "platform/kgre/types.h"

namespace kgre {

// The engine's bitmap format codes.
enum : uint32_t {
  kBmf1Bpp = 1,
  kBmf4Bpp = 2,
  kBmf8Bpp = 3,
  kBmf16Bpp = 4,
  kBmf24Bpp = 5,
  kBmf32Bpp = 6,
  kBmf4Rle = 7,
  kBmf8Rle = 8,
};

// Bitmap flags.
enum : uint16_t {
  kBmfTopDown = 0x1,
  kBmfNoZeroInit = 0x4,
};

// Surface types.
enum : uint16_t {
  kSurfaceBitmap = 0,
  kSurfaceDevice = 1,
};

// A surface as the engine hands it to a driver. A bottom-up bitmap (the
// default) keeps its last row first in memory: scan0 points at the last
// memory row and delta is negative.
struct Surface {
  void* device = nullptr;         // the driver's device, once associated
  void* engine_device = nullptr;  // the engine's device it belongs to
  Size size{};
  uint32_t bit_bytes = 0;
  void* bits = nullptr;
  uint8_t* scan0 = nullptr;
  int32_t delta = 0;
  uint32_t unique_id = 0;
  uint32_t format = 0;
  uint16_t type = kSurfaceBitmap;
  uint16_t flags = 0;
};

// Bytes of one row of the format, rounded up to whole 32-bit words.
KGRE_API uint32_t RowBytes(uint32_t format, int32_t width);

// A bitmap surface. Without bits the engine allocates them (zero-filled
// unless kBmfNoZeroInit) and frees them with the surface; row_bytes 0 takes
// RowBytes. Null for a size or format the engine refuses, or no memory.
KGRE_API Surface* EngCreateBitmap(Size size, int32_t row_bytes, uint32_t format, uint16_t flags, void* bits);
KGRE_API void EngDeleteSurface(Surface* surface);

}  // namespace kgre
