#include "demo/page_source.h"

#include <algorithm>
#include <cstring>

namespace demo {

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

PictureSource::PictureSource(pngio::PngReader& reader, uint32_t width, uint32_t height)
    : reader_(reader), width_(width) {
  const uint32_t w = reader.width(), h = reader.height();
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  const uint32_t ow = std::clamp<uint32_t>(static_cast<uint32_t>(w * scale), 1, width);
  rows_ = std::clamp<uint32_t>(static_cast<uint32_t>(h * scale), 1, height);
  left_ = (width - ow) / 2;
  top_ = (height - rows_) / 2;
  column_.resize(ow);
  for (uint32_t x = 0; x < ow; ++x) column_[x] = std::min<uint32_t>(w - 1, static_cast<uint32_t>(x / scale));
  row_of_.resize(rows_);
  for (uint32_t y = 0; y < rows_; ++y) row_of_[y] = std::min<uint32_t>(h - 1, static_cast<uint32_t>(y / scale));
  line_.resize(reader.row_bytes());
}

bool PictureSource::ColourRow(uint32_t y, uint8_t* rgb) {
  std::memset(rgb, 255, size_t{width_} * 3);
  if (y < top_ || y - top_ >= rows_) return true;
  const uint32_t want = row_of_[y - top_];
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
