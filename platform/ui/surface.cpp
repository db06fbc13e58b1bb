/*
 * Reads and writes single pixels and row spans in one padded buffer, and converts between stored
 * values and COLORREFs. Row turns y into the start of a row and so hides the row order from the
 * other methods. Colours are stored blue byte first; a one-bit surface stores palette indexes,
 * which FromColorref and ToColorref translate.
 */
#include "platform/ui/surface.h"

#include <algorithm>

namespace ui::detail {

Surface::Surface(int width, int height, int bpp, bool bottom_up)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bpp_(bpp), bottom_up_(bottom_up) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which gives
  // 16 bytes.
  stride_ = ((width_ * bpp_ + 31) / 32) * 4;
  bits_.Reset(size_t(stride_) * height_);
  std::fill_n(bits_.data(), bits_.size(), uint8_t{0});
}

uint32_t Surface::Get(int x, int y) const {
  const uint8_t* r = Row(y);
  switch (bpp_) {
    case 1:
      return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 24: {
      const uint8_t* p = r + x * 3;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    default: {
      const uint8_t* p = r + x * 4;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  }
}

void Surface::Set(int x, int y, uint32_t v) {
  uint8_t* r = Row(y);
  switch (bpp_) {
    case 1: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (v & 1)
        r[x >> 3] |= bit;
      else
        r[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 24: {
      uint8_t* p = r + x * 3;
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default: {
      uint8_t* p = r + x * 4;
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
  }
}

void Surface::Fill(int y, int x0, int x1, uint32_t v) {
  if (x0 >= x1) return;
  uint8_t* r = Row(y);
  if (bpp_ == 1) {
    const uint8_t ones = (v & 1) ? 0xFF : 0x00;
    int x = x0;
    // Single pixels lead up to a byte boundary, whole bytes follow, then the rest: 3 to 21 sets
    // pixels 3 to 7, fills one byte for 8 to 15, and sets 16 to 20.
    for (; x < x1 && (x & 7); ++x) Set(x, y, v);
    const int whole = (x1 - x) / 8;
    std::fill_n(r + x / 8, whole, ones);
    for (x += whole * 8; x < x1; ++x) Set(x, y, v);
    return;
  }
  const uint8_t c[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  const int step = bpp_ == 24 ? 3 : 4;  // a 32-bit pixel keeps its fourth byte
  for (uint8_t* p = r + size_t(x0) * step; p < r + size_t(x1) * step; p += step) p[0] = c[0], p[1] = c[1], p[2] = c[2];
}

uint8_t Surface::Alpha(int x, int y) const { return bpp_ == 32 ? Row(y)[x * 4 + 3] : 255; }

int Luminance(uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return (r * 30 + g * 59 + b * 11) / 100;
}

uint32_t Surface::FromColorref(COLORREF c) const {
  uint32_t rgb = SwapRB(c & 0xFFFFFF);
  if (bpp_ != 1) return rgb;
  // The nearer of the two colours.
  auto dist = [&](uint32_t p) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
      int a = (rgb >> s) & 0xFF, b = (p >> s) & 0xFF;
      d += (a - b) * (a - b);
    }
    return d;
  };
  // Squared distance over the three channels; a tie gives 0. With black and white, 0x808080
  // becomes 1 and 0x7F7F7F becomes 0.
  return dist(palette[1]) < dist(palette[0]) ? 1u : 0u;
}

COLORREF Surface::ToColorref(uint32_t v) const { return SwapRB(bpp_ == 1 ? palette[v & 1] : v); }

}  // namespace ui::detail
