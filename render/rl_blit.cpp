// Bitmap blits: the current bitmap object's pixels converted to the band's
// format and combined with the brush and the band by the raster operation.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/band_sink.h"
#include "render/rasterisers.h"
#include "render/rl_bytes.h"
#include "render/rop_kernels.h"

namespace {

enum class Format { kMono, kPlanes, kIndex, kRgb };

// The source as the blits read it: a bitmap object's descriptor, palette and
// rows.
struct Source {
  uint8_t phase;
  uint16_t rows, width;
  uint8_t planes, bitsPixel;
  uint16_t rowBytes;
  uint16_t paletteCount;
  const uint8_t* palette;  // blue, green, red
  const uint8_t* bits;
};

// The current type-3 object as a source; false when its rows or palette
// would pass its record or its format is none the blits take.
bool SourceOf(const RLObjectView& v, Source* s) {
  if (!v.record || !v.bits || v.size < sizeof(RPLBITMAPOBJ)) return false;
  const uint8_t* d = v.record + 12;
  s->phase = d[1];
  s->rows = rl::Get16(d + 2);
  s->width = rl::Get16(d + 4);
  s->planes = d[6];
  s->bitsPixel = d[7];
  s->rowBytes = rl::Get16(d + 8);
  s->paletteCount = rl::Get16(d + 16);
  s->palette = v.record + sizeof(RPLBITMAPOBJ);
  s->bits = v.bits;
  const bool planar = s->planes == 3 && s->bitsPixel == 8;
  const bool packed = s->planes == 1 && (s->bitsPixel == 1 || s->bitsPixel == 4 || s->bitsPixel == 8);
  if (!planar && !packed) return false;
  if (s->bitsPixel == 4 && s->paletteCount == 0) return false;
  if (planar) s->paletteCount = 0;
  const uint64_t bits_at = uint64_t(v.bits - v.record);
  if (sizeof(RPLBITMAPOBJ) + 3ull * s->paletteCount > bits_at) return false;
  if ((uint64_t{s->phase} + s->width) * s->bitsPixel > uint64_t{s->rowBytes} * 8) return false;
  return bits_at + uint64_t{s->rows} * s->planes * s->rowBytes <= v.size;
}

uint32_t ColourOfEntry(const uint8_t* e) { return uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16; }

class Blitter {
 public:
  Blitter(RLRENDERER& r, Format f) : r_(r), s_(r.play), f_(f) {}

  int16_t Run() {
    Source src;
    if (!SourceOf(s_.bitmap, &src)) return static_cast<int16_t>(kRPErrRenderList);
    if (!s_.band || src.width == 0 || src.rows == 0) return 0;
    // A raster operation that takes the pattern draws nothing without one.
    if (RopNeedsPattern(s_.rop) && !s_.cell) return 0;
    const DrawArea a = DrawAreaOf(r_);
    int32_t y = s_.row, rows = src.rows, skip = 0;
    if (y < a.top) {
      skip = a.top - y;
      if (rows <= skip) return 0;
      rows -= skip;
      y = a.top;
    }
    if (y >= a.bottom) return 0;
    rows = std::min(rows, a.bottom - y);
    const int32_t x = s_.column;
    if (x >= a.right) return 0;
    const int32_t width = std::min<int32_t>(src.width, a.right - x);
    if (Direct(src)) {
      for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = src.bits + size_t(skip + i) * 3 * src.rowBytes + src.phase;
        uint8_t* d0 = BandRow(r_, y + i) + x;
        for (int p = 0; p < 3; ++p)
          std::memcpy(d0 + size_t(p) * s_.band->widthBytes, row + size_t(p) * src.rowBytes, size_t(width));
      }
      return 0;
    }
    Prepare(src);
    for (int32_t i = 0; i < rows; ++i) {
      const uint8_t* row = src.bits + size_t(skip + i) * src.planes * src.rowBytes;
      Convert(src, row, x, y + i, width);
      Combine(x, y + i, width);
    }
    return 0;
  }

 private:
  bool bits() const { return f_ == Format::kMono || f_ == Format::kPlanes; }
  uint8_t planes() const { return f_ == Format::kPlanes || f_ == Format::kRgb ? 3 : 1; }

  // A planar picture copied opaquely onto a band of planes: each plane's
  // row is the source's row as it stands.
  bool Direct(const Source& src) const {
    return f_ == Format::kRgb && src.planes == 3 && src.bitsPixel == 8 && s_.rop == 0xCC && s_.bkMode != 1;
  }

  // The colour of every palette entry, and of the two colours of a 1-bit
  // source without one.
  void Prepare(const Source& src) {
    entries_ = 0;
    rawIndex_ = false;
    if (src.bitsPixel == 1 && src.paletteCount == 0) {
      colours_[0] = s_.background & 0xFFFFFF;
      colours_[1] = s_.foreground & 0xFFFFFF;
      entries_ = 2;
    } else if (src.planes == 1) {
      entries_ = std::min<uint32_t>(src.paletteCount, 256);
      for (uint32_t i = 0; i < entries_; ++i) colours_[i] = ColourOfEntry(src.palette + 3 * i);
      if (src.bitsPixel == 8 && entries_ == 0) {
        for (uint32_t v = 0; v < 256; ++v) colours_[v] = v * 0x010101u;
        entries_ = 256;
        rawIndex_ = true;
      }
    }
    for (uint32_t i = 0; i < entries_; ++i) indices_[i] = IndexOf(colours_[i], i);
    const size_t span = size_t{src.width} + 16;
    row_.assign(span * 3, 0);
    keep_.assign(span, 0);
  }

  uint8_t IndexOf(uint32_t colour, uint32_t raw) const {
    if (f_ != Format::kIndex) return 0;
    if (rawIndex_) return static_cast<uint8_t>(raw);
    return PaletteIndexOf(r_.palette, r_.matchMode, colour);
  }

  uint8_t Threshold(int plane, int32_t x, int32_t y) const {
    const uint32_t mw = r_.matrixWidth ? r_.matrixWidth : 1, mh = r_.matrixHeight ? r_.matrixHeight : 1;
    return r_.matrix[plane][((uint32_t(y) + r_.originRow) % mh) * mw + (uint32_t(x) + r_.originColumn) % mw];
  }

  // Source pixel i of a row: its colour, and its entry (-1 for a planar one).
  uint32_t Pixel(const Source& src, const uint8_t* row, uint32_t i, int32_t* entry) const {
    const uint32_t p = src.phase + i;
    uint32_t v;
    switch (src.bitsPixel) {
      case 1:
        v = (row[p / 8] >> (7 - p % 8)) & 1;
        break;
      case 4:
        v = (row[p / 2] >> (p % 2 ? 0 : 4)) & 0x0F;
        break;
      default:
        if (src.planes == 3) {
          *entry = -1;
          return uint32_t{row[p]} | uint32_t{row[src.rowBytes + p]} << 8 | uint32_t{row[2 * src.rowBytes + p]} << 16;
        }
        v = row[p];
        break;
    }
    if (v >= entries_) v = 0;  // an index past the palette takes its first entry
    *entry = static_cast<int32_t>(v);
    return v < entries_ ? colours_[v] : 0;
  }

  // The row's pixels in the band's format (bit formats: packed from the
  // destination's first byte), and which of them are written.
  void Convert(const Source& src, const uint8_t* row, int32_t x, int32_t y, int32_t width) {
    const bool transparent = s_.bkMode == 1;
    const uint32_t bg = s_.background & 0xFFFFFF;
    const size_t span = keep_.size();
    std::fill(row_.begin(), row_.end(), 0);
    std::fill(keep_.begin(), keep_.end(), 0);
    const int32_t first_bit = x % 8;
    for (int32_t i = 0; i < width; ++i) {
      int32_t entry;
      const uint32_t c = Pixel(src, row, uint32_t(i), &entry);
      const bool keep = !(transparent && c == bg);
      const int32_t dx = x + i;
      if (bits()) {
        const size_t byte = size_t(first_bit + i) / 8;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> ((first_bit + i) % 8));
        if (keep) keep_[byte] |= bit;
        if (f_ == Format::kMono) {
          if (GreyLevel(c) >= Threshold(1, dx, y)) row_[byte] |= bit;
        } else {
          const bool grey = IsGrey(c);
          for (int p = 0; p < 3; ++p)
            if (uint8_t(c >> (8 * p)) >= Threshold(grey ? 0 : p, dx, y)) row_[p * span + byte] |= bit;
        }
      } else {
        keep_[i] = keep;
        if (f_ == Format::kIndex) {
          row_[i] = entry >= 0 ? indices_[entry] : PaletteIndexOf(r_.palette, r_.matchMode, c);
        } else {
          for (int p = 0; p < 3; ++p) row_[p * span + i] = static_cast<uint8_t>(c >> (8 * p));
        }
      }
    }
  }

  void Combine(int32_t x, int32_t y, int32_t width) {
    const uint8_t rop = s_.rop;
    const RopByteKernel kernel = RopByteKernels[rop];
    const bool pattern = RopNeedsPattern(rop) && s_.cell;
    const bool solid = !s_.brush || rl::Get16(s_.brush + 12) == 0;
    const bool masked = pattern && !solid && s_.mask;
    const uint32_t pw = r_.cellWidth, ph = r_.cellHeight;
    const uint32_t plane_bytes = bits() ? (pw + 7) / 8 : pw;
    const uint32_t cy = uint32_t(y) % ph;
    const uint8_t* cell = pattern ? s_.cell + cy * plane_bytes * planes() : nullptr;
    const uint8_t* mask = masked ? s_.mask + cy * ((pw + 7) / 8) : nullptr;
    const size_t span = keep_.size();
    uint8_t* d0 = BandRow(r_, y);
    const uint16_t plane_stride = s_.band->widthBytes;
    if (bits()) {
      const EdgeMasks m = RLEdgeMasks(uint32_t(x), uint32_t(width));
      const uint32_t count = 1u + m.middleBytes + (m.right ? 1u : 0u);
      uint32_t k = (uint32_t(x) % pw) / 8;
      for (uint32_t i = 0; i < count; ++i, k = k + 1 == plane_bytes ? 0 : k + 1) {
        uint8_t write = keep_[i];
        if (i == 0) write &= m.left;
        else if (i + 1 == count && m.right) write &= m.right;
        if (masked) write &= mask[k];
        if (!write) continue;
        for (uint8_t p = 0; p < planes(); ++p) {
          uint8_t& d = d0[p * plane_stride + x / 8 + i];
          d = MaskedStore(d, kernel(d, row_[p * span + i], pattern ? cell[p * plane_bytes + k] : 0), write);
        }
      }
      return;
    }
    uint32_t k = uint32_t(x) % pw;
    for (int32_t i = 0; i < width; ++i, k = k + 1 == pw ? 0 : k + 1) {
      if (!keep_[i]) continue;
      if (masked && !((mask[k / 8] << (k % 8)) & 0x80)) continue;
      for (uint8_t p = 0; p < planes(); ++p) {
        uint8_t& d = d0[p * plane_stride + x + i];
        d = kernel(d, row_[p * span + i], pattern ? cell[p * plane_bytes + k] : 0);
      }
    }
  }

  RLRENDERER& r_;
  RLPLAYSTATE& s_;
  Format f_;
  uint32_t colours_[256] = {};
  uint8_t indices_[256] = {};
  uint32_t entries_ = 0;
  bool rawIndex_ = false;
  std::vector<uint8_t> row_, keep_;
};

}  // namespace

int16_t RLBlitMono(RLRENDERER* r) { return Blitter(*r, Format::kMono).Run(); }
int16_t RLBlitPlane3(RLRENDERER* r) { return Blitter(*r, Format::kPlanes).Run(); }
int16_t RLBlitIndex8(RLRENDERER* r) { return Blitter(*r, Format::kIndex).Run(); }
int16_t RLBlitRGB24(RLRENDERER* r) { return Blitter(*r, Format::kRgb).Run(); }
