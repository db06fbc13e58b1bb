#include "platform/printer/page_png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/png/png_writer.h"

namespace printer {

namespace {

using pngio::PngWriter;

// Row y of a plane into `out` (the picture's row bytes), 0 past its end.
void PlaneRow(const InkPlane& p, int32_t y, std::vector<uint8_t>& out) { p.CopyRow(y, out.data(), out.size()); }

// Each dot of a byte as a byte of its own, 0 or 1, the leftmost dot first
// in memory.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned j = 0; j < 8; ++j)
      if ((v >> (7 - j)) & 1) t[v] |= uint64_t{1} << (8 * j);
  return t;
}();

bool Fail(PngWriter& png, std::string* error) {
  if (error != nullptr) *error = png.error();
  return false;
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
    for (const InkPlane& p : page.more_drops[ink]) more = more || !p.rows.empty();
  }
  // A page has no colours but these mixes: 16 when no dot took a second
  // drop (4 bits a dot), else 256 (a byte a dot).
  PngWriter png;
  if (!png.OpenIndexed(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       Palette(look.drops, more ? 4 : 2)))
    return Fail(png, error);
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> row(stride * (more ? 8 : 4));
  // The row's bytes of every plane: one drop (0-3), two (4-7), three (8-11).
  std::array<std::vector<uint8_t>, 12> in;
  for (auto& r : in) r.resize(stride);
  for (int32_t y = 0; y < height; ++y) {
    for (size_t ink = 0; ink < 4; ++ink) {
      PlaneRow(page.planes[ink], y, in[ink]);
      if (more) PlaneRow(page.more_drops[ink][0], y, in[4 + ink]), PlaneRow(page.more_drops[ink][1], y, in[8 + ink]);
    }
    uint8_t* out = row.data();
    for (size_t b = 0; b < stride; ++b) {
      const auto dots = [&](size_t plane) { return kSpread[in[plane][b]]; };
      if (more) {
        // Per dot, each ink's drop count in two bits, black highest: the
        // counts of the eight dots add up in their own bytes.
        uint64_t index = 0;
        for (size_t ink = 0; ink < 4; ++ink) index = index << 2 | (dots(ink) + dots(4 + ink) + dots(8 + ink));
        std::memcpy(out, &index, 8);
        out += 8;
        continue;
      }
      // One bit an ink, black highest; two dots a byte, the first in the
      // high half.
      const uint64_t d = dots(0) << 3 | dots(1) << 2 | dots(2) << 1 | dots(3);
      const uint64_t pairs = d << 4 | d >> 8;
      for (int k = 0; k < 4; ++k) *out++ = static_cast<uint8_t>(pairs >> (16 * k));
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
