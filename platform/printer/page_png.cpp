#include "platform/printer/page_png.h"

#include <algorithm>
#include <array>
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

// The palette index of the dot at `bit` of a byte column: per ink (black
// highest) two bits of its drop count, which is its bits in the bytes of
// the planes of one (bytes 0-3), two (4-7) and three drops (8-11).
uint8_t DropIndex(const std::array<unsigned, 12>& bytes, int bit) {
  unsigned index = 0;
  for (size_t ink = 0; ink < 4; ++ink) {
    const unsigned n = ((bytes[ink] >> bit) & 1) + ((bytes[4 + ink] >> bit) & 1) + ((bytes[8 + ink] >> bit) & 1);
    index = index << 2 | n;
  }
  return static_cast<uint8_t>(index);
}

// The colour of every mix of drop counts, red, green and blue: the paper
// keeps what no ink on it takes. Cyan takes red, magenta green, yellow
// blue; black takes all three. `levels` counts per ink (2: none or one).
std::vector<uint8_t> Palette(const DropModel& model, unsigned levels) {
  std::vector<uint8_t> palette;
  const unsigned colours = levels * levels * levels * levels;
  for (unsigned index = 0; index < colours; ++index) {
    double kept[3] = {1, 1, 1};
    for (unsigned ink = 0; ink < 4; ++ink) {
      unsigned n = index;
      for (unsigned i = ink; i < 3; ++i) n /= levels;
      n %= levels;
      if (n == 0) continue;
      const double take = 1 - model.inks[ink][n - 1].Ink();
      if (ink == 0)
        for (double& k : kept) k *= take;
      else
        kept[ink - 1] *= take;
    }
    for (double k : kept) palette.push_back(static_cast<uint8_t>(k * 255 + 0.5));
  }
  return palette;
}

}  // namespace

bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path, const PageLook& look,
                  std::string* error) {
  // A page without a dot is still a sheet of paper.
  int32_t width = std::max(look.min_width, 1), height = std::max(look.min_height, 1);
  bool more = false;
  for (size_t ink = 0; ink < 4; ++ink) {
    width = std::max(width, page.planes[ink].width);
    height = std::max(height, page.planes[ink].height);
    for (const InkPlane& p : page.more_drops[ink]) more = more || !p.bits.empty();
  }
  // A page has no colours but these mixes: 16 when no dot took a second
  // drop (4 bits a dot), else 256 (a byte a dot).
  PngWriter png;
  if (!png.OpenIndexed(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       Palette(look.drops, more ? 4 : 2)))
    return Fail(png, error);
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> row(stride * (more ? 8 : 4));
  std::array<unsigned, 12> bytes{};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = row.data();
    for (size_t b = 0; b < stride; ++b) {
      for (size_t ink = 0; ink < 4; ++ink) {
        bytes[ink] = PlaneByte(page.planes[ink], y, b);
        bytes[4 + ink] = PlaneByte(page.more_drops[ink][0], y, b);
        bytes[8 + ink] = PlaneByte(page.more_drops[ink][1], y, b);
      }
      if (more) {
        for (int bit = 7; bit >= 0; --bit) *out++ = DropIndex(bytes, bit);
        continue;
      }
      // One bit an ink, two dots a byte, the first in the high half.
      for (int bit = 7; bit > 0; bit -= 2) {
        const unsigned first = ((bytes[0] >> bit) & 1) << 3 | ((bytes[1] >> bit) & 1) << 2 |
                               ((bytes[2] >> bit) & 1) << 1 | ((bytes[3] >> bit) & 1);
        const int s2 = bit - 1;
        const unsigned second = ((bytes[0] >> s2) & 1) << 3 | ((bytes[1] >> s2) & 1) << 2 |
                                ((bytes[2] >> s2) & 1) << 1 | ((bytes[3] >> s2) & 1);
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
