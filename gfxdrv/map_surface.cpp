// Surfaces of the packet stream made ready for the drawing entries.
#include "gfxdrv/map_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "gfxdrv/map_records.h"
#include "gfxdrv/packet_bytes.h"
#include "monitor/tlx_error.h"

namespace {

// Prepares surfaces for drawing as DIBs or as small planar patterns. Conversion comes first and
// settles pixel size, colour order and row order, partly by rewriting the caller's surface. The
// result is then either described with a DIB header, its rows rebuilt if their layout doesn't
// match, or reduced to an 8 x 8 pattern. Returned descriptions may point into the surface, so it
// has to stay alive while they are used.
constexpr int32_t kUnusablePattern = -1601;

// Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words
// or 16 bytes. PixelRowBytes gives the 15 bytes the pixels themselves fill.
uint32_t DibStride(uint32_t width, uint32_t bits) { return static_cast<uint32_t>((uint64_t{width} * bits + 31) / 32 * 4); }
uint64_t PixelRowBytes(uint32_t width, uint32_t bits) { return (uint64_t{width} * bits + 7) / 8; }

// The largest value maps to exactly 255, which a plain shift would miss: 31 of 31 gives 255, 16 of
// 31 gives 131.
uint8_t Scale(uint32_t v, uint32_t max) { return static_cast<uint8_t>(v * 255 / max); }

// One 16-bit pixel as three bytes by the surface's colour layout.
void From16(uint16_t v, uint16_t layout, uint8_t* out) {
  // The layouts differ in which channel has 6 bits: the highest in 2, the middle in 3, the lowest
  // in 4. The default has 5 bits each and ignores the top bit. In layout 3, 0xF800 gives 0, 0,
  // 255.
  switch (layout) {
    case 2:
      out[0] = Scale(v & 0x1F, 31), out[1] = Scale((v >> 5) & 0x1F, 31), out[2] = Scale(v >> 10, 63);
      break;
    case 3:
      out[0] = Scale(v & 0x1F, 31), out[1] = Scale((v >> 5) & 0x3F, 63), out[2] = Scale(v >> 11, 31);
      break;
    case 4:
      out[0] = Scale(v & 0x3F, 63), out[1] = Scale((v >> 6) & 0x1F, 31), out[2] = Scale(v >> 11, 31);
      break;
    default:
      out[0] = Scale(v & 0x1F, 31), out[1] = Scale((v >> 5) & 0x1F, 31), out[2] = Scale((v >> 10) & 0x1F, 31);
  }
}

void SwapRedBlue(uint8_t* p) { std::swap(p[0], p[2]); }

}  // namespace

bool SurfaceFits(const BITMAPDESC& s) {
  if (s.format < 1 || s.format > 8) return false;
  if (s.dataBytes && !s.bits) return false;
  if (FormatCompression(s.format) != 0) return true;  // the runs are read within the data bytes
  if (PixelRowBytes(s.width, FormatBits(s.format)) > s.stride) return false;
  // The product is made in 64 bits so that large sizes can't wrap and pass. The conversions below
  // index by stride and height without checks of their own, so they rely on this having held.
  return uint64_t{s.stride} * s.height <= s.dataBytes;
}

OwnedBitmapDesc ConvertSurfaceTo24(BITMAPDESC* s, bool* failed) {
  *failed = false;
  // Stays empty when no new surface was needed, and the caller then goes on with s. Only failed
  // tells that apart from an error.
  OwnedBitmapDesc made;
  BITMAPDESC* use = s;
  if (s->format == 4) {
    const uint32_t stride = DibStride(s->width, 24);
    const uint64_t bytes = uint64_t{stride} * s->height;
    made.reset(new (std::nothrow) BITMAPDESC{});
    // Pixels grow from 2 bytes to 3, so this format can't be converted in place and needs a buffer
    // of its own. The surface passed in stays as it was.
    uint8_t* bits = bytes <= UINT32_MAX ? new (std::nothrow) uint8_t[bytes]() : nullptr;
    if (!made || !bits) {
      delete[] bits;
      *failed = true;
      return nullptr;
    }
    *made = *s;
    // The copy above also took over the source's bits pointer and ownership, so both are replaced
    // at once.
    made->bits = bits, made->ownsBits = 1;
    made->format = 5, made->stride = stride, made->dataBytes = static_cast<uint32_t>(bytes);
    made->paletteCount = 0, made->palette = nullptr;
    made->identity = 0;  // the layout gives blue, green, red in DIB order
    for (uint32_t r = 0; r < s->height; ++r)
      for (uint32_t x = 0; x < s->width; ++x)
        From16(LoadField<uint16_t>(s->bits + size_t{r} * s->stride + 2 * size_t{x}), s->colourLayout,
               bits + size_t{r} * stride + 3 * size_t{x});
    use = made.get();
  } else if (s->format == 6) {
    const uint32_t stride = DibStride(s->width, 24);
    // Pixels shrink from 4 bytes to 3, so they are packed in place, front to back. Pixel 1 moves
    // from offset 4 to 3; source and target overlap, hence memmove.
    for (uint32_t r = 0; r < s->height; ++r)
      for (uint32_t x = 0; x < s->width; ++x)
        std::memmove(s->bits + size_t{r} * stride + 3 * size_t{x}, s->bits + size_t{r} * s->stride + 4 * size_t{x}, 3);
    // The surface now describes itself as 24-bit, so converting it again skips this step.
    s->format = 5, s->stride = stride, s->dataBytes = stride * s->height;
  }
  if (use->identity) {
    // Cleared along with the swap, since a second conversion of the same surface would otherwise
    // swap the colours back.
    use->identity = 0;
    if (use->format == 5) {
      for (uint32_t r = 0; r < use->height; ++r)
        for (uint32_t x = 0; x < use->width; ++x) SwapRedBlue(use->bits + size_t{r} * use->stride + 3 * size_t{x});
    } else {
      for (uint16_t i = 0; i < use->paletteCount && use->palette; ++i) {
        uint8_t e[4];
        std::memcpy(e, &use->palette[i], 4);
        SwapRedBlue(e);
        std::memcpy(&use->palette[i], e, 4);
      }
    }
  }
  // Run-length rows have no fixed place and can't be exchanged, so those surfaces keep the flag.
  if ((use->bitmapFlags & kTopRowFirst) && FormatCompression(use->format) == 0) {
    use->bitmapFlags &= static_cast<uint16_t>(~kTopRowFirst);
    std::vector<uint8_t> row(use->stride);
    // Rows trade places from both ends inward. With 5 rows, 0 and 4 swap, then 1 and 3, and row 2
    // stays.
    for (uint32_t i = 0; i < use->height / 2; ++i) {
      uint8_t* a = use->bits + size_t{i} * use->stride;
      uint8_t* b = use->bits + size_t{use->height - 1 - i} * use->stride;
      std::memcpy(row.data(), a, use->stride);
      std::memcpy(a, b, use->stride);
      std::memcpy(b, row.data(), use->stride);
    }
  }
  return made;
}

bool DescribeSurface(const BITMAPDESC& s, DibImage* out) {
  const uint16_t bits = FormatBits(s.format);
  // Unknown formats and the two that ConvertSurfaceTo24 replaces are refused.
  if (bits == 0 || bits == 16 || bits == 32) return false;
  // The header takes 40 bytes and each colour 4. Everything starts at zero, so fields not stored
  // below are 0, and a missing palette reads as black.
  out->info.assign(40 + 4 * size_t{s.paletteCount}, 0);
  uint8_t* h = out->info.data();
  StoreField<uint32_t>(h, 40);
  StoreField<int32_t>(h + 4, static_cast<int32_t>(std::min<uint32_t>(s.width, INT32_MAX)));
  StoreField<int32_t>(h + 8, static_cast<int32_t>(std::min<uint32_t>(s.height, INT32_MAX)));
  StoreField<uint16_t>(h + 12, 1);
  StoreField<uint16_t>(h + 14, bits);
  StoreField<uint32_t>(h + 16, FormatCompression(s.format));
  StoreField<uint32_t>(h + 20, s.dataBytes);
  StoreField<uint32_t>(h + 32, s.paletteCount);
  StoreField<uint32_t>(h + 36, s.paletteCount);
  if (s.paletteCount && s.palette) std::memcpy(h + 40, s.palette, 4 * size_t{s.paletteCount});
  out->bits = s.bits, out->bytes = s.dataBytes;
  if (FormatCompression(s.format) != 0) return true;
  // Rows of whole 32-bit words, bottom row first, as the header describes.
  const uint32_t dib = DibStride(s.width, bits);
  const bool top_first = (s.bitmapFlags & kTopRowFirst) != 0;
  // Rows that already match the header are used where they lie, without a copy.
  if (dib == s.stride && !top_first) return true;
  out->rows.assign(size_t{dib} * s.height, 0);
  // Surplus padding is cut and short rows are filled with zeros. A 1-bit row of 10 pixels with a
  // stride of 2 becomes 4 bytes, the last two 0.
  const size_t keep = std::min<size_t>(dib, s.stride);
  for (uint32_t r = 0; r < s.height; ++r) {
    const uint32_t from = top_first ? s.height - 1 - r : r;
    std::memcpy(out->rows.data() + size_t{r} * dib, s.bits + size_t{from} * s.stride, keep);
  }
  out->bits = out->rows.data(), out->bytes = static_cast<uint32_t>(out->rows.size());
  // The header was given the surface's own size and has to follow the rebuilt rows.
  StoreField<uint32_t>(h + 20, out->bytes);
  return true;
}

std::unique_ptr<PatternCopy> CreatePatternBitmap(BITMAPDESC* pattern) {
  bool failed = false;
  OwnedBitmapDesc made = ConvertSurfaceTo24(pattern, &failed);
  const BITMAPDESC* s = made ? made.get() : pattern;
  if (failed) return nullptr;
  // Width and height are used as divisors below, so neither may be 0.
  if (s->width == 0 || s->height == 0 || FormatCompression(s->format) != 0) {
    TlxLogInternalError(kUnusablePattern, u"gfxdrv/map_surface.cpp", __LINE__);
    return nullptr;
  }
  auto p = std::make_unique<PatternCopy>();
  const bool mono = s->format == 1;
  p->header.width = 8, p->header.height = 8;
  p->header.planes = mono ? 1 : 3;
  p->header.bitsPixel = mono ? 1 : 8;
  // A one-colour pattern takes one plane of 8 rows by 4 bytes, 32 in all; a coloured one takes
  // three planes of 64 bytes.
  p->header.widthBytes = mono ? 4 : 8;
  p->header.planeSize = uint32_t{p->header.widthBytes} * 8;
  p->header.rowsPerSegment = 8;
  p->bits.assign(size_t{p->header.planeSize} * p->header.planes, 0);
  p->header.bits = p->bits.data();
  // The surface's rows run bottom first: pattern row i is surface row 7 - i.
  // A surface smaller than 8 x 8 is repeated to that size, as it repeats on
  // the page.
  const uint32_t w = s->width, h = s->height;
  for (uint32_t i = 0; i < 8; ++i) {
    // With 2 surface rows, the pattern rows take rows 1, 0, 1, 0 and so on.
    const uint8_t* row = s->bits + size_t{h >= 8 ? 7 - i : h - 1 - i % h} * s->stride;
    if (mono) {
      uint8_t bits = row[0];
      // Narrow rows are repeated bit by bit: a width of 3 with bits 101 gives 10110110. From 8
      // pixels on, the first byte is used whole.
      if (w < 8) {
        bits = 0;
        for (uint32_t x = 0; x < 8; ++x)
          if (row[x % w / 8] & (0x80 >> (x % w % 8))) bits |= static_cast<uint8_t>(0x80 >> x);
      }
      p->Row(i, 0)[0] = bits;
      continue;
    }
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t sx = x % w;
      uint8_t rgb[3] = {0, 0, 0};
      if (s->format == 3) {
        // An index beyond the palette, or a missing palette, gives black.
        const uint32_t c = row[sx] < s->paletteCount && s->palette ? s->palette[row[sx]] : 0;
        rgb[0] = static_cast<uint8_t>(c >> 16), rgb[1] = static_cast<uint8_t>(c >> 8), rgb[2] = static_cast<uint8_t>(c);
      } else if (s->format == 5) {
        // Blue, green, red in the pixel; the planes are red, green, blue.
        rgb[0] = row[3 * sx + 2], rgb[1] = row[3 * sx + 1], rgb[2] = row[3 * sx];
      } else {
        continue;
      }
      for (uint32_t plane = 0; plane < 3; ++plane) p->Row(i, plane)[x] = rgb[plane];
    }
  }
  return p;
}
