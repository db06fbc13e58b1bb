#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/test_page.h"
#include "platform/png/png_reader.h"

namespace demo {

class LayerPainter;

// Where the page's rows come from, in order from the top, as the drawing
// layer hands a page to the engine band by band.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // Colour row y of the printable area: width * 3 bytes, red, green, blue,
  // white 255. Rows are asked for from the top down. False with error()
  // set when the row cannot be had.
  virtual bool ColourRow(uint32_t y, uint8_t* rgb) = 0;
  // Row y of the black layer, at twice the colour resolution: 2 * width
  // bytes, 1 for black ink; null for a page without one.
  virtual const uint8_t* BlackRow(uint32_t y) const = 0;
  // Records the page of width x height colour pixels as drawing calls:
  // colour ones on `colour` (colour pixels), black ones on `black` (pixels
  // of the black layer above). This one draws the rows as pictures, a strip
  // at a time, leaving out white.
  virtual bool Record(LayerPainter& colour, LayerPainter& black, uint32_t width, uint32_t height);
  const std::string& error() const { return error_; }

 protected:
  bool Fail(const std::string& why);
  std::string error_;
};

// A page drawn whole in memory.
class RasterSource : public PageSource {
 public:
  explicit RasterSource(const PageRaster& page) : page_(page) {}
  bool ColourRow(uint32_t y, uint8_t* rgb) override;
  const uint8_t* BlackRow(uint32_t y) const override;
  // The page's own elements: pictures, patches as rectangles, black text
  // as one-bit images, bars as rectangles and strokes as lines.
  bool Record(LayerPainter& colour, LayerPainter& black, uint32_t width, uint32_t height) override;

 private:
  const PageRaster& page_;
};

// A picture scaled to fit the printable area, centred, on white; no black
// layer. Its rows are decoded as the page's rows are asked for, so the
// picture is never whole in memory.
class PictureSource : public PageSource {
 public:
  // The reader is open on the picture.
  PictureSource(pngio::PngReader& reader, uint32_t width, uint32_t height);
  bool ColourRow(uint32_t y, uint8_t* rgb) override;
  const uint8_t* BlackRow(uint32_t) const override { return nullptr; }

 private:
  pngio::PngReader& reader_;
  uint32_t width_;
  uint32_t top_ = 0, rows_ = 0, left_ = 0;  // where the scaled picture lies
  std::vector<uint32_t> column_;              // picture pixel of each scaled column
  std::vector<uint32_t> row_of_;              // picture row of each scaled row
  std::vector<uint8_t> line_;                 // the picture row last read
  int64_t line_y_ = -1;
};

}  // namespace demo
