#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/big_buffer.h"

namespace demo {

// What the test page is drawn of, in the order it is drawn: coordinates
// are colour pixels for pictures and patches, black-layer pixels for the
// rest; x1 and y1 are past the element.
struct PageElement {
  // kCaption: the page's caption drawn by the printer's font engine, its
  // em y1 - y0 black-layer pixels, x1 the end of the room it has.
  enum Kind : uint8_t { kPicture, kPatch, kBlackText, kBlackRect, kBlackLine, kCaption };
  Kind kind;
  uint32_t x0, y0, x1, y1;  // a line: its two ends
  uint8_t r = 0, g = 0, b = 0;
};

// A page as the drawing layer would hand it to the engine: 24-bit colour
// (red, green, blue per pixel, white 255) at the colour resolution and a
// one-bit black layer (1 = black ink) at twice that resolution.
struct PageRaster {
  uint32_t width = 0;  // colour pixels
  uint32_t height = 0;
  win::BigBuffer rgb;  // width * height * 3
  // (2 * width) * (2 * height), one byte per pixel, 0 or 1. Zeroed by the
  // allocator: most of it stays untouched, so it never costs a page fault.
  std::unique_ptr<uint8_t[], decltype(&std::free)> black{nullptr, &std::free};
  std::vector<PageElement> elements;
  std::string caption;  // recorded as text, not held in the black raster

  // The colour layer white, or as the allocator left it for a caller that
  // fills every byte itself.
  void Resize(uint32_t w, uint32_t h, bool white = true);
  uint8_t* Pixel(uint32_t x, uint32_t y) { return &rgb[(size_t{y} * width + x) * 3]; }
  void SetBlack(uint32_t x, uint32_t y) {
    if (x < 2 * width && y < 2 * height) black[size_t{y} * 2 * width + x] = 1;
  }
  bool Black(uint32_t x, uint32_t y) const { return black[size_t{y} * 2 * width + x] != 0; }
};

// The built-in test page: a photograph-like landscape, colour patches, a
// hue and lightness spectrum, grey ramps, and black text and line strokes,
// filling a printable area of width x height colour pixels. With a
// `pictures` folder, the colour layer is read from there when a page of
// the same size was made before and left there otherwise, so that the
// pages of one demo run paint it once; the folder is the run's own, made
// afresh for each run.
PageRaster MakeTestPage(uint32_t width, uint32_t height, const std::string& caption,
                        const std::filesystem::path& pictures = {});

}  // namespace demo
