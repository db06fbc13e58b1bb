// Glyph runs: glyphs of the current batch cut to the band and drawn in the
// foreground colour where their bits are 1.
#include <algorithm>

#include "render/rasterisers.h"
#include "render/rl_bytes.h"

// Draws runs of bitmap glyphs into the band. RLDrawGlyphRun picks a plotter by render type, finds
// each glyph with RLGlyphOf, cuts its cell to the drawable area and passes on the first visible
// byte, the bit offset and the remaining size. The plotters share EachInk, which visits the 1
// bits, and differ in what they store: dithered bits or whole bytes. They make no bounds checks,
// so the cutting must come first. Glyph bits are read in place, so the batch record must outlive
// the RLGLYPH.
bool RLGlyphOf(const RLObjectView& batch, uint16_t index, RLGLYPH* g) {
  if (!batch.record || batch.size < sizeof(RPLGLYPHOBJ)) return false;
  const uint32_t n = rl::Get16(batch.record + 12);
  const uint64_t table = sizeof(RPLGLYPHOBJ);
  if (index >= n || table + 2u * n > batch.size) return false;
  // Stored offsets leave out the 4-byte height and width header of each earlier glyph, hence 4 *
  // index. With 3 glyphs, index 2 and offset 40, the glyph starts 6 + 40 + 8 = 54 bytes after the
  // record header.
  const uint64_t at = table + 2u * n + rl::Get16(batch.record + table + 2u * index) + 4u * index;
  if (at + 4 > batch.size) return false;
  g->height = rl::Get16(batch.record + at);
  g->width = rl::Get16(batch.record + at + 2);
  // Rows are padded to 32 bits: a width of 33 takes 8 bytes.
  g->rowBytes = static_cast<uint16_t>((uint32_t{g->width} + 31) / 32 * 4);
  if (at + 4 + uint64_t{g->rowBytes} * g->height > batch.size) return false;
  g->bits = batch.record + at + 4;
  return true;
}

namespace {

// Calls paint(plane 0 row, column, page row) for every glyph pixel that is 1,
// row by row, leaving pos below the cell.
template <typename Paint>
void EachInk(const RLRENDERER& r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
             uint16_t width, uint16_t rows, Paint paint) {
  for (uint16_t y = 0; y < rows; ++y, ++pos.row, bits += row_bytes) {
    uint8_t* row = BandRow(r, pos.row);
    for (uint16_t i = 0; i < width; ++i) {
      // The offset shifts the reading position, so a glyph cut on the left can start in the middle
      // of a byte.
      const uint32_t b = bit_offset + i;
      if ((bits[b / 8] << (b % 8)) & 0x80) paint(row, pos.column + i, pos.row);
    }
  }
}

uint8_t Threshold(const RLRENDERER& r, int plane, int32_t x, int32_t y) {
  const uint32_t mw = r.matrixWidth ? r.matrixWidth : 1, mh = r.matrixHeight ? r.matrixHeight : 1;
  return r.matrix[plane][(uint32_t(y) % mh) * mw + uint32_t(x) % mw];
}

// The dithered bit of a glyph pixel: black and white need no matrix.
bool InkBit(const RLRENDERER& r, int plane, uint8_t level, int32_t x, int32_t y) {
  // Without this test, level 0 would set a bit wherever the threshold is 0.
  if (level == 0 || level == 255) return level != 0;
  return level >= Threshold(r, plane, x, y);
}

void PutBit(uint8_t* row, int32_t x, bool on) {
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  if (on)
    row[x / 8] |= bit;
  else
    row[x / 8] = static_cast<uint8_t>(row[x / 8] & ~bit);
}

}  // namespace

void RLGlyphMono(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                 uint16_t width, uint16_t rows) {
  const uint8_t g = r->play.foregroundLevel;
  EachInk(*r, pos, bits, bit_offset, row_bytes, width, rows,
          [&](uint8_t* row, int32_t x, int32_t y) { PutBit(row, x, InkBit(*r, 1, g, x, y)); });
}

void RLGlyphPlane3(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                   uint16_t width, uint16_t rows) {
  const uint32_t c = r->play.foreground;
  // A grey has equal levels, so sharing matrix 0 sets all three planes alike at each pixel and the
  // dither shows no coloured dots.
  const bool grey = IsGrey(c);
  const uint16_t plane = r->play.band->widthBytes;
  EachInk(*r, pos, bits, bit_offset, row_bytes, width, rows, [&](uint8_t* row, int32_t x, int32_t y) {
    for (int p = 0; p < 3; ++p) PutBit(row + p * plane, x, InkBit(*r, grey ? 0 : p, uint8_t(c >> (8 * p)), x, y));
  });
}

void RLGlyphIndex8(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                   uint16_t width, uint16_t rows) {
  const uint8_t g = r->play.foregroundLevel;
  EachInk(*r, pos, bits, bit_offset, row_bytes, width, rows, [&](uint8_t* row, int32_t x, int32_t) { row[x] = g; });
}

void RLGlyphRGB24(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                  uint16_t width, uint16_t rows) {
  const uint32_t c = r->play.foreground;
  const uint16_t plane = r->play.band->widthBytes;
  EachInk(*r, pos, bits, bit_offset, row_bytes, width, rows, [&](uint8_t* row, int32_t x, int32_t) {
    for (int p = 0; p < 3; ++p) row[p * plane + x] = static_cast<uint8_t>(c >> (8 * p));
  });
}

void RLDrawGlyphRun(RLRENDERER* r, uint8_t, const RLGLYPHSTEP* glyphs, uint16_t count) {
  const RLPLAYSTATE& s = r->play;
  if (!s.band) return;
  RLGlyphPlotFn plot = RLGlyphRGB24;
  switch (r->renderType) {
    case kRenderMono:
      plot = RLGlyphMono;
      break;
    case kRenderPlanes3:
      plot = RLGlyphPlane3;
      break;
    case kRenderIndex8:
      plot = RLGlyphIndex8;
      break;
    default:
      break;
  }
  // Glyph cells are cut to the band rectangle on all four sides.
  DrawArea a = DrawAreaOf(*r);
  a.bottom = std::min<int32_t>(a.bottom, s.rect.bottom);
  a.right = std::min<int32_t>(a.right, s.rect.right);
  for (uint16_t i = 0; i < count; ++i) {
    RLGLYPH g;
    // An unreadable glyph is left out and the rest of the run is still drawn.
    if (!RLGlyphOf(s.glyphBatch, glyphs[i].index, &g)) continue;
    int32_t x = glyphs[i].column, y = glyphs[i].row, w = g.width, h = g.height;
    int32_t skip_columns = 0, skip_rows = 0;
    // With column -10 and width 24, 10 columns are skipped and 14 remain from column 0; the
    // plotter then starts 1 byte and 2 bits into each row.
    if (x < 0) skip_columns = -x, w += x, x = 0;
    if (y < a.top) skip_rows = a.top - y, h -= skip_rows, y = a.top;
    w = std::min(w, a.right - x);
    h = std::min(h, a.bottom - y);
    // Cells wholly outside end up here with a zero or negative size, which must not reach the
    // unsigned casts below.
    if (w <= 0 || h <= 0) continue;
    RASTERPOS pos{static_cast<int16_t>(x), static_cast<int16_t>(y), {}};
    plot(r, pos, g.bits + skip_rows * g.rowBytes + skip_columns / 8, static_cast<uint8_t>(skip_columns % 8), g.rowBytes,
         static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  }
}
