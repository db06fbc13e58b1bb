// Brush realisation: solid, hatched and pattern brushes.
#include <cstring>

#include "platform/win/global_memory.h"
#include "plugins/rastx/render24_band.h"
#include "plugins/rastx/render24_brush.h"

namespace render24 {

bool HatchBit(int style, int row, int column, int width, int height) {
  switch (style) {
    case 0: return row == 0;
    case 1: return column == 0;
    case 2: {
      // The diagonal is scaled to the cell. At 16 x 8, row 1 covers columns 2 and 3; at 8 x 16,
      // row 0 gives from = to = 0, and the from + 1 limit keeps column 0 set so that no row is
      // left blank.
      const int from = row * width / height, to = (row + 1) * width / height;
      return column >= from && column < (to > from ? to : from + 1);
    }
    // Mirrors the other diagonal: in an 8 x 8 cell, row 0 sets column 7.
    case 3: return HatchBit(2, row, width - 1 - column, width, height);
    case 4: return HatchBit(0, row, column, width, height) || HatchBit(1, row, column, width, height);
    case 5: return HatchBit(2, row, column, width, height) || HatchBit(3, row, column, width, height);
    default: return false;
  }
}

// Rewrites the existing pattern memory from the kept bits, so new colours need no allocation.
// RPRealizeBrush reaches it once through Pattern, and RPBitBlt calls it again when its colours
// differ from the recorded pair.
void ExpandMono(RPBRUSH* brush, uint32_t one, uint32_t zero) {
  RPMONOCOPY* copy = brush->monoCopy;
  const int pw = brush->patternWidth, ph = brush->patternHeight;
  if (!copy || !brush->pattern || copy->width == 0 || copy->height == 0) return;
  // The scales are not stored but recovered by division: a pattern 24 wide from a copy 8 wide
  // gives xs = 3, so column 7 reads source pixel 2, which is bit 5 of the first byte.
  const int xs = pw / copy->width, ys = ph / copy->height;
  if (xs == 0 || ys == 0) return;
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(copy + 1);
  for (int r = 0; r < ph; ++r) {
    const uint8_t* src = bits + size_t(r / ys) * copy->bytesPerRow;
    uint8_t* row = brush->pattern + size_t(r) * 3 * size_t(pw);
    for (int c = 0; c < pw; ++c) {
      const int x = c / xs;
      const uint32_t colour = (src[x >> 3] >> (7 - (x & 7))) & 1 ? one : zero;
      for (int k = 0; k < 3; ++k) row[size_t(k) * size_t(pw) + size_t(c)] = Channel(colour, k);
    }
  }
  // RPBitBlt compares these two with its own colours to decide whether to expand again, so they
  // must always match what the pattern memory holds.
  copy->foreground = one;
  copy->background = zero;
}

}  // namespace render24

namespace {

using render24::Allocate;
using render24::Channel;

// The sizes are stored as int16_t. At this limit the byte count, 3 x 32767 x 32767 = 3221028867,
// still fits the 32 bits Allocate takes.
constexpr int32_t kMaxPattern = 0x7FFF;

// The pattern memory of a w x h pattern; false (no pattern) when the size
// does not fit the record or no memory can be had.
bool NewPattern(DeviceContext* dc, RPBRUSH* b, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || w > kMaxPattern || h > kMaxPattern) return false;
  b->pattern = Allocate(dc, uint32_t(w) * uint32_t(h) * 3, &b->patternBlock, __LINE__);
  if (!b->pattern) return false;
  // Set only once the memory is there, so after a failure both sizes stay 0 and the brush counts
  // as a solid one.
  b->patternWidth = int16_t(w);
  b->patternHeight = int16_t(h);
  return true;
}

void Hatch(DeviceContext* dc, RPBRUSH* b, uint8_t xs, uint8_t ys) {
  if (b->hatch < 0 || b->hatch > 5 || !NewPattern(dc, b, 8 * xs, 8 * ys)) return;
  const int w = b->patternWidth, h = b->patternHeight;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint32_t colour = render24::HatchBit(b->hatch, r, c, w, h) ? b->colour : b->background;
      for (int k = 0; k < 3; ++k) b->pattern[(size_t(r) * 3 + size_t(k)) * size_t(w) + size_t(c)] = Channel(colour, k);
    }
}

// The pattern bitmap a style-3 brush names: a DEVBITMAP in the global block
// of its hatch field, used only when its memory and format check out.
bool UsablePattern(const DEVBITMAP* h, size_t blockSize) {
  if (!h || blockSize < sizeof(DEVBITMAP) || !render24::ValidHeader(h)) return false;
  const int format = h->planes << 8 | h->bitsPixel;
  return format == 0x101 || format == 0x301 || format == 0x308 || format == 0x108;
}

void Pattern(DeviceContext* dc, RPBRUSH* b, uint8_t xs, uint8_t ys) {
  const win::HGlobal handle = b->hatch > 0 ? win::HGlobal(b->hatch) : 0;
  const auto* h = static_cast<const DEVBITMAP*>(win::GlobalLock(handle));
  if (!h) return;
  if (UsablePattern(h, win::GlobalSize(handle)) && NewPattern(dc, b, xs * h->width, ys * h->height)) {
    const int w = b->patternWidth, ph = b->patternHeight;
    if (h->planes == 3 && h->bitsPixel == 8) {
      for (int r = 0; r < ph; ++r)
        for (int k = 0; k < 3; ++k) {
          // Source planes are interleaved by row. With ys = 2, row 5 reads source row 2, and its
          // green plane starts at (2 x 3 + 1) x widthBytes.
          const uint8_t* src = h->bits + (size_t(r / ys) * 3 + size_t(k)) * h->widthBytes;
          uint8_t* dst = b->pattern + (size_t(r) * 3 + size_t(k)) * size_t(w);
          for (int c = 0; c < w; ++c) dst[c] = src[c / xs];
        }
    } else if (h->planes == 1 && h->bitsPixel == 1) {
      const uint32_t bytes = uint32_t(h->widthBytes) * h->height;
      // The bits are copied because the global block is unlocked below, while later blits may
      // still need them to expand the pattern in other colours.
      auto* copy = reinterpret_cast<RPMONOCOPY*>(Allocate(dc, sizeof(RPMONOCOPY) + bytes, &b->monoBlock, __LINE__));
      if (copy) {
        copy->width = h->width;
        copy->height = h->height;
        copy->bytesPerRow = h->widthBytes;
        std::memcpy(copy + 1, h->bits, bytes);
        b->monoCopy = copy;
        render24::ExpandMono(b, b->colour, b->background);
      }
    }
    // The other accepted formats keep the pattern memory as it was made.
  }
  // Reached for rejected bitmaps too, so each successful lock is matched.
  win::GlobalUnlock(handle);
}

void Release(DeviceContext* dc, RPBRUSH* b) {
  // The sizes are left as they are. A repeated call is harmless, since Free ignores a null block,
  // and RPBitBlt tests the pattern pointer as well as the sizes.
  if (b->patternWidth > 0 || b->patternHeight > 0) {
    render24::Free(dc, b->patternBlock);
    b->patternBlock = nullptr;
    b->pattern = nullptr;
  }
  if (b->monoCopy) {
    render24::Free(dc, b->monoBlock);
    b->monoBlock = nullptr;
    b->monoCopy = nullptr;
  }
}

}  // namespace

int32_t RPRealizeBrush(DeviceContext* dc, void* brush, RPBRUSH* realised, uint32_t origin, uint8_t xScale,
                       uint8_t yScale, uint32_t, uint32_t backgroundColour) {
  constexpr int32_t kSize = sizeof(RPBRUSH);
  if (!brush && !realised) return kSize;
  if (!realised) {
    if (render24::ValidContext(dc)) Release(dc, static_cast<RPBRUSH*>(brush));
    return 0;
  }
  if (!brush || !render24::ValidContext(dc)) return 0;

  const RPLOGBRUSH logical = *static_cast<const RPLOGBRUSH*>(brush);
  RPBRUSH& b = *realised;
  // Overwrites the record without reading it, so a brush that still owns memory has to be released
  // before it is realised again.
  b = RPBRUSH{};
  b.style = logical.style;
  b.colour = logical.colour;
  b.hatch = logical.hatch;
  b.background = backgroundColour;
  b.originX = int16_t(origin & 0xFFFF);
  // Both halves are signed: 0xFFFE0003 gives x = 3 and y = -2.
  b.originY = int16_t(origin >> 16);
  // A scale of 0 counts as 1; otherwise the pattern size would be 0 and NewPattern would refuse
  // it.
  const uint8_t xs = xScale ? xScale : 1, ys = yScale ? yScale : 1;
  if (b.style == kBrushHatched)
    Hatch(dc, &b, xs, ys);
  else if (b.style == kBrushPattern)
    Pattern(dc, &b, xs, ys);
  // Also returned when no pattern could be made; the brush then draws in its solid colour.
  return kSize;
}
