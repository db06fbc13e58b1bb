// Bitmap blits: the current bitmap object's pixels converted to the band's
// format and combined with the brush and the band by the raster operation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "render/band_sink.h"
#include "render/blit_source.h"
#include "render/byte_words.h"
#include "render/rasterisers.h"
#include "render/rl_bytes.h"
#include "render/rop_kernels.h"

namespace {

using namespace blit;

enum class Format { kMono, kPlanes, kIndex, kRgb };

template <Format F>
class Blitter {
  static constexpr bool kBits = F == Format::kMono || F == Format::kPlanes;
  static constexpr uint8_t kPlanes = F == Format::kPlanes || F == Format::kRgb ? 3 : 1;

 public:
  Blitter(RLRENDERER& r) : r_(r), s_(r.play) {}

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
    Prepare(src, x, width);
    const bool two_colours = kBits && src.bitsPixel == 1 && 8 % matrixWidth_ == 0;
    for (int32_t i = 0; i < rows; ++i) {
      const uint8_t* row = src.bits + size_t(skip + i) * src.planes * src.rowBytes;
      if (two_colours)
        ConvertTwoColours(src, row, x, y + i);
      else if (src.planes == 3)
        Convert(Planar{row, src.phase, src.rowBytes}, x, y + i, width);
      else if (src.bitsPixel == 1)
        Convert(Paletted<Bits1>{{row, src.phase}, colours_, entries_, levels_}, x, y + i, width);
      else if (src.bitsPixel == 4)
        Convert(Paletted<Bits4>{{row, src.phase}, colours_, entries_, levels_}, x, y + i, width);
      else
        Convert(Paletted<Bytes8>{{row, src.phase}, colours_, entries_, levels_}, x, y + i, width);
      Combine(y + i);
    }
    return 0;
  }

 private:
  // A planar picture copied opaquely onto a band of planes: each plane's
  // row is the source's row as it stands.
  bool Direct(const Source& src) const {
    return F == Format::kRgb && src.planes == 3 && src.bitsPixel == 8 && s_.rop == 0xCC && s_.bkMode != 1;
  }

  // What every row of the blit shares: the colour, entry and grey level of
  // every value a packed pixel can store (a value past the palette takes
  // its first entry; a 1-bit source without a palette stores background
  // and foreground), the run's bytes and edges, and its buffers.
  void Prepare(const Source& src, int32_t x, int32_t width) {
    uint32_t colours[256] = {};
    uint32_t count = 0;
    bool raw_index = false;
    if (src.bitsPixel == 1 && src.paletteCount == 0) {
      colours[0] = s_.background & 0xFFFFFF;
      colours[1] = s_.foreground & 0xFFFFFF;
      count = 2;
    } else if (src.planes == 1) {
      count = std::min<uint32_t>(src.paletteCount, 256);
      for (uint32_t i = 0; i < count; ++i) colours[i] = ColourOfEntry(src.palette + 3 * i);
      if (src.bitsPixel == 8 && count == 0) {
        for (uint32_t v = 0; v < 256; ++v) colours[v] = v * 0x010101u;
        count = 256;
        raw_index = true;
      }
    }
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t e = v < count ? v : 0;
      colours_[v] = colours[e];
      entries_[v] = static_cast<uint8_t>(e);
      levels_[v] = GreyLevel(colours[e]);
      if constexpr (F == Format::kIndex)
        indices_[v] = v != e ? indices_[e]
                      : raw_index ? static_cast<uint8_t>(v)
                                  : PaletteIndexOf(r_.palette, r_.matchMode, colours[v]);
    }
    transparent_ = s_.bkMode == 1;
    background_ = s_.background & 0xFFFFFF;
    matrixWidth_ = r_.matrixWidth ? r_.matrixWidth : 1;
    matrixHeight_ = r_.matrixHeight ? r_.matrixHeight : 1;

    const uint8_t rop = s_.rop;
    kernel_ = RopRowKernels[rop];
    pattern_ = RopNeedsPattern(rop);
    const bool solid = !s_.brush || rl::Get16(s_.brush + 12) == 0;
    masked_ = pattern_ && !solid && s_.mask;
    const uint32_t pw = r_.cellWidth;
    cellBytes_ = kBits ? (pw + 7) / 8 : pw;
    // The pattern byte under the run's first byte.
    cellFirst_ = pattern_ || masked_ ? (kBits ? (uint32_t(x) % pw) / 8 : uint32_t(x) % pw) : 0;
    // Bit formats hold the run packed from the destination's first byte.
    first_ = kBits ? size_t(x) / 8 : size_t(x);
    span_ = kBits ? (size_t(x % 8) + size_t(width) + 7) / 8 : size_t(width);
    if constexpr (kBits) {
      const EdgeMasks m = RLEdgeMasks(uint32_t(x), uint32_t(width));
      leftMask_ = m.left;
      rightMask_ = m.right;
    }
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(span_ * (kPlanes + 3));
    keep_ = buffer_.get() + span_ * kPlanes;
    write_ = keep_ + span_;
    scratch_ = write_ + span_;
  }

  uint8_t* Plane(int p) const { return buffer_.get() + size_t(p) * span_; }
  // The matrix row of a band row.
  uint32_t MatrixRow(int32_t y) const { return ((uint32_t(y) + r_.originRow) % matrixHeight_) * matrixWidth_; }

  // The row's pixels in the band's format and, when transparent, which of
  // them are written (bit formats: a bit each, others: 0 or 0xFF).
  template <class Pixels>
  void Convert(const Pixels& pixels, int32_t x, int32_t y, int32_t width) {
    const bool transparent = transparent_;
    const uint32_t bg = background_;
    uint8_t* const out0 = Plane(0);
    uint8_t* const out1 = kPlanes == 3 ? Plane(1) : nullptr;
    uint8_t* const out2 = kPlanes == 3 ? Plane(2) : nullptr;
    uint8_t* const keep = keep_;
    if constexpr (kBits) {
      const uint32_t mw = matrixWidth_, row_at = MatrixRow(y);
      // The matrices' row for this band row; the column steps with x.
      const uint8_t* const t0 = r_.matrix[F == Format::kMono ? 1 : 0] + row_at;
      const uint8_t* const t1 = F == Format::kPlanes ? r_.matrix[1] + row_at : nullptr;
      const uint8_t* const t2 = F == Format::kPlanes ? r_.matrix[2] + row_at : nullptr;
      uint32_t column = (uint32_t(x) + r_.originColumn) % mw;
      // A planar picture on three bit planes with a matrix whose width
      // divides 8 takes whole bytes eight pixels at a time: each meets the
      // same eight thresholds of each matrix.
      constexpr bool kWords = F == Format::kPlanes && std::is_same_v<Pixels, Planar>;
      const bool words = kWords && 8 % mw == 0;
      uint64_t thresholds[3] = {}, background[3] = {};
      if (words) {
        for (uint32_t k = 0; k < 8; ++k) {
          const uint32_t at = (r_.originColumn + k) % mw;
          thresholds[0] |= uint64_t{t0[at]} << (8 * k);
          if constexpr (kPlanes == 3) {
            thresholds[1] |= uint64_t{t1[at]} << (8 * k);
            thresholds[2] |= uint64_t{t2[at]} << (8 * k);
          }
        }
        for (int p = 0; p < 3; ++p) background[p] = ((bg >> (8 * p)) & 0xFF) * bytewords::kOnes;
      }
      // Each byte's pixels are shifted in from the right, without branches
      // on their values (dithered bits follow no pattern a branch could
      // predict).
      uint32_t i = 0, first = uint32_t(x) % 8;
      for (size_t byte = 0; i < uint32_t(width); ++byte, first = 0) {
        const uint32_t n = std::min(8 - first, uint32_t(width) - i);
        if constexpr (kWords) {
          if (words && n == 8) {
            using namespace bytewords;
            const uint8_t* const r = pixels.row + pixels.phase + i;
            const uint64_t rw = Load(r), gw = Load(r + pixels.planeBytes), bw = Load(r + 2 * pixels.planeBytes);
            // A grey pixel takes the first matrix in every plane.
            const uint64_t grey = Spread(Zero(rw ^ gw) & Zero(gw ^ bw));
            out0[byte] = Pack(AtLeast(rw, thresholds[0]));
            out1[byte] = Pack(AtLeast(gw, (thresholds[0] & grey) | (thresholds[1] & ~grey)));
            out2[byte] = Pack(AtLeast(bw, (thresholds[0] & grey) | (thresholds[2] & ~grey)));
            if (transparent)
              keep[byte] = Pack(~(Zero(rw ^ background[0]) & Zero(gw ^ background[1]) & Zero(bw ^ background[2])) & kHigh);
            i += 8;  // the column comes back where it was
            continue;
          }
        }
        uint32_t b0 = 0, b1 = 0, b2 = 0, kept = 0;
        for (const uint32_t end = i + n; i < end; ++i) {
          const Pixel px = pixels(i);
          const uint32_t c = px.colour;
          kept = kept << 1 | (c != bg);
          if constexpr (F == Format::kMono) {
            b0 = b0 << 1 | (px.level >= t0[column]);
          } else {
            const uint8_t r = uint8_t(c), g = uint8_t(c >> 8), b = uint8_t(c >> 16);
            // A grey pixel takes the first matrix in every plane.
            const bool grey = r == g && r == b;
            b0 = b0 << 1 | (r >= t0[column]);
            b1 = b1 << 1 | (g >= (grey ? t0 : t1)[column]);
            b2 = b2 << 1 | (b >= (grey ? t0 : t2)[column]);
          }
          column = column + 1 == mw ? 0 : column + 1;
        }
        const uint32_t shift = 8 - first - n;  // a run that ends inside the byte
        out0[byte] = static_cast<uint8_t>(b0 << shift);
        if constexpr (kPlanes == 3) {
          out1[byte] = static_cast<uint8_t>(b1 << shift);
          out2[byte] = static_cast<uint8_t>(b2 << shift);
        }
        if (transparent) keep[byte] = static_cast<uint8_t>(kept << shift);
      }
    } else {
      for (uint32_t i = 0; i < uint32_t(width); ++i) {
        const Pixel px = pixels(i);
        if (transparent) keep[i] = px.colour != bg ? 0xFF : 0x00;
        if constexpr (F == Format::kIndex) {
          out0[i] = px.entry >= 0 ? indices_[px.entry] : PaletteIndexOf(r_.palette, r_.matchMode, px.colour);
        } else {
          out0[i] = static_cast<uint8_t>(px.colour);
          out1[i] = static_cast<uint8_t>(px.colour >> 8);
          out2[i] = static_cast<uint8_t>(px.colour >> 16);
        }
      }
    }
  }

  // A 1-bit source onto a bit band whose matrix width divides 8: every
  // destination byte meets the same eight thresholds, so each plane's byte
  // is the source's byte choosing between the bits of its two colours.
  void ConvertTwoColours(const Source& src, const uint8_t* row, int32_t x, int32_t y) {
    if constexpr (kBits) {
      const uint32_t row_at = MatrixRow(y), origin = r_.originColumn, wrap = matrixWidth_ - 1;
      uint8_t on[kPlanes] = {}, off[kPlanes] = {};  // the bits of entries 1 and 0
      for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t column = row_at + ((k + origin) & wrap);  // the width is a power of 2
        const uint8_t m = static_cast<uint8_t>(0x80 >> k);
        for (uint32_t v = 0; v < 2; ++v) {
          uint8_t* bits = v ? on : off;
          const uint32_t c = colours_[v];
          if constexpr (F == Format::kMono) {
            if (levels_[v] >= r_.matrix[1][column]) bits[0] |= m;
          } else {
            for (int p = 0; p < 3; ++p)
              if (uint8_t(c >> (8 * p)) >= r_.matrix[IsGrey(c) ? 0 : p][column]) bits[p] |= m;
          }
        }
      }
      const uint8_t keep_on = colours_[1] != background_ ? 0xFF : 0, keep_off = colours_[0] != background_ ? 0xFF : 0;
      // The source bit under each destination byte's first bit; the bits
      // outside the run are masked off later, and never read past the row.
      const int32_t offset = int32_t(src.phase) - x % 8;
      const int32_t last = int32_t(src.rowBytes) - 1;
      for (size_t j = 0; j < span_; ++j) {
        const int32_t pos = offset + 8 * int32_t(j);
        const int32_t q = pos >> 3;
        const uint32_t pair = uint32_t(q >= 0 ? row[q] : 0) << 8 | (q < last ? row[q + 1] : 0);
        const uint8_t b = static_cast<uint8_t>(pair << (pos & 7) >> 8);
        for (int p = 0; p < kPlanes; ++p) Plane(p)[j] = static_cast<uint8_t>((b & on[p]) | (~b & off[p]));
        if (transparent_) keep_[j] = static_cast<uint8_t>((b & keep_on) | (~b & keep_off));
      }
    }
  }

  // The converted row combined into the band row by the raster operation:
  // the whole run at once through the operation's row kernel, then stored
  // under the bits that may change.
  void Combine(int32_t y) {
    const uint32_t cy = pattern_ || masked_ ? uint32_t(y) % r_.cellHeight : 0;
    const uint8_t* const cell = pattern_ ? s_.cell + cy * cellBytes_ * kPlanes : nullptr;
    const size_t count = span_;
    // Every byte but the edges is written whole unless pixels are left out.
    const bool whole = !transparent_ && !masked_;
    if (!whole) {
      const uint8_t* const mask = masked_ ? s_.mask + cy * ((r_.cellWidth + 7u) / 8) : nullptr;
      for (size_t i = 0, j = cellFirst_; i < count; ++i, j = j + 1 == cellBytes_ ? 0 : j + 1) {
        uint8_t write = transparent_ ? keep_[i] : 0xFF;
        if (masked_) {
          if constexpr (kBits)
            write &= mask[j];
          else if (!((mask[j / 8] << (j % 8)) & 0x80))
            write = 0;
        }
        write_[i] = write;
      }
      write_[0] &= leftMask_;
      if (rightMask_) write_[count - 1] &= rightMask_;
    }
    uint8_t* const d0 = BandRow(r_, y) + first_;
    const uint16_t plane_stride = s_.band->widthBytes;
    const uint16_t left = pattern_ ? static_cast<uint16_t>(cellBytes_ - cellFirst_) : 0;
    const uint16_t row_length = pattern_ ? static_cast<uint16_t>(cellBytes_) : 0;
    for (uint8_t p = 0; p < kPlanes; ++p) {
      uint8_t* const d = d0 + size_t(p) * plane_stride;
      const uint8_t* const pat = pattern_ ? cell + p * cellBytes_ + cellFirst_ : nullptr;
      if (whole) {
        const uint8_t head = d[0], tail = d[count - 1];
        kernel_(d, Plane(p), pat, static_cast<uint16_t>(count), left, row_length);
        d[0] = MaskedStore(head, d[0], leftMask_);
        if (rightMask_) d[count - 1] = MaskedStore(tail, d[count - 1], rightMask_);
      } else {
        std::memcpy(scratch_, d, count);
        kernel_(scratch_, Plane(p), pat, static_cast<uint16_t>(count), left, row_length);
        for (size_t i = 0; i < count; ++i) d[i] = MaskedStore(d[i], scratch_[i], write_[i]);
      }
    }
  }

  RLRENDERER& r_;
  RLPLAYSTATE& s_;
  uint32_t colours_[256] = {};
  uint8_t entries_[256] = {};
  uint8_t levels_[256] = {};
  uint8_t indices_[256] = {};
  bool transparent_ = false;
  uint32_t background_ = 0;
  uint32_t matrixWidth_ = 1, matrixHeight_ = 1;
  RopRowKernel kernel_ = nullptr;
  bool pattern_ = false, masked_ = false;
  uint32_t cellBytes_ = 0, cellFirst_ = 0;  // of a pattern row; the run's first
  size_t first_ = 0, span_ = 0;             // the run's first band byte and its bytes
  uint8_t leftMask_ = 0xFF, rightMask_ = 0;  // bit formats: the run's edges
  // The converted planes, then the kept pixels, the write masks and a
  // scratch row, span_ bytes each.
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t *keep_ = nullptr, *write_ = nullptr, *scratch_ = nullptr;
};

}  // namespace

int16_t RLBlitMono(RLRENDERER* r) { return Blitter<Format::kMono>(*r).Run(); }
int16_t RLBlitPlane3(RLRENDERER* r) { return Blitter<Format::kPlanes>(*r).Run(); }
int16_t RLBlitIndex8(RLRENDERER* r) { return Blitter<Format::kIndex>(*r).Run(); }
int16_t RLBlitRGB24(RLRENDERER* r) { return Blitter<Format::kRgb>(*r).Run(); }
