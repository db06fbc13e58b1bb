#pragma once
// Drawing calls on one recorded layer, as the drawing layer makes them:
// rectangles and polylines through RBOutput with realised brushes and pens,
// pictures and one-bit images through RBStretchDIBits.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/big_buffer.h"
#include "engine/dev_cont.h"
#include "render/rendpipe.h"

namespace demo {

class LayerPainter {
 public:
  // Coordinates given to the calls are multiplied by num / den (the black
  // layer's device pixels per pixel of the page's black raster).
  LayerPainter(DeviceContext* dc, RBDEVICE* device, uint32_t num = 1, uint32_t den = 1)
      : dc_(dc), device_(device), num_(num), den_(den) {}

  // [x0, x1) x [y0, y1) filled with the colour (0xBBGGRR).
  bool Rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour);
  // The same filled with a logical brush of 16 bytes (style, colour,
  // hatch or pattern handle, two further words).
  bool Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t* logical_brush);
  // A one-pixel line through the points; dashed by `dashes` when given.
  bool Polyline(const std::vector<CVPOINT>& points, uint32_t colour, const CVPENSTYLE* dashes = nullptr);
  // A 24-bit DIB (40-byte header, bottom row first) drawn over w x h
  // pixels from (x, y).
  bool Picture(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits, uint32_t x, uint32_t y,
               uint32_t w, uint32_t h);
  // RGB pixels (red, green, blue), `stride` bytes apart per row, w x h of
  // them from (x, y), drawn 1:1 as a 24-bit DIB.
  bool Rgb(const uint8_t* pixels, size_t stride, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  // Bytes of 0 (white) and 1 (black), `stride` apart per row, w x h of them
  // from (x, y), drawn as a one-bit DIB.
  bool Mono(const uint8_t* pixels, size_t stride, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

  // Text drawn by the printer's font engine: a kernel text packet of the
  // line in DejaVu Sans, em pixels to the em, with its cell's top-left at
  // (x, top), played through RBNTTextOut. Needs SetTextDevice.
  bool Text(const std::string& text, uint32_t x, uint32_t top, uint32_t em);
  // The printer the text canvas matches and the layer's device resolution.
  void SetTextDevice(std::u16string printer, uint16_t resolution) {
    printer_ = std::move(printer);
    resolution_ = resolution;
  }

  const std::string& error() const { return error_; }

 private:
  int16_t Scale(uint32_t v) const { return static_cast<int16_t>(uint64_t{v} * num_ / den_); }
  bool Fail(const char* what);
  DRAWMODE Mode() const;
  bool Dib(const std::vector<uint8_t>& info, const uint8_t* bits, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  // The bits of the last picture drawn by Rgb or Mono, reused by the next.
  uint8_t* Scratch(size_t bytes);

  DeviceContext* dc_;
  RBDEVICE* device_;
  uint32_t num_, den_;
  std::u16string printer_;
  uint16_t resolution_ = 0;
  std::string error_;
  win::BigBuffer scratch_;
};

}  // namespace demo
