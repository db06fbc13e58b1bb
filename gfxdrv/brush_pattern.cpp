/*
 * Turns a caller's pattern bitmap into a private copy that the layers can use, and finds and frees
 * that copy again. CopyPattern checks the source, converts it to one plane of one bit or three
 * planes of eight, repeats small patterns up to 8 pixels a side and reports the colours of
 * three-plane ones. The copy is returned as a raw pointer that the caller must keep; PatternOf and
 * FreePattern reach it later through the handle in the physical brush's colour field.
 */
#include "gfxdrv/brush_pattern.h"

#include <algorithm>
#include <memory>
#include <new>

#include "comsvc/cs_handles.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realize.h"
#include "monitor/tlx_error.h"

namespace {

constexpr int32_t kUnusablePattern = -1601;

bool Accepted(const DEVBITMAP& h) {
  return (h.planes == 1 && (h.bitsPixel == 1 || h.bitsPixel == 8 || h.bitsPixel == 16)) ||
         (h.planes == 3 && (h.bitsPixel == 1 || h.bitsPixel == 8));
}

// Rows are rounded up to whole 32-bit words: 10 pixels take 4 bytes at one bit and 12 at eight.
// The header points into the vector, so the bits must not be resized afterwards. The zero fill
// lets callers set only the pixels that are on.
std::unique_ptr<PatternCopy> NewPattern(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits) {
  auto p = std::make_unique<PatternCopy>();
  p->header.width = width;
  p->header.height = height;
  p->header.planes = planes;
  p->header.bitsPixel = bits;
  p->header.widthBytes = static_cast<uint16_t>(((uint32_t{width} * bits + 31) / 32) * 4);
  p->header.planeSize = uint32_t{p->header.widthBytes} * height;
  p->header.rowsPerSegment = height;
  p->bits.assign(size_t{p->header.planeSize} * planes, 0);
  p->header.bits = p->bits.data();
  return p;
}

// The planes of a row lie next to each other: with three planes, row 2 of plane 1 starts 7 row
// lengths in. PatternCopy::Row uses the same order.
const uint8_t* SourceRow(const DEVBITMAP& h, uint32_t row, uint32_t plane) {
  return h.bits + (size_t{row} * h.planes + plane) * h.widthBytes;
}

// The layers' recorders take patterns of at least 8 x 8 pixels: a smaller
// one is repeated to that size, as it repeats on the page.
std::unique_ptr<PatternCopy> TiledToEight(std::unique_ptr<PatternCopy> p) {
  const DEVBITMAP& h = p->header;
  if (h.width >= 8 && h.height >= 8) return p;
  auto t = NewPattern(std::max<uint16_t>(h.width, 8), std::max<uint16_t>(h.height, 8), h.planes, h.bitsPixel);
  for (uint32_t r = 0; r < t->header.height; ++r)
    for (uint32_t plane = 0; plane < h.planes; ++plane) {
      const uint8_t* from = p->Row(r % h.height, plane);
      uint8_t* to = t->Row(r, plane);
      // A pattern 4 pixels wide fills column 6 from its column 2. One-bit pixels are tested and
      // set singly, highest bit leftmost.
      for (uint32_t x = 0; x < t->header.width; ++x) {
        const uint32_t sx = x % h.width;
        if (h.bitsPixel == 8)
          to[x] = from[sx];
        else if (from[sx / 8] & (0x80 >> (sx % 8)))
          to[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  return t;
}

}  // namespace

PatternCopy* CopyPattern(DeviceContext* dc, uint32_t handle, uint32_t* black, uint32_t* grey, uint32_t* colour) {
  const auto* h = static_cast<const DEVBITMAP*>(CSHandleGet(handle, kPatternHandleKind));
  // These refusals are silent; only the row length test below writes to the log. The colour flags
  // are left untouched on either path.
  if (!h || !h->bits || !Accepted(*h) || h->width == 0 || h->height == 0) return nullptr;
  const uint32_t w = h->width, rows = h->height;
  // Rows must lie within what a row of the header holds.
  if (uint64_t{w} * h->bitsPixel > uint64_t{h->widthBytes} * 8) {
    TlxLogInternalError(kUnusablePattern, u"gfxdrv/brush_pattern.cpp", __LINE__);
    return nullptr;
  }
  std::unique_ptr<PatternCopy> copy;
  if (h->planes == 1 && h->bitsPixel > 1) {
    // A pixel is set where the top bit of its value is.
    copy = NewPattern(h->width, h->height, 1, 1);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* src = SourceRow(*h, r, 0);
        // The 16-bit value is stored low byte first, so its top bit is in the second byte. An
        // 8-bit value of 128 sets the pixel, 127 does not.
        const bool set = h->bitsPixel == 16 ? (src[2 * x + 1] & 0x80) : (src[x] & 0x80);
        if (set) copy->Row(r, 0)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
  } else if (h->planes == 3 && h->bitsPixel == 1) {
    copy = NewPattern(h->width, h->height, 3, 8);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t x = 0; x < w; ++x)
          copy->Row(r, p)[x] = (SourceRow(*h, r, p)[x / 8] & (0x80 >> (x % 8))) ? 0xFF : 0x00;
  } else {
    // The source is already in a usable form, but its row padding may differ, so only the shorter
    // of the two row lengths is copied.
    copy = NewPattern(h->width, h->height, h->planes, h->bitsPixel);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t p = 0; p < h->planes; ++p)
        std::copy_n(SourceRow(*h, r, p), std::min(h->widthBytes, copy->header.widthBytes), copy->Row(r, p));
  }
  copy = TiledToEight(std::move(copy));
  if (copy->header.planes == 3) {
    const DDIJOBDATA* job = JobDataOf(dc);
    // Runs over the original size, not the enlarged one: the repeated pixels would add no new
    // colours.
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t c = copy->Row(r, 0)[x] | copy->Row(r, 1)[x] << 8 | copy->Row(r, 2)[x] << 16;
        ClassifyColour(c, black, grey, colour);
        // White counts with black: both are drawn by the black layer alone.
        if (c == 0xFFFFFF) *black = 1;
        if (job && job->PaletteTracking) AddPaletteColour(dc, c);
      }
  }
  // Ownership passes to the caller here.
  return copy.release();
}

// In a pattern brush the colour field holds a handle. The style is tested first so that a real
// colour is not looked up as one.
PatternCopy* PatternOf(const PhysicalBrush& brush) {
  if (brush.logical.style != kPatternBrush) return nullptr;
  return static_cast<PatternCopy*>(CSHandleGet(brush.logical.colour, kOwnPatternHandleKind));
}

// The copy is found through its handle, so the handle is freed only after the lookup. The field is
// cleared even when no copy was found.
void FreePattern(PhysicalBrush* brush) {
  if (PatternCopy* p = PatternOf(*brush)) {
    delete p;
    CSHandleFree(brush->logical.colour);
  }
  if (brush->logical.style == kPatternBrush) brush->logical.colour = 0;
}
