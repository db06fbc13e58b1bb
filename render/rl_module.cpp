// The slots of a module renderer: the playback state turned into calls of
// the module's pixel, line and blit entries, cut to the band and in band
// rows.
#include <algorithm>
#include <cstdlib>

#include "render/rasterisers.h"
#include "render/line_geometry.h"
#include "render/rl_bytes.h"

namespace {

// The realised cell is the module's own brush record, sized by its answer.
RPBRUSH* ModuleBrush(const RLPLAYSTATE& s) { return reinterpret_cast<RPBRUSH*>(s.cell); }

// The physical and logical colours are set alike, so a module may read either pair; the fields not
// named here stay zero.
DRAWMODE ModeOf(int16_t bk_mode, uint32_t background, uint32_t text) {
  DRAWMODE m{};
  m.bkMode = bk_mode;
  m.bkColor = m.LbkColor = background;
  m.TextColor = m.LTextColor = text;
  return m;
}

}  // namespace

// Cuts a line in page rows to the half-open range top to bottom and rewrites it in band rows. The
// caller's line is handed on by pointer and may be changed even when the answer is false, so pass
// a copy, as RLModuleLine does.
bool RLClipLineToBand(int32_t top, int32_t bottom, SliceLine* line) {
  if (bottom <= top) return false;
  // Line rows are 16 bits wide, so the limits are clamped before narrowing: a top of -40000
  // becomes -32768. At that extreme y0 < first cannot hold, so first - 1 below is not evaluated
  // and cannot wrap; the same goes for last + 1.
  const int16_t first = static_cast<int16_t>(std::clamp<int32_t>(top, INT16_MIN, INT16_MAX));
  const int16_t last = static_cast<int16_t>(std::clamp<int32_t>(bottom - 1, INT16_MIN, INT16_MAX));
  SliceLine piece;
  // Lines run monotonically in rows: the pixels before the band lie all
  // above or all below it.
  if (line->y0 < first && ClipSliceLine(INT16_MIN, static_cast<int16_t>(first - 1), line, &piece) == 0) return false;
  if (line->y0 > last && ClipSliceLine(static_cast<int16_t>(last + 1), INT16_MAX, line, &piece) == 0) return false;
  // y0 is read again after the clips above; a start still outside the band means that no part of
  // the line reaches it.
  if (line->y0 < first || line->y0 > last) return false;
  ClipSliceLine(first, last, line, &piece);
  if (SlicePixelCount(piece) == 0) return false;
  // Rows are counted from top and not from the clamped first: with top at 100, page row 130
  // becomes band row 30.
  piece.y0 = static_cast<int16_t>(piece.y0 - top);
  piece.y1 = static_cast<int16_t>(piece.y1 - top);
  *line = piece;
  return true;
}

// Draws a line pixel by pixel through the module's pixel entry. The line must already be in band
// rows; without a pixel entry or a band nothing is drawn.
void RLModuleStyledLine(RLRENDERER* r, const SliceLine& l) {
  const RLPLAYSTATE& s = r->play;
  auto pixel = r->caps.pixel;
  if (!pixel || !s.band) return;
  // Dashes as the internal lines walk them.
  RLDASHWALKER w;
  uint32_t period;
  if (!RLDashesOf(*r, l, &w, &period)) return;
  // Gaps between dashes are painted in the background colour unless the background mode is 1 or
  // the pen is solid; otherwise they are left untouched.
  const bool gaps = s.penStyle != kPenSolid && s.bkMode != 1;
  const int32_t rows = s.band->height, columns = s.band->width;
  int32_t x = l.x0, y = l.y0, e = l.errorStart;
  auto run = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // The walker steps for hidden pixels and unpainted gaps too, or the dash pattern would shift
      // where the line re-enters the band.
      const bool on = w.Step();
      // The module may not be handed a pixel outside the band.
      if ((on || gaps) && y >= 0 && y < rows && x >= 0 && x < columns)
        pixel(r->context, s.band, static_cast<uint16_t>(x), y, on ? s.foreground : s.background, s.rop);
      x += l.runStepX, y += l.runStepY;
    }
  };
  if (l.firstRun > 0) {
    run(l.firstRun);
    x += l.adjustX, y += l.adjustY;
  }
  for (int16_t k = 0; k < l.slices; ++k) {
    int32_t n = l.wholeRun;
    // The sign of the error term picks the run length. With wholeRun 3, e = -2, errorAddNegative 4
    // and errorAddNonNegative -6, the runs are 3 (e becomes 2), 4 (e becomes -4), 3 (e becomes 0),
    // then 4.
    if (e < 0) {
      e = static_cast<int16_t>(e + l.errorAddNegative);
    } else {
      ++n;
      e = static_cast<int16_t>(e + l.errorAddNonNegative);
    }
    run(n);
    x += l.adjustX, y += l.adjustY;
  }
  // No adjustment follows the last run, since no further run starts from its end.
  run(l.lastRun);
}

void RLModuleLine(RLRENDERER* r) {
  const RLPLAYSTATE& s = r->play;
  if (!s.line || !s.band) return;
  // Clipping and shifting work on this copy, so the line in the play state stays in page rows.
  SliceLine l = *s.line;
  const int32_t top = s.rect.top;
  const int32_t bottom = s.partial ? s.rect.bottom : top + s.band->height;
  const bool inside = l.y0 >= top && l.y0 < bottom && l.y1 >= top && l.y1 < bottom;
  // With both ends in the band the whole line is, so a shift of the rows is enough and the slices
  // stay as they are.
  if (inside) {
    l.y0 = static_cast<int16_t>(l.y0 - top);
    l.y1 = static_cast<int16_t>(l.y1 - top);
  } else if (!RLClipLineToBand(top, bottom, &l)) {
    return;
  }
  auto line = r->caps.line;
  // Dashed lines go through the pixel entry even when the module has a line entry; solid ones do
  // so only when it has none.
  if (s.dashes || !line)
    RLModuleStyledLine(r, l);
  else
    line(r->context, s.band, &l, 0, s.stylePhase, s.rop, s.foreground);
}

// Returns 0 whether or not anything was drawn, so the result does not tell a caller that the
// bitmap missed the band.
int16_t RLModuleBlit(RLRENDERER* r) {
  const RLPLAYSTATE& s = r->play;
  const RPBitBltFn blit = r->caps.blit;
  if (!blit || !s.band || !s.bitmap.record) return 0;
  DEVBITMAP source = BitmapHeaderOf(s.bitmap, r->context);
  // Rows above the band are skipped in the source as well, so the module
  // never draws outside the band.
  const int32_t top = s.rect.top;
  const int32_t bottom = s.partial ? s.rect.bottom : top + s.band->height;
  int32_t y = s.row, h = source.height;
  if (y >= bottom || y + h <= top) return 0;
  // A bitmap of 20 rows at row 95 with the band top at 100 skips 5 rows: with 3 planes of 10 bytes
  // each the source moves on 150 bytes, and 15 rows land at band row 0.
  if (y < top) {
    const int32_t skip = top - y;
    source.bits += int64_t{skip} * source.planes * source.widthBytes;
    source.height = static_cast<uint16_t>(source.height - skip);
    h -= skip;
    y = top;
  }
  // Only the drawn height is cut at the bottom; the source header still describes the rows left in
  // the bitmap.
  h = std::min(h, bottom - y);
  DRAWMODE mode = ModeOf(static_cast<int16_t>(s.bkMode), s.background, s.foreground);
  const uint8_t* d = s.bitmap.record + 12;
  blit(r->context, s.band, s.column, static_cast<uint16_t>(y - top), source.width, static_cast<uint16_t>(h), &source,
       s.rop, ModuleBrush(s), &mode, rl::Get16(d + 16), s.bitmap.record + sizeof(RPLBITMAPOBJ), d[1]);
  return 0;
}

// The blit entry serves as the fill: it gets no source bitmap, so the result depends on the brush
// cell, the colours and the rop.
int16_t RLModuleFill(RLRENDERER* r, uint16_t width, uint16_t rows) {
  const RLPLAYSTATE& s = r->play;
  const RPBitBltFn blit = r->caps.blit;
  if (!blit || !s.band) return 0;
  const int32_t top = s.rect.top;
  int32_t first = s.row, end = first + rows;
  if (s.partial) {
    // A run that only touches an edge passes this test, but then first equals end after the cut
    // and the check below drops it.
    if (first > s.rect.bottom || end < top) return 0;
    first = std::max(first, top);
    end = std::min<int32_t>(end, s.rect.bottom);
  }
  if (end <= first) return 0;
  DRAWMODE mode = ModeOf(static_cast<int16_t>(s.bkMode), s.background, s.foreground);
  blit(r->context, s.band, s.column, static_cast<uint16_t>(first - top), width, static_cast<uint16_t>(end - first),
       nullptr, s.rop, ModuleBrush(s), &mode, 0, nullptr, 0);
  return 0;
}

void RLModuleGlyphRun(RLRENDERER* r, uint8_t, const RLGLYPHSTEP* glyphs, uint16_t count) {
  const RLPLAYSTATE& s = r->play;
  const RPBitBltFn blit = r->caps.blit;
  if (!blit || !s.band) return;
  const int32_t top = s.rect.top;
  const int32_t bottom = std::min<int32_t>(s.rect.bottom, top + s.band->height);
  const int32_t right = std::min<int32_t>(s.rect.right, s.band->width);
  // Glyphs take fixed colours, white background and black text, and not those of the play state.
  DRAWMODE mode = ModeOf(kOpaque, 0xFFFFFF, 0x000000);
  for (uint16_t i = 0; i < count; ++i) {
    RLGLYPH g;
    if (!RLGlyphOf(s.glyphBatch, glyphs[i].index, &g)) continue;
    int32_t x = glyphs[i].column, y = glyphs[i].row, w = g.width, h = g.height;
    int32_t skip_columns = 0, skip_rows = 0;
    // The left cut comes before the right one, which is measured from the new x. A 24-wide glyph
    // at column -11 skips 11 columns and keeps 13 from column 0.
    if (x < 0) skip_columns = -x, w += x, x = 0;
    if (y < top) skip_rows = top - y, h -= skip_rows, y = top;
    w = std::min(w, right - x);
    h = std::min(h, bottom - y);
    // Glyphs wholly outside the band are not sent.
    if (w <= 0 || h <= 0) continue;
    DEVBITMAP header{};
    header.width = static_cast<uint16_t>(g.width - skip_columns);
    header.height = static_cast<uint16_t>(h);
    header.widthBytes = g.rowBytes;
    header.planes = 1;
    header.bitsPixel = 1;
    // Whole skipped bytes move the pointer and the remaining bits go as the last blit argument: 11
    // skipped columns are 1 byte and 3 bits.
    header.bits = const_cast<uint8_t*>(g.bits) + skip_rows * g.rowBytes + skip_columns / 8;
    header.planeSize = uint32_t{header.height} * header.widthBytes;
    header.device = r->context;
    blit(r->context, s.band, static_cast<uint16_t>(x), static_cast<uint16_t>(y - top), static_cast<uint16_t>(w),
         static_cast<uint16_t>(h), &header, 0xE2, ModuleBrush(s), &mode, 0, nullptr,
         static_cast<uint8_t>(skip_columns % 8));
  }
}
