#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// A page as the drawing layer would hand it to the engine: 24-bit colour
// (red, green, blue per pixel, white 255) at the colour resolution and a
// one-bit black layer (1 = black ink) at twice that resolution.
struct PageRaster {
  uint32_t width = 0;  // colour pixels
  uint32_t height = 0;
  std::vector<uint8_t> rgb;    // width * height * 3
  std::vector<uint8_t> black;  // (2 * width) * (2 * height), one byte per pixel, 0 or 1

  void Resize(uint32_t w, uint32_t h);
  uint8_t* Pixel(uint32_t x, uint32_t y) { return &rgb[(size_t{y} * width + x) * 3]; }
  void SetBlack(uint32_t x, uint32_t y) {
    if (x < 2 * width && y < 2 * height) black[size_t{y} * 2 * width + x] = 1;
  }
  bool Black(uint32_t x, uint32_t y) const { return black[size_t{y} * 2 * width + x] != 0; }
};

// The built-in test page: a photograph-like landscape, colour patches, a
// hue and lightness spectrum, grey ramps, and black text and line strokes,
// filling a printable area of width x height colour pixels.
PageRaster MakeTestPage(uint32_t width, uint32_t height, const std::string& caption);

}  // namespace demo
