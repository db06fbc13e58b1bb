// BitBlt, StretchBlt and CopyBits mapped onto StretchDIBitsWin16 and
// Output.
#include <algorithm>

#include "gfxdrv/map_surface.h"
#include "gfxdrv/mapddi.h"

namespace {

// Turns block transfers into calls of the current drawing entries. A transfer with a source has
// its surface converted and described as a DIB before it goes to the stretch entry; one without a
// source becomes a rectangle for the output entry. Both repeat the call for each clip rectangle,
// so an empty clip list draws nothing and still answers 1. A plain copy is restated as a stretch
// between rectangles of equal size. The answer 0 means unusable input; results of the entries
// themselves are not looked at.
constexpr uint32_t kRgb = 0xFFFFFF;
constexpr uint32_t kSourceCopy = 0x00CC0020;
constexpr uint32_t kDestinationOnly = 0x00AA0029;

// The subtraction is done in 64 bits so that far apart edges can't overflow, then saturated twice.
// From -20000 to 20000 gives 40000, which becomes 32767; edges in reverse order give a negative
// extent.
int16_t Extent(int32_t from, int32_t to) { return ClampToShort(static_cast<int32_t>(std::clamp<int64_t>(int64_t{to} - from, INT32_MIN, INT32_MAX))); }

// The drawing mode of a mapped call: background and text colours from the
// brush record, white and black without one.
DRAWMODE ModeFor(int16_t rop2, int16_t bk_mode, const BRUSHRECORD* brush) {
  DRAWMODE m{};
  m.Rop2 = rop2, m.bkMode = bk_mode;
  // Both forms of each colour are set together, so an entry reads the same value from either.
  m.bkColor = m.LbkColor = brush ? brush->background : kRgb;
  m.TextColor = m.LTextColor = brush ? brush->foreground : 0;
  return m;
}

// A source made ready: converted, and described as a DIB.
struct Source {
  OwnedBitmapDesc made;
  // Points at the converted surface in made, or at the caller's own when no new one was needed.
  // The DIB may point straight at that surface's bits, so both must outlive the drawing calls.
  const BITMAPDESC* use = nullptr;
  DibImage dib;
  bool Prepare(BITMAPDESC* s) {
    bool failed = false;
    // The conversion may rewrite the caller's surface in place. It also removes the 16 and 32-bit
    // formats, which DescribeSurface would refuse.
    made = ConvertSurfaceTo24(s, &failed);
    if (failed) return false;
    use = made ? made.get() : s;
    return DescribeSurface(*use, &dib);
  }
};

}  // namespace

int32_t MapBitBlt(DeviceContext* dc, BITMAPDESC* source, BITMAPDESC*, const CLIPLIST* clip, const KM_RECT* dest,
                  const KM_POINT* source_point, const KM_POINT*, const BRUSHRECORD* brush, const KM_POINT*,
                  uint32_t rop4, uint32_t text_bitmap) {
  const RasterOp given = DecodeRop4(rop4);
  // op may be replaced below, while given keeps the operation as decoded for the background mode
  // chosen further down.
  RasterOp op = given;
  if (op.usesSource && (!source || !source_point)) return 0;
  // A surface passed with an operation that ignores it is dropped, which sends the call down the
  // rectangle path.
  if (!op.usesSource) source = nullptr;
  BRUSHRECORD fill{};
  if (op.rop3 == 0x00 || op.rop3 == 0xFF) {
    // Black and white are painted with a solid brush of that colour.
    fill.kind = kBrushSolid;
    fill.solidColour = op.rop3 == 0xFF ? kRgb : 0;
    brush = &fill;
    // 0xF0 is the pattern copy, so the solid brush alone decides the result. RasterOpOf gives it
    // rop2 13.
    op = RasterOpOf(0xF0);
  } else if (op.usesPattern && !brush) {
    return 0;
  } else if (!op.usesPattern) {
    brush = nullptr;
  }
  if (!dest) return 0;
  TempBrush physical(nullptr, BrushDeleter{dc});
  // When the brush can't be made, physical stays empty and the drawing goes on with a null brush.
  if (brush) physical = CreateBrushFromDDI(dc, *brush);
  const DrawingEntries& draw = CurrentDrawingEntries();
  const uint32_t passes = ClipPasses(clip);

  if (source) {
    Source src;
    if (!src.Prepare(source)) return 0;
    DRAWMODE mode = ModeFor(13, kOpaque, brush);
    const int16_t x = ClampToShort(dest->left), y = ClampToShort(dest->top);
    const int16_t w = Extent(dest->left, dest->right), h = Extent(dest->top, dest->bottom);
    // Rows are counted from the top of the source here; the entry counts
    // them from the bottom of the bitmap itself.
    const uint16_t sx = static_cast<uint16_t>(ClampToShort(source_point->x));
    const uint16_t sy = static_cast<uint16_t>(ClampToShort(source_point->y));
    // Without a clip list there is one pass, in which GetClipRect answers false and the entry gets
    // a null rectangle. The source extent equals the destination extent, so nothing is scaled.
    for (uint32_t n = 0; n < passes; ++n) {
      CVRECT r{};
      const bool has_rect = GetClipRect(clip, n, &r);
      draw.stretch(dc, 0, x, y, w, h, sx, sy, static_cast<uint16_t>(w), static_cast<uint16_t>(h), src.dib.bits,
                   src.dib.bytes, src.dib.info.data(), nullptr, op.code, physical.get(), &mode,
                   has_rect ? reinterpret_cast<int16_t*>(&r) : nullptr, text_bitmap);
    }
    return 1;
  }
  // 0xAA leaves the destination as it is and maps to rop2 11; it is the one operation here that
  // gets a transparent background.
  DRAWMODE mode = ModeFor(op.rop2, given.code == kDestinationOnly ? kTransparent : kOpaque, brush);
  for (uint32_t n = 0; n < passes; ++n) {
    CVRECT r{};
    const bool has_rect = GetClipRect(clip, n, &r);
    int16_t pts[4] = {static_cast<int16_t>(dest->left), static_cast<int16_t>(dest->top),
                      static_cast<int16_t>(dest->right), static_cast<int16_t>(dest->bottom)};
    draw.output(dc, kRectangle, 2, pts, nullptr, physical.get(), &mode, has_rect ? reinterpret_cast<int16_t*>(&r) : nullptr, nullptr);
  }
  return 1;
}

int32_t MapStretchBlt(DeviceContext* dc, BITMAPDESC* source, BITMAPDESC*, const CLIPLIST* clip, const void*,
                      const KM_POINT*, const KM_RECT* dest, const KM_RECT* source_rect, const KM_POINT*, uint32_t) {
  // Having no source counts as nothing to do and answers 1, unlike a missing rectangle.
  if (!source) return 1;
  if (!dest || !source_rect) return 0;
  Source src;
  if (!src.Prepare(source)) return 0;
  DRAWMODE mode = ModeFor(13, kOpaque, nullptr);
  const DrawingEntries& draw = CurrentDrawingEntries();
  const int16_t x = ClampToShort(dest->left), y = ClampToShort(dest->top);
  const int16_t w = Extent(dest->left, dest->right), h = Extent(dest->top, dest->bottom);
  // Rows from the top of the source, as the entry counts them.
  const uint16_t sx = static_cast<uint16_t>(ClampToShort(source_rect->left));
  const uint16_t sy = static_cast<uint16_t>(ClampToShort(source_rect->top));
  // Source extents are taken from their own rectangle, so the entry scales when they differ from w
  // and h.
  const uint16_t sw = static_cast<uint16_t>(Extent(source_rect->left, source_rect->right));
  const uint16_t sh = static_cast<uint16_t>(Extent(source_rect->top, source_rect->bottom));
  for (uint32_t n = 0, passes = ClipPasses(clip); n < passes; ++n) {
    CVRECT r{};
    const bool has_rect = GetClipRect(clip, n, &r);
    draw.stretch(dc, 0, x, y, w, h, sx, sy, sw, sh, src.dib.bits, src.dib.bytes, src.dib.info.data(), nullptr,
                 kSourceCopy, nullptr, &mode, has_rect ? reinterpret_cast<int16_t*>(&r) : nullptr, 0);
  }
  return 1;
}

int32_t MapCopyBits(DeviceContext* dc, BITMAPDESC* source, const CLIPLIST* clip, const KM_RECT* dest,
                    const KM_POINT* source_point) {
  if (!source || !dest || !source_point) return 0;
  const int64_t w = int64_t{dest->right} - dest->left, h = int64_t{dest->bottom} - dest->top;
  const auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // The source rectangle takes the destination's size, which keeps the copy 1:1. A destination
  // from 100 to 300 with source x 10 reads from 10 to 210. The sums are made in 64 bits and
  // saturated to 32.
  const KM_RECT from{source_point->x, source_point->y, at(source_point->x + w), at(source_point->y + h)};
  return MapStretchBlt(dc, source, nullptr, clip, nullptr, nullptr, dest, &from, nullptr, 0);
}
