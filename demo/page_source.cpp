/*
 * Turns a page into drawing calls on a colour layer and a black layer of twice its resolution. The
 * base Record pulls rows through ColourRow and BlackRow into strip buffers and draws each strip as
 * a picture. A source holding the whole page overrides Record and draws element by element
 * instead. A source that decodes a picture keeps the base Record and leans on its top-down order,
 * since its reader only moves forward. Failures end in error_, and Record stops at the first one.
 */
#include "demo/page_source.h"

#include <algorithm>
#include <cstring>

#include "demo/layer_painter.h"

namespace demo {

namespace {

// Colour rows per strip, with twice as many black rows beside them. A height of 150 gives strips
// of 64, 64 and 22 rows.
constexpr uint32_t kStripRows = 64;

bool White(const uint8_t* p, size_t n, uint8_t white) {
  return std::all_of(p, p + n, [white](uint8_t v) { return v == white; });
}

uint32_t ColourRef(uint8_t r, uint8_t g, uint8_t b) { return r | uint32_t{g} << 8 | uint32_t{b} << 16; }

}  // namespace

bool PageSource::Record(LayerPainter& colour, LayerPainter& black, uint32_t width, uint32_t height) {
  const size_t row = size_t{width} * 3, black_row = size_t{width} * 2;
  std::vector<uint8_t> strip(row * kStripRows), ink(black_row * 2 * kStripRows);
  for (uint32_t top = 0; top < height; top += kStripRows) {
    const uint32_t rows = std::min(kStripRows, height - top);
    bool any_colour = false, any_black = false;
    for (uint32_t r = 0; r < rows; ++r) {
      if (!ColourRow(top + r, &strip[r * row])) return false;
      any_colour |= !White(&strip[r * row], row, 255);
      for (uint32_t k = 0; k < 2; ++k) {
        const uint8_t* b = BlackRow(2 * (top + r) + k);
        uint8_t* to = &ink[(2 * r + k) * black_row];
        // The ink buffer is reused, so a missing row must be cleared or ink of the previous strip
        // would show through.
        if (b) std::memcpy(to, b, black_row);
        else std::memset(to, 0, black_row);
        // Paper is 0 on the black layer, unlike 255 on the colour layer.
        any_black |= b && !White(to, black_row, 0);
      }
    }
    // One inked pixel sends the whole strip; only an entirely blank one is left out.
    if (any_colour && !colour.Rgb(strip.data(), row, 0, top, width, rows)) return Fail(colour.error());
    if (any_black && !black.Mono(ink.data(), black_row, 0, 2 * top, 2 * width, 2 * rows))
      return Fail(black.error());
  }
  return true;
}

bool PageSource::Fail(const std::string& why) {
  error_ = why;
  return false;
}

// Elements are drawn in list order. Boxes are clipped to the smaller of the raster and the
// requested area, which keeps the pixel reads below inside the raster.
bool RasterSource::Record(LayerPainter& colour, LayerPainter& black, uint32_t width, uint32_t height) {
  const PageRaster& p = page_;
  const uint32_t w = std::min(width, p.width), h = std::min(height, p.height);
  for (const PageElement& e : p.elements) {
    const bool on_colour = e.kind == PageElement::kPicture || e.kind == PageElement::kPatch;
    const uint32_t right = on_colour ? w : 2 * w, bottom = on_colour ? h : 2 * h;
    const uint32_t x0 = std::min(e.x0, right), y0 = std::min(e.y0, bottom);
    const uint32_t x1 = std::min(e.x1, right), y1 = std::min(e.y1, bottom);
    // A level or upright line has no height or width and a caption uses only its origin and
    // height, so neither may be dropped as an empty box.
    if (e.kind != PageElement::kBlackLine && e.kind != PageElement::kCaption && (x1 <= x0 || y1 <= y0)) continue;
    bool ok = true;
    switch (e.kind) {
      case PageElement::kPicture:
        // The stride stays the raster's full row even when the box is narrower.
        ok = colour.Rgb(&p.rgb[(size_t{y0} * p.width + x0) * 3], size_t{p.width} * 3, x0, y0, x1 - x0, y1 - y0);
        break;
      case PageElement::kPatch: {
        // Pure black comes out of the colour layer's pictures as 1, 1, 1;
        // patches are lifted alike, so the layer holds no 0, 0, 0.
        const uint32_t c = ColourRef(e.r, e.g, e.b);
        ok = colour.Rect(x0, y0, x1, y1, c == 0 ? 0x010101 : c);
        break;
      }
        break;
      case PageElement::kBlackText:
        ok = black.Mono(&p.black[size_t{y0} * 2 * p.width + x0], size_t{2} * p.width, x0, y0, x1 - x0, y1 - y0);
        break;
      case PageElement::kBlackRect:
        ok = black.Rect(x0, y0, x1, y1, 0);
        break;
      case PageElement::kCaption:
        // The em comes from the unclipped box, so clipping never shrinks the text.
        ok = black.Text(p.caption, x0, y0, e.y1 - e.y0);
        break;
      case PageElement::kBlackLine:
        // Endpoints go in unclipped, because moving one to the edge would change the line's slope.
        ok = black.Polyline({{static_cast<int16_t>(e.x0), static_cast<int16_t>(e.y0)},
                             {static_cast<int16_t>(e.x1), static_cast<int16_t>(e.y1)}},
                            0);
        break;
    }
    if (!ok) return Fail(on_colour ? colour.error() : black.error());
  }
  return true;
}

bool RasterSource::ColourRow(uint32_t y, uint8_t* rgb) {
  const size_t bytes = size_t{page_.width} * 3;
  if (y < page_.height)
    std::memcpy(rgb, &page_.rgb[y * bytes], bytes);
  else
    std::memset(rgb, 255, bytes);
  return true;
}

const uint8_t* RasterSource::BlackRow(uint32_t y) const {
  return y < 2 * page_.height ? &page_.black[size_t{y} * 2 * page_.width] : nullptr;
}

// The smaller ratio wins, so both sides fit. A picture of 800 x 400 on an area of 400 x 400 gets
// scale 0.5, 400 columns and 200 rows, with top_ at 100.
PictureSource::PictureSource(pngio::PngReader& reader, uint32_t width, uint32_t height)
    : reader_(reader), width_(width) {
  const uint32_t w = reader.width(), h = reader.height();
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  const uint32_t ow = std::clamp<uint32_t>(static_cast<uint32_t>(w * scale), 1, width);
  rows_ = std::clamp<uint32_t>(static_cast<uint32_t>(h * scale), 1, height);
  left_ = (width - ow) / 2;
  top_ = (height - rows_) / 2;
  column_.resize(ow);
  // Nearest pixel at or before the exact position: at scale 0.5, column 3 takes pixel 6. The cap
  // stops rounding from reaching past the last pixel.
  for (uint32_t x = 0; x < ow; ++x) column_[x] = std::min<uint32_t>(w - 1, static_cast<uint32_t>(x / scale));
  row_of_.resize(rows_);
  for (uint32_t y = 0; y < rows_; ++y) row_of_[y] = std::min<uint32_t>(h - 1, static_cast<uint32_t>(y / scale));
  line_.resize(reader.row_bytes());
}

bool PictureSource::ColourRow(uint32_t y, uint8_t* rgb) {
  std::memset(rgb, 255, size_t{width_} * 3);
  if (y < top_ || y - top_ >= rows_) return true;
  const uint32_t want = row_of_[y - top_];
  // Shrinking reads and drops the rows between; enlarging finds the wanted row already in line_.
  // The signed compare lets the initial -1 count as before row 0.
  while (line_y_ < static_cast<int64_t>(want)) {
    if (!reader_.ReadRow(line_.data())) {
      error_ = reader_.error();
      return false;
    }
    ++line_y_;
  }
  uint8_t* out = rgb + size_t{left_} * 3;
  for (uint32_t x : column_) {
    std::memcpy(out, &line_[size_t{x} * 3], 3);
    out += 3;
  }
  return true;
}

}  // namespace demo
