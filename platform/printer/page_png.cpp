#include "platform/printer/page_png.h"

#include <algorithm>
#include <vector>

#include "platform/png/png_writer.h"

namespace printer {

namespace {

using pngio::PngWriter;

// Byte b of row y of a plane, 0 past its end.
uint8_t PlaneByte(const InkPlane& p, int32_t y, size_t b) {
  if (y >= p.height || b >= p.Stride()) return 0;
  return p.bits[static_cast<size_t>(y) * p.Stride() + b];
}

bool Fail(PngWriter& png, std::string* error) {
  if (error != nullptr) *error = png.error();
  return false;
}

}  // namespace

bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path, const PageLook& look,
                  std::string* error) {
  // A page without a dot is still a sheet of paper.
  int32_t width = std::max(look.min_width, 1), height = std::max(look.min_height, 1);
  for (const InkPlane& p : page.planes) {
    width = std::max(width, p.width);
    height = std::max(height, p.height);
  }
  // The colour of a dot by the inks on it: index bit 3 black, 2 cyan, 1
  // magenta, 0 yellow. Cyan takes red, magenta green, yellow blue; black
  // covers all. A page has no other colours, so it is written with a
  // palette of these 16, two dots a byte.
  std::vector<uint8_t> palette(16 * 3);
  for (unsigned inks = 0; inks < 16; ++inks)
    for (unsigned c = 0; c < 3; ++c) palette[inks * 3 + c] = (inks & 8) || (inks & (4 >> c)) ? 0 : 255;

  PngWriter png;
  if (!png.OpenIndexed(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), palette))
    return Fail(png, error);
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> row(stride * 4);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = row.data();
    for (size_t b = 0; b < stride; ++b) {
      const unsigned k = PlaneByte(page.planes[0], y, b), c = PlaneByte(page.planes[1], y, b),
                     m = PlaneByte(page.planes[2], y, b), ye = PlaneByte(page.planes[3], y, b);
      for (int bit = 7; bit > 0; bit -= 2) {
        const unsigned first = ((k >> bit) & 1) << 3 | ((c >> bit) & 1) << 2 | ((m >> bit) & 1) << 1 | ((ye >> bit) & 1);
        const int s2 = bit - 1;
        const unsigned second = ((k >> s2) & 1) << 3 | ((c >> s2) & 1) << 2 | ((m >> s2) & 1) << 1 | ((ye >> s2) & 1);
        *out++ = static_cast<uint8_t>(first << 4 | second);
      }
    }
    if (!png.WriteRow(row.data())) return Fail(png, error);
  }
  return png.Finish() || Fail(png, error);
}

bool WriteInkPng(const InkPlane& plane, const std::filesystem::path& path, std::string* error) {
  const int32_t width = std::max(plane.width, 1), height = std::max(plane.height, 1);
  PngWriter png;
  if (!png.Open(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), PngWriter::Colour::kGrey))
    return Fail(png, error);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) row[static_cast<size_t>(x)] = plane.Dot(x, y) ? 0 : 255;
    if (!png.WriteRow(row.data())) return Fail(png, error);
  }
  return png.Finish() || Fail(png, error);
}

}  // namespace printer
