#pragma once
// Pixels of a bitmap, laid out as device-independent bitmaps lay them out:
// 1, 24 or 32 bits per pixel, rows padded to 4 bytes, top-down or bottom-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/types.h"
#include "platform/win/big_buffer.h"

namespace ui::detail {

class Surface {
 public:
  // Zero-filled; `external` bits (a DIB section's) stay owned by the caller
  // of the constructor through the surface's own buffer.
  Surface(int width, int height, int bpp, bool bottom_up = false);

  int width() const { return width_; }
  int height() const { return height_; }
  int bpp() const { return bpp_; }
  int stride() const { return stride_; }
  bool bottom_up() const { return bottom_up_; }
  bool mono() const { return bpp_ == 1; }
  uint8_t* bits() { return bits_.data(); }
  const uint8_t* bits() const { return bits_.data(); }
  size_t size_bytes() const { return bits_.size(); }

  // Device values: 0x00RRGGBB for colour surfaces, 0 or 1 for one bit per
  // pixel. Callers keep x and y inside the surface.
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t v);
  // Sets pixels x0 .. x1-1 of row y to v, as Set does one by one.
  void Fill(int y, int x0, int x1, uint32_t v);
  // 32-bit surfaces keep a fourth byte (an icon's alpha).
  uint8_t Alpha(int x, int y) const;

  // The two colours of a one-bit surface (black and white unless a DIB
  // section says otherwise), as 0x00RRGGBB.
  std::array<uint32_t, 2> palette{0x000000, 0xFFFFFF};

  uint32_t FromColorref(COLORREF c) const;
  COLORREF ToColorref(uint32_t v) const;

 private:
  uint8_t* Row(int y) { return bits_.data() + size_t(bottom_up_ ? height_ - 1 - y : y) * stride_; }
  const uint8_t* Row(int y) const {
    return bits_.data() + size_t(bottom_up_ ? height_ - 1 - y : y) * stride_;
  }

  int width_, height_, bpp_, stride_;
  bool bottom_up_;
  win::BigBuffer bits_;
};

inline uint32_t SwapRB(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
int Luminance(uint32_t rgb);  // 0..255 of 0x00RRGGBB

}  // namespace ui::detail
