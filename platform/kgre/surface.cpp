/*
 * Creates and frees bitmap surfaces over the caller's pixels or its own. The signed delta lets
 * scan0 + y * delta reach row y in either memory order, and the surface remembers whether its
 * pixels must be freed with it.
 */
#include "platform/kgre/surface.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kgre/errors.h"

namespace kgre {
namespace {

// What the engine keeps beside the driver-visible fields.
struct OwnedSurface : Surface {
  bool owns_bits = false;
};

uint32_t BitsPerPixel(uint32_t format) {
  switch (format) {
    case kBmf1Bpp: return 1;
    case kBmf4Bpp: return 4;
    case kBmf8Bpp: return 8;
    case kBmf16Bpp: return 16;
    case kBmf24Bpp: return 24;
    case kBmf32Bpp: return 32;
    // The RLE formats land here too, and EngCreateBitmap refuses a depth of 0.
    default: return 0;
  }
}

}  // namespace

uint32_t RowBytes(uint32_t format, int32_t width) {
  // 33 pixels at 1 bit give (33 + 31) / 32 = 2 words, so 8 bytes.
  uint64_t bits = uint64_t(BitsPerPixel(format)) * uint64_t(width < 0 ? 0 : width);
  return uint32_t(((bits + 31) / 32) * 4);
}

Surface* EngCreateBitmap(Size size, int32_t row_bytes, uint32_t format, uint16_t flags, void* bits) {
  EngineCall("EngCreateBitmap");
  if (size.cx <= 0 || size.cy <= 0 || BitsPerPixel(format) == 0 || row_bytes < 0) return nullptr;
  uint64_t stride = row_bytes ? uint32_t(row_bytes) : RowBytes(format, size.cx);
  uint64_t total = stride * uint64_t(size.cy);
  if (stride < RowBytes(format, size.cx) || total > 0x7FFFFFFF) return nullptr;
  auto* s = new (std::nothrow) OwnedSurface();
  if (!s) return nullptr;
  if (!bits) {
    bits = (flags & kBmfNoZeroInit) ? std::malloc(total) : std::calloc(1, total);
    if (!bits) {
      delete s;
      return nullptr;
    }
    s->owns_bits = true;
  }
  s->size = size;
  s->bit_bytes = uint32_t(total);
  s->bits = bits;
  auto* base = static_cast<uint8_t*>(bits);
  if (flags & kBmfTopDown) {
    s->scan0 = base;
    s->delta = int32_t(stride);
  } else {
    // For 24 x 6 pixels at 1 bit, stride is 4 and total 24: row 0 starts at base + 20, row 5 at
    // base.
    s->scan0 = base + (total - stride);
    s->delta = -int32_t(stride);
  }
  s->unique_id = NextUniqueId();
  s->format = format;
  s->type = kSurfaceBitmap;
  s->flags = flags & kBmfTopDown;
  return s;
}

void EngDeleteSurface(Surface* surface) {
  if (!surface) return;
  // The cast holds only for surfaces made by EngCreateBitmap, which allocates an OwnedSurface.
  auto* s = static_cast<OwnedSurface*>(surface);
  if (s->owns_bits) std::free(s->bits);
  delete s;
}

}  // namespace kgre
