#include "demo/test_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/win/file_util.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 5 x 7 font: one byte per row, the low five bits from left (bit 4) to
// right (bit 0).
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
};

const Glyph* GlyphOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Black text at (x, y) in black-layer pixels, each font dot scale x scale;
// the x after the text.
uint32_t DrawText(PageRaster& page, uint32_t x, uint32_t y, const std::string& text, uint32_t scale) {
  page.elements.push_back({PageElement::kBlackText, x, y, x + 6 * scale * static_cast<uint32_t>(text.size()),
                           y + 7 * scale});
  for (char c : text) {
    if (const Glyph* g = GlyphOf(c))
      for (uint32_t r = 0; r < 7; ++r)
        for (uint32_t col = 0; col < 5; ++col)
          if (g->rows[r] & (0x10 >> col))
            for (uint32_t dy = 0; dy < scale; ++dy)
              for (uint32_t dx = 0; dx < scale; ++dx) page.SetBlack(x + col * scale + dx, y + r * scale + dy);
    x += 6 * scale;
  }
  return x;
}

void BlackRect(PageRaster& page, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  page.elements.push_back({PageElement::kBlackRect, x0, y0, x1, y1});
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) page.SetBlack(x, y);
}

void BlackLine(PageRaster& page, double x0, double y0, double x1, double y1, double thickness) {
  page.elements.push_back({PageElement::kBlackLine, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                           static_cast<uint32_t>(x1), static_cast<uint32_t>(y1)});
  const double length = std::hypot(x1 - x0, y1 - y0);
  const int steps = static_cast<int>(length * 2) + 1;
  const int half = static_cast<int>(thickness / 2);
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const int cx = static_cast<int>(x0 + (x1 - x0) * t), cy = static_cast<int>(y0 + (y1 - y0) * t);
    for (int dy = -half; dy <= half; ++dy)
      for (int dx = -half; dx <= half; ++dx)
        if (cx + dx >= 0 && cy + dy >= 0) page.SetBlack(static_cast<uint32_t>(cx + dx), static_cast<uint32_t>(cy + dy));
  }
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5 >= 256 ? 255 : std::clamp(v, 0.0, 255.0) + 0.5); }

// Parts that do not fit a short page are cut off at its edge.
void Put(PageRaster& page, uint32_t x, uint32_t y, double r, double g, double b) {
  if (x >= page.width || y >= page.height) return;
  uint8_t* p = page.Pixel(x, y);
  p[0] = Clamp(r), p[1] = Clamp(g), p[2] = Clamp(b);
}

// A fixed pseudo-random value in [0, 1) for a lattice point.
double Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

// Where a co-ordinate falls on a lattice of `cell` pixels: the lattice
// point before it and the smoothed step from there.
struct Lattice {
  int i;
  double s;
};
Lattice LatticeOf(double v, double cell) {
  v /= cell;
  const int i = static_cast<int>(std::floor(v));
  const double f = v - i;
  return {i, f * f * (3 - 2 * f)};
}

// Smooth value noise between the lattice points around (x, y).
double Noise(Lattice x, Lattice y) {
  const double a = Hash(x.i, y.i), b = Hash(x.i + 1, y.i), c = Hash(x.i, y.i + 1), d = Hash(x.i + 1, y.i + 1);
  return (a + (b - a) * x.s) + ((c + (d - c) * x.s) - (a + (b - a) * x.s)) * y.s;
}

// Smooth value noise, about one feature per `cell` pixels.
double Noise(double x, double y, double cell) { return Noise(LatticeOf(x, cell), LatticeOf(y, cell)); }

// A landscape at sunset: sky, sun, hills, a lake with the reflection. The
// ridges depend on the column only and the sky's gradient on the mirrored
// row only, so they are worked out once per column and per row.
void Landscape(PageRaster& page, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, bool paint) {
  page.elements.push_back({PageElement::kPicture, x0, y0, x0 + w, y0 + h});
  if (!paint) return;
  const double horizon = h * 0.62;
  const double sun_x = w * 0.68, sun_y = h * 0.42, sun_r = h * 0.09;
  std::vector<double> ridge_far(w), ridge_near(w);
  // The noise lattices' columns, the same for every row.
  const double cloud_cell = w / 8.0, lake_cell = w / 10.0;
  std::vector<Lattice> near_fine(w), near_coarse(w), far(w), cloud(w), lake(w);
  for (uint32_t x = 0; x < w; ++x) {
    near_fine[x] = LatticeOf(x, 3), near_coarse[x] = LatticeOf(x, 9), far[x] = LatticeOf(x, 30);
    cloud[x] = LatticeOf(x, cloud_cell), lake[x] = LatticeOf(x, lake_cell);
  }
  for (uint32_t x = 0; x < w; ++x) {
    ridge_far[x] = horizon - h * (0.18 + 0.10 * std::sin(x * 2 * kPi / w * 1.3 + 0.7) + 0.05 * Noise(x, 0, w / 12.0));
    ridge_near[x] = horizon - h * (0.08 + 0.05 * std::sin(x * 2 * kPi / w * 2.7 + 2.0) + 0.04 * Noise(x, 7, w / 20.0));
  }
  for (uint32_t y = 0; y < h; ++y) {
    const double fy = y < horizon ? y : 2 * horizon - y;  // mirrored in the lake
    const double t = std::clamp(fy / horizon, 0.0, 1.0);
    const double sky_r = 40 + 215 * std::pow(t, 1.6), sky_g = 60 + 110 * std::pow(t, 2.2), sky_b = 140 - 80 * t;
    const Lattice row_fine = LatticeOf(fy, 3), row_coarse = LatticeOf(fy, 9), row_far = LatticeOf(fy, 30);
    const Lattice row_cloud = LatticeOf(fy * 3, cloud_cell), row_lake = LatticeOf(y, lake_cell);
    for (uint32_t x = 0; x < w; ++x) {
      double r, g, b;
      if (fy >= ridge_near[x]) {
        // The near hills: green, lit from the sun's side, with texture.
        const double light = 0.55 + 0.45 * (static_cast<double>(x) / w);
        const double tex = 0.75 + 0.25 * Noise(near_coarse[x], row_coarse) + 0.1 * Noise(near_fine[x], row_fine);
        r = 60 * light * tex, g = 140 * light * tex, b = 40 * light * tex;
      } else if (fy >= ridge_far[x]) {
        // The far hills, blue-green in the haze.
        const double shade = 0.7 + 0.3 * Noise(far[x], row_far);
        r = 70 * shade, g = 110 * shade, b = 120 * shade;
      } else {
        // Sky: deep blue at the top to orange at the horizon, the sun's glow.
        r = sky_r, g = sky_g, b = sky_b;
        const double d = std::hypot(x - sun_x, fy - sun_y);
        if (d < sun_r) {
          r = 255, g = 235 - 40 * d / sun_r, b = 120;
        } else {
          const double glow = std::exp(-(d - sun_r) / (h * 0.12));
          r += (255 - r) * glow, g += (200 - g) * glow * 0.8, b += (120 - b) * glow * 0.3;
        }
        const double cloud_here = Noise(cloud[x], row_cloud);
        if (fy < horizon * 0.55 && cloud_here > 0.62) {
          const double c = (cloud_here - 0.62) / 0.38;
          r += (250 - r) * c * 0.7, g += (170 - g) * c * 0.7, b += (190 - b) * c * 0.7;
        }
      }
      if (y >= horizon) {
        // The lake: the mirrored scene, darker and blued, with ripples.
        const double ripple = 0.92 + 0.08 * std::sin((y - horizon) * 120.0 / h + 5 * Noise(lake[x], row_lake));
        r = r * 0.65 * ripple, g = g * 0.7 * ripple, b = b * 0.8 * ripple + 30;
      }
      Put(page, x0 + x, y0 + y, r, g, b);
    }
  }
}

// Hue across, white at the top through full colour to black at the bottom.
void Spectrum(PageRaster& page, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, bool paint) {
  page.elements.push_back({PageElement::kPicture, x0, y0, x0 + w, y0 + h});
  if (!paint) return;
  for (uint32_t y = 0; y < h; ++y) {
    const double v = static_cast<double>(y) / (h - 1);
    for (uint32_t x = 0; x < w; ++x) {
      const double hue = 6.0 * x / w;
      const int k = static_cast<int>(hue) % 6;
      const double f = hue - std::floor(hue);
      double r = 0, g = 0, b = 0;
      switch (k) {
        case 0: r = 1, g = f; break;
        case 1: r = 1 - f, g = 1; break;
        case 2: g = 1, b = f; break;
        case 3: g = 1 - f, b = 1; break;
        case 4: r = f, b = 1; break;
        default: r = 1, b = 1 - f; break;
      }
      auto tone = [v](double c) { return v < 0.5 ? 1 - (1 - c) * (v * 2) : c * (2 - v * 2); };
      Put(page, x0 + x, y0 + y, 255 * tone(r), 255 * tone(g), 255 * tone(b));
    }
  }
}

void Patch(PageRaster& page, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, int r, int g, int b, bool paint) {
  page.elements.push_back({PageElement::kPatch, x0, y0, x0 + w, y0 + h, static_cast<uint8_t>(r),
                           static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  if (!paint) return;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) Put(page, x0 + x, y0 + y, r, g, b);
}

// The colour layer as a page of the same size left it; false when there is
// none or it is not whole.
bool ReadPictures(const fs::path& file, PageRaster& page) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == page.rgb.size();
  for (size_t done = 0; whole && done < page.rgb.size();) {
    const ssize_t n = ::read(fd, page.rgb.data() + done, page.rgb.size() - done);
    if (n <= 0) whole = n < 0 && errno == EINTR;
    else done += size_t(n);
  }
  ::close(fd);
  return whole;
}

}  // namespace

void PageRaster::Resize(uint32_t w, uint32_t h, bool white) {
  width = w, height = h;
  rgb.Reset(size_t{w} * h * 3);
  if (white) std::fill_n(rgb.data(), rgb.size(), uint8_t{255});
  black.reset(static_cast<uint8_t*>(std::calloc(size_t{w} * 2 * h * 2, 1)));
  if (!black) throw std::bad_alloc();
}

PageRaster MakeTestPage(uint32_t width, uint32_t height, const std::string& caption, const fs::path& pictures) {
  PageRaster page;
  page.Resize(width, height, false);
  const fs::path kept = pictures.empty() ? fs::path()
                                          : pictures / ("test-page-" + std::to_string(width) + "x" +
                                                        std::to_string(height) + ".rgb");
  // The colour layer, when a page of this size left it: only the elements
  // and the black layer are made then.
  const bool paint = kept.empty() || !ReadPictures(kept, page);
  if (paint) std::fill_n(page.rgb.data(), page.rgb.size(), uint8_t{255});
  const uint32_t m = width / 40;  // gutter
  uint32_t y = m;

  // Title in black, at 600 dpi.
  const uint32_t title_scale = std::max<uint32_t>(4, width / 160);
  DrawText(page, 2 * m, 2 * y, "BREVANT TEST PAGE", title_scale);
  const uint32_t caption_top = 2 * y + 9 * title_scale, caption_em = 9 * std::max<uint32_t>(2, title_scale / 2);
  page.caption = caption;
  page.elements.push_back({PageElement::kCaption, 2 * m, caption_top, 2 * width - 2 * m, caption_top + caption_em});
  y += (9 * title_scale + 9 * title_scale / 2) / 2 + m;

  const uint32_t inner = width - 2 * m;
  const uint32_t photo_h = std::min(height * 37 / 100, inner * 9 / 16);
  Landscape(page, m, y, inner, photo_h, paint);
  y += photo_h + m;

  // Colour patches: the inks, their pairs, composite black, skin tones.
  static constexpr int kPatches[][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0},  {255, 0, 0},
                                        {0, 170, 0},   {0, 0, 220},   {30, 30, 30},   {241, 194, 167},
                                        {198, 134, 66}, {141, 85, 36}, {120, 170, 220}, {250, 150, 40}};
  const uint32_t n = sizeof kPatches / sizeof kPatches[0];
  const uint32_t pw = inner / n, ph = std::max<uint32_t>(height / 24, 20);
  for (uint32_t i = 0; i < n; ++i) Patch(page, m + i * pw, y, pw - 4, ph, kPatches[i][0], kPatches[i][1], kPatches[i][2], paint);
  y += ph + m;

  const uint32_t spectrum_h = height / 10;
  Spectrum(page, m, y, inner, spectrum_h, paint);
  y += spectrum_h + m;

  // Grey: a continuous ramp and a 16-step wedge.
  const uint32_t ramp_h = std::max<uint32_t>(height / 30, 12);
  page.elements.push_back({PageElement::kPicture, m, y, m + inner, y + ramp_h});
  for (uint32_t yy = 0; yy < ramp_h && paint; ++yy)
    for (uint32_t x = 0; x < inner; ++x) {
      const double v = 255.0 * (1 - static_cast<double>(x) / (inner - 1));
      Put(page, m + x, y + yy, v, v, v);
    }
  y += ramp_h + m / 2;
  for (uint32_t step = 0; step < 16; ++step) {
    const int v = 255 - static_cast<int>(step * 17);
    Patch(page, m + step * (inner / 16), y, inner / 16, ramp_h, v, v, v, paint);
  }
  y += ramp_h + m;
  // Left for the next page of this size; a page that cannot be left is no
  // worse for it.
  if (paint && !kept.empty())
    win::WriteFileAtomic(kept, std::string_view(reinterpret_cast<const char*>(page.rgb.data()), page.rgb.size()));

  // Black strokes: lines of text, fine lines of 1, 2, 4 and 8 dots, a star.
  const uint32_t bx = 2 * m;
  uint32_t by = 2 * y;
  static const char* const kLines[] = {
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789",
      "BLACK IS PRINTED AT 600 DPI, COLOUR AT 300 DPI, HALFTONED BY DOTSCRN.",
      "PAGES ARE CUT INTO SWEEPS AND SENT AS FRAMED SCP COMMAND PACKETS.",
  };
  const uint32_t text_scale = std::max<uint32_t>(2, width / 400);
  for (const char* line : kLines) {
    DrawText(page, bx, by, line, text_scale);
    by += 10 * text_scale;
  }
  by += 4 * text_scale;
  const uint32_t star_r = std::min<uint32_t>(2 * height - by - 4 * m, 2 * inner / 6) / 2;
  for (uint32_t t : {1u, 2u, 4u, 8u}) {
    BlackRect(page, bx, by, bx + 2 * inner / 2, by + t);
    by += t + 4 * text_scale;
  }
  if (star_r > 20 && by + 2 * star_r < 2 * height) {
    const double cx = bx + 2.0 * inner * 3 / 4, cy = by + star_r;
    for (int i = 0; i < 36; ++i) {
      const double a = i * kPi / 18;
      BlackLine(page, cx, cy, cx + star_r * std::cos(a), cy + star_r * std::sin(a), 2);
    }
    // Boxes of shrinking size beside it.
    for (uint32_t s = star_r; s > 8; s = s * 3 / 4) {
      const uint32_t x0 = bx + star_r - s / 2, y0 = by + star_r - s / 2;
      BlackRect(page, x0, y0, x0 + s, y0 + 2);
      BlackRect(page, x0, y0 + s - 2, x0 + s, y0 + s);
      BlackRect(page, x0, y0, x0 + 2, y0 + s);
      BlackRect(page, x0 + s - 2, y0, x0 + s, y0 + s);
    }
  }
  return page;
}

}  // namespace demo
