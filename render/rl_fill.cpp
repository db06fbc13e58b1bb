// Rectangle fills of the four band formats: solid and inverting fills
// without a kernel, brush patterns through the ROP3 kernels.
#include <algorithm>
#include <cstring>

#include "render/band_sink.h"
#include "render/rasterisers.h"
#include "render/rl_bytes.h"
#include "render/rop_kernels.h"

// Fills rectangles of a band in one-bit, three-plane, palette-index and RGB formats. RLFillMono
// and its three siblings each build a short-lived Filler, whose Run cuts the rectangle to the area
// from DrawAreaOf, sets the cursor, then picks a solid, inverting or patterned fill from the
// raster operation. RLFillSpanList goes through the fill slot instead, one row per span, and lends
// it the position fields of the play state. The planes of a scanline follow one another, so plane
// p starts p * widthBytes into the row. Without a band the area is empty.
DrawArea DrawAreaOf(const RLRENDERER& r) {
  const RLPLAYSTATE& s = r.play;
  DrawArea a{s.rect.top, s.rect.top + (s.band ? s.band->height : 0), s.band ? s.band->width : 0};
  if (s.partial) a.bottom = std::min<int32_t>(a.bottom, s.rect.bottom);
  return a;
}

// The caller must know that a band is set. Rows count from the page, so the band's top comes off
// first: with top 100, 3 planes and 80 bytes per plane, row 102 starts 480 bytes in.
uint8_t* BandRow(const RLRENDERER& r, int32_t row) {
  const DEVBITMAP& b = *r.play.band;
  return b.bits + int64_t{row - r.play.rect.top} * b.planes * b.widthBytes;
}

int16_t RLFillSpanList(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  if (uint32_t(s.end - s.op) < 2) return static_cast<int16_t>(kRPErrRenderList);
  const uint16_t n = rl::Get16(s.op);
  // A list with 3 spans needs 2 + 18 bytes; a shorter one is refused before a span is drawn or
  // s.op moves.
  if (uint32_t(s.end - s.op) < 2u + 6u * n) return static_cast<int16_t>(kRPErrRenderList);
  const uint8_t* span = s.op + 2;
  s.op += 2u + 6u * n;
  // The fill slot reads its position from the play state, so each span overwrites these fields.
  // They are put back after the loop for whatever plays next.
  const uint16_t row = s.row, column = s.column, end = s.endColumn;
  int16_t st = 0;
  for (uint16_t i = 0; i < n; ++i, span += 6) {
    s.row = rl::Get16(span), s.column = rl::Get16(span + 2), s.endColumn = rl::Get16(span + 4);
    // Results are ORed together, so a failing span does not stop the later ones and its error bits
    // are kept.
    if (r->slots.fill) st = static_cast<int16_t>(st | r->slots.fill(r, static_cast<uint16_t>(s.endColumn - s.column), 1));
  }
  s.row = row, s.column = column, s.endColumn = end;
  return st;
}

void RLSolidBitRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t rows, uint16_t middle, uint8_t left, uint8_t right,
                    uint8_t value, uint8_t planes) {
  for (uint16_t y = 0; y < rows; ++y, NextRow(c)) {
    for (uint8_t p = 0; p < planes; ++p) {
      uint8_t* d = c.row + p * band.widthBytes;
      *d = MaskedStore(*d, value, left);
      std::memset(d + 1, value, middle);
      // A zero right mask means the span ends on a byte boundary. The next byte is then not part
      // of it and may lie past the row.
      if (right) d[1 + middle] = MaskedStore(d[1 + middle], value, right);
    }
  }
}

void RLInvertBitRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t rows, uint16_t middle, uint8_t left, uint8_t right,
                     uint8_t planes) {
  for (uint16_t y = 0; y < rows; ++y, NextRow(c)) {
    for (uint8_t p = 0; p < planes; ++p) {
      uint8_t* d = c.row + p * band.widthBytes;
      *d ^= left;
      for (uint16_t i = 1; i <= middle; ++i) d[i] = static_cast<uint8_t>(~d[i]);
      if (right) d[1 + middle] ^= right;
    }
  }
}

void RLSolidByteRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t width, uint16_t rows, uint8_t value, uint8_t planes) {
  for (uint16_t y = 0; y < rows; ++y, NextRow(c))
    for (uint8_t p = 0; p < planes; ++p) std::memset(c.row + p * band.widthBytes, value, width);
}

void RLInvertByteRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t width, uint16_t rows, uint8_t planes) {
  for (uint16_t y = 0; y < rows; ++y, NextRow(c))
    for (uint8_t p = 0; p < planes; ++p) {
      uint8_t* d = c.row + p * band.widthBytes;
      for (uint16_t i = 0; i < width; ++i) d[i] = static_cast<uint8_t>(~d[i]);
    }
}

namespace {

enum class Format { kMono, kPlanes, kIndex, kRgb };

class Filler {
 public:
  Filler(RLRENDERER& r, Format f) : r_(r), s_(r.play), f_(f) {}

  int16_t Run(uint16_t width, uint16_t rows) {
    if (width == 0 || rows == 0 || !s_.band) return 0;
    // Rows outside the band (or the wanted part of it) and columns past
    // the band bitmap are cut.
    const DrawArea a = DrawAreaOf(r_);
    int32_t y = s_.row, h = rows;
    if (y < a.top) {
      // With top 100, row 96 and 10 rows, 4 rows are dropped and 6 remain from row 100. With 4
      // rows or fewer nothing reaches the area.
      if (h <= a.top - y) return 0;
      h -= a.top - y;
      y = a.top;
    }
    if (y >= a.bottom) return 0;
    h = std::min(h, a.bottom - y);
    const int32_t x = s_.column;
    if (x >= a.right) return 0;
    const int32_t w = std::min<int32_t>(width, a.right - x);
    y_ = y, x_ = x;
    w_ = static_cast<uint16_t>(w), h_ = static_cast<uint16_t>(h);
    cursor_ = RowCursorAt(*s_.band, s_.rect.top, y);
    planes_ = f_ == Format::kPlanes || f_ == Format::kRgb ? 3 : 1;
    bits_ = f_ == Format::kMono || f_ == Format::kPlanes;
    // Bit formats point at the byte that holds pixel x; the edge masks deal with the remaining x %
    // 8 bits.
    cursor_.row += bits_ ? x / 8 : x;

    // A raster operation that wants a source has none here: it paints 0.
    const uint8_t rop = RopNeedsSource(s_.rop) ? 0x00 : s_.rop;
    switch (rop) {
      case 0x00:
      case 0xFF:
        Solid(rop);
        break;
      case 0x55:
        Invert();
        break;
      // 0xAA leaves the destination as it is, so no byte needs writing.
      case 0xAA:
        break;
      default:
        if (s_.cell) Pattern(rop);
        break;
    }
    return 0;
  }

 private:
  void Solid(uint8_t rop) {
    if (bits_) {
      const EdgeMasks m = RLEdgeMasks(x_, w_);
      RLSolidBitRows(*s_.band, cursor_, h_, m.middleBytes, m.left, m.right, rop, planes_);
      return;
    }
    uint8_t value = rop;
    // Palette entries can be in any order, so black and white are looked up rather than written as
    // 0 and 255.
    if (f_ == Format::kIndex && r_.palette)
      value = NearestPaletteIndex(r_.palette, rop ? 0xFFFFFFu : 0u, r_.matchMode != 0);
    RLSolidByteRows(*s_.band, cursor_, w_, h_, value, planes_);
  }

  void Invert() {
    if (bits_) {
      const EdgeMasks m = RLEdgeMasks(x_, w_);
      RLInvertBitRows(*s_.band, cursor_, h_, m.middleBytes, m.left, m.right, planes_);
    } else {
      RLInvertByteRows(*s_.band, cursor_, w_, h_, planes_);
    }
  }

  // Tiles the brush cell from row 0 and column 0, not from the corner of the fill, so neighbouring
  // fills join without a seam.
  void Pattern(uint8_t rop) {
    const uint32_t pw = r_.cellWidth, ph = r_.cellHeight;
    const bool solid = !s_.brush || rl::Get16(s_.brush + 12) == 0;
    // In background mode 1 the mask's 0 bits keep the destination, which rules out the row kernels
    // and needs the slower loops below.
    const bool masked = !solid && s_.bkMode == 1 && s_.mask;
    // The cell's rows: one plane of pw / 8 or pw bytes, or three of them.
    const uint32_t plane_bytes = bits_ ? (pw + 7) / 8 : pw;
    const uint32_t cell_row = plane_bytes * planes_;
    const uint32_t mask_row = (pw + 7) / 8;
    // Pattern bytes are never shifted, so bit formats rely on a cell width that is a multiple of
    // 8. With pw 32 and x 45, the cell column is 13 and the first byte is 1.
    const uint32_t first = bits_ ? (x_ % pw) / 8 : x_ % pw;
    const RopByteKernel kernel = RopByteKernels[rop];
    const RopRowKernel row_kernel = RopRowKernels[rop];
    const EdgeMasks m = RLEdgeMasks(x_, w_);
    // For x 5 and width 20 the span is 3 bits, 2 whole bytes and 1 bit, so count is 4.
    const uint32_t count = bits_ ? 1u + m.middleBytes + (m.right ? 1u : 0u) : w_;
    uint32_t py = static_cast<uint32_t>(y_) % ph;
    ROWCURSOR c = cursor_;
    for (uint16_t y = 0; y < h_; ++y, NextRow(c)) {
      const uint8_t* cell = s_.cell + py * cell_row;
      const uint8_t* mask = masked ? s_.mask + py * mask_row : nullptr;
      for (uint8_t p = 0; p < planes_; ++p) {
        uint8_t* d = c.row + p * s_.band->widthBytes;
        const uint8_t* pattern = cell + p * plane_bytes;
        if (masked && bits_) {
          for (uint32_t i = 0, k = first; i < count; ++i, k = k + 1 == plane_bytes ? 0 : k + 1) {
            uint8_t write = mask[k];
            if (i == 0) write &= m.left;
            else if (i + 1 == count && m.right) write &= m.right;
            if (write) d[i] = MaskedStore(d[i], kernel(d[i], 0, pattern[k]), write);
          }
        } else if (masked) {
          for (uint32_t i = 0, k = first; i < count; ++i, k = k + 1 == pw ? 0 : k + 1)
            if ((mask[k / 8] << (k % 8)) & 0x80) d[i] = kernel(d[i], 0, pattern[k]);
        } else {
          // The row kernel writes whole bytes, so the edge bytes are saved first and their bits
          // outside the span are merged back afterwards.
          const uint8_t head = d[0], tail = d[count - 1];
          row_kernel(d, nullptr, pattern + first, static_cast<uint16_t>(count),
                     static_cast<uint16_t>(plane_bytes - first), static_cast<uint16_t>(plane_bytes));
          if (bits_) {
            if (m.right) d[count - 1] = MaskedStore(tail, d[count - 1], m.right);
            d[0] = MaskedStore(head, d[0], m.left);
          }
        }
      }
      py = py + 1 == ph ? 0 : py + 1;
    }
  }

  RLRENDERER& r_;
  RLPLAYSTATE& s_;
  Format f_;
  // The cut rectangle, valid only once Run has set it; the fill methods depend on it being
  // non-empty.
  int32_t y_ = 0, x_ = 0;
  uint16_t w_ = 0, h_ = 0;
  ROWCURSOR cursor_{};
  uint8_t planes_ = 1;
  bool bits_ = true;
};

}  // namespace

int16_t RLFillMono(RLRENDERER* r, uint16_t width, uint16_t rows) { return Filler(*r, Format::kMono).Run(width, rows); }
int16_t RLFillPlane3(RLRENDERER* r, uint16_t width, uint16_t rows) {
  return Filler(*r, Format::kPlanes).Run(width, rows);
}
int16_t RLFillIndex8(RLRENDERER* r, uint16_t width, uint16_t rows) {
  return Filler(*r, Format::kIndex).Run(width, rows);
}
int16_t RLFillRGB24(RLRENDERER* r, uint16_t width, uint16_t rows) { return Filler(*r, Format::kRgb).Run(width, rows); }
