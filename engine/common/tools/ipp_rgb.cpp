/*
 * Turns the planes of an image into RGB rows, one row per call. Init builds each plane's column
 * map and level table and must succeed before RenderRow. RenderRow has ReadPlane unpack every
 * plane's row into raw and scaled values, then mixes them pixel by pixel. The image is kept by
 * pointer and read again for each row, so it must outlive the rendering, and the row buffers are
 * reused between calls.
 */
#include "engine/common/tools/ipp_rgb.h"

#include <algorithm>

namespace {

// `n` bits (at most 32) starting at bit `pos` of a row, first bit most
// significant.
uint32_t ReadBits(const uint8_t* row, uint64_t pos, uint32_t n) {
  const uint8_t* p = row + pos / 8;
  uint32_t skip = static_cast<uint32_t>(pos % 8);
  uint32_t bytes = (skip + n + 7) / 8;  // at most 5
  // Needs 64 bits: 32 bits that start 7 bits into a byte span 5 bytes. For pos 5 and n 6, two
  // bytes are read, shifted right by 16 - 5 - 6 = 5 and masked with 0x3F.
  uint64_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  v >>= bytes * 8 - skip - n;
  return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

bool IppRgbRenderer::Init(ImageDescriptor* image) {
  if (image == nullptr) return false;
  image_ = image;
  const IPPFILEHEADER& h = image->header();
  const IppLayout& l = image->layout();
  width_ = h.width;
  height_ = l.groupCount * l.groupRows;
  planes_.assign(image->planes().size(), Plane{});
  for (size_t i = 0; i < planes_.size(); ++i) {
    const IPPPLANEINFO& info = image->planes()[i];
    Plane& p = planes_[i];
    p.kind = info.colorKind;
    // Counting at least 2 levels keeps maxValue at 1 or more, so scaling never divides by zero.
    p.maxValue = std::max<uint32_t>(info.levels, 2) - 1;
    uint32_t pixels = l.planes[i].pixels;
    p.column.resize(width_);
    for (uint32_t x = 0; x < width_; ++x) {
      // A plane of half the highest resolution serves two output columns per pixel: columns 4 and
      // 5 both take pixel 2. The clamp below keeps the last columns inside the row.
      uint64_t c = uint64_t{x} * info.xRes / l.maxXRes;
      p.column[x] = static_cast<uint32_t>(std::min<uint64_t>(c, pixels - 1));
    }
    p.norm.resize(pixels);
    p.raw.resize(pixels);
    // The levels of a dump's planes are few: each scaled once.
    if (p.maxValue <= 0xFFFF) {
      // For deeper planes the table stays empty, which tells ReadPlane to divide for each pixel.
      p.scale.resize(p.maxValue + 1);
      for (uint32_t v = 0; v <= p.maxValue; ++v) p.scale[v] = static_cast<float>(v) / static_cast<float>(p.maxValue);
    }
    if (p.kind >= kIppRed && p.kind <= kIppBlue) additive_ = true;
  }
  return height_ > 0;
}

bool IppRgbRenderer::ReadPlane(uint32_t y, uint32_t index) {
  Plane& p = planes_[index];
  const IppPlaneLayout& pl = image_->layout().planes[index];
  uint32_t layout = image_->header().rowLayout;
  uint32_t pixels = static_cast<uint32_t>(p.raw.size());
  if (layout == kIppBitRows) {
    // The bit rows are ORed in below, so the previous row's levels must go first.
    std::fill(p.raw.begin(), p.raw.end(), 0);
    for (uint32_t k = 0; k < pl.bitRows; ++k) {
      const uint8_t* row = bitRows_ ? bitRows_(y, index, k) : ImgRowPointer(image_, y, index, k);
      if (row == nullptr) return false;
      // A row is mostly blank: only the bytes with a dot are spread.
      for (uint32_t x = 0; x < pixels; x += 8) {
        const uint8_t byte = row[x / 8];
        if (byte == 0) continue;
        const uint32_t end = std::min(pixels, x + 8);
        for (uint32_t i = x; i < end; ++i) p.raw[i] |= uint32_t((byte >> (7 - (i - x))) & 1) << k;
      }
    }
  } else {
    const uint8_t* row = ImgRowPointer(image_, y, index, 0);
    if (row == nullptr) return false;
    if (layout == kIppPackedRows && pl.packedBits == 8) {
      std::copy(row, row + pixels, p.raw.begin());
    } else if (layout == kIppPackedRows) {
      for (uint32_t x = 0; x < pixels; ++x) p.raw[x] = ReadBits(row, uint64_t{x} * pl.packedBits, pl.packedBits);
    } else {
      uint32_t bits = image_->layout().totalBits;
      // Here one group of totalBits holds a pixel's values for all planes; the mask and shift pick
      // out this plane's.
      for (uint32_t x = 0; x < pixels; ++x)
        p.raw[x] = (ReadBits(row, uint64_t{x} * bits, bits) & pl.mask) >> pl.bitOffset;
    }
  }
  if (!p.scale.empty()) {
    // The clamp keeps the table index in range for values above the plane's levels; raw keeps the
    // unclamped value, which the palette lookup uses.
    for (uint32_t x = 0; x < pixels; ++x) p.norm[x] = p.scale[std::min(p.raw[x], p.maxValue)];
  } else {
    for (uint32_t x = 0; x < pixels; ++x)
      p.norm[x] = static_cast<float>(std::min(p.raw[x], p.maxValue)) / static_cast<float>(p.maxValue);
  }
  return true;
}

bool IppRgbRenderer::RenderRow(uint32_t y, uint8_t* rgb) {
  if (y >= height_) return false;
  for (uint32_t i = 0; i < planes_.size(); ++i)
    if (!ReadPlane(y, i)) return false;
  const std::vector<uint32_t>& table = image_->table();
  // Neighbours of the same values (paper, a solid fill) share their colour.
  std::vector<uint32_t>& last = last_values_;
  last.assign(planes_.size(), 0);
  // The zeros in last are no real pixel. Without this flag a first pixel of zeros would match them
  // and copy from before the buffer.
  bool have_last = false;
  for (uint32_t x = 0; x < width_; ++x) {
    bool same = have_last;
    for (size_t i = 0; i < planes_.size(); ++i) {
      const uint32_t v = planes_[i].raw[planes_[i].column[x]];
      same = same && v == last[i];
      // Updated even after a mismatch, so last holds the whole of this pixel for the next
      // comparison.
      last[i] = v;
    }
    if (same) {
      std::copy(rgb + 3 * (size_t{x} - 1), rgb + 3 * size_t{x}, rgb + 3 * size_t{x});
      continue;
    }
    have_last = true;
    float c[3] = {1.0f, 1.0f, 1.0f};
    if (additive_) c[0] = c[1] = c[2] = 0.0f;
    for (const Plane& p : planes_) {
      uint32_t at = p.column[x];
      if (p.kind >= kIppRed && p.kind <= kIppBlue) {
        c[p.kind - kIppRed] = p.norm[at];
      } else if (p.kind == kIppIndex) {
        uint32_t v = p.raw[at];
        if (v < table.size()) {
          for (int k = 0; k < 3; ++k) c[k] = static_cast<float>((table[v] >> (8 * k)) & 0xFF) / 255.0f;
        } else {
          c[0] = c[1] = c[2] = p.norm[at];  // no colour for it: its level as grey
        }
      }
    }
    // Inks need a second pass: the first one assigns the colour, so an ink applied there could be
    // overwritten by a later plane.
    for (const Plane& p : planes_) {
      float v = p.norm[p.column[x]];
      switch (p.kind) {
        case kIppBlack:
          for (float& k : c) k *= 1.0f - v;
          break;
        case kIppCyan: c[0] *= 1.0f - v; break;
        case kIppMagenta: c[1] *= 1.0f - v; break;
        case kIppYellow: c[2] *= 1.0f - v; break;
        default: break;
      }
    }
    for (int k = 0; k < 3; ++k) rgb[3 * size_t{x} + k] = ToByte(c[k]);
  }
  return true;
}
