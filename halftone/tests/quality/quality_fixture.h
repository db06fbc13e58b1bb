#pragma once
// What the quality checks share: the library's tables in this process,
// the configurations measured, pictures made here, and the halftone of a
// picture read back as fields of dots and of ink values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "halftone/tests/ht_fixture.h"
#include "halftone/tests/quality/quality_metrics.h"
#include "halftone/tools/page_halftoner.h"

namespace ht_quality {

// The algorithms, each with the inks it is measured on: two-level dyes at
// 600 dpi, one of them where the algorithm takes a single dye; the plane
// pair needs the colour inks and more than two levels.
struct Algorithm {
  int32_t code;
  const char* name;
  int dyes;  // where one ink is measured
  uint16_t levels;
  size_t measured;  // the dye measured alone
  // How far below Floyd-Steinberg's the visible error may be: an ordered
  // dither's fixed pattern shows much more than diffusion's noise does, and
  // plain error diffusion, which splits its error in two halves only,
  // leaves more low-frequency noise than the four weights of the reference.
  double marginDb;
};
inline constexpr Algorithm kAlgorithms[] = {
    {kHTBayer, "ordered (Bayer)", 1, 2, 0, 8.0},
    {kHTErrorDiffusion, "error diffusion", 1, 2, 0, 4.0},
    {kHTSpringsFED, "dot spacing (Springs)", 1, 2, 0, 2.0},
    {kHTPlaneDependentFED, "plane pair", 4, 4, 1, 1.0},
};

// The algorithm's inks at 600 dpi, fed at 600 dpi: its own number of dyes,
// or four.
inline ht_test::Config Inks(const Algorithm& a, bool four = false) {
  ht_test::Config f =
      a.dyes == 1 && !four ? ht_test::OneDye(600, 600, a.levels) : ht_test::FourDyes(600, 600, 600, 600, a.levels);
  f->inputResX = f->inputResY = 600;
  f->algorithm = a.code;
  return f;
}

// A grey of the given level everywhere.
inline ht_page::Image Grey(int width, int height, uint8_t g) {
  ht_page::Image img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.Set(x, y, g, g, g);
  return img;
}

// Sixteen bands of grey from black (0) to white (255) down the page.
constexpr int kSteps = 16, kStepRows = 16;
inline uint8_t StepGrey(int step) { return uint8_t(step * 17); }
inline ht_page::Image GreySteps(int width) {
  ht_page::Image img(width, kSteps * kStepRows);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < width; ++x)
      img.Set(x, y, StepGrey(y / kStepRows), StepGrey(y / kStepRows), StepGrey(y / kStepRows));
  return img;
}

// A zone plate in grey: rings whose frequency grows from the centre to
// half the pixel rate at the edges; never pure white.
inline ht_page::Image ZonePlate(int side) {
  ht_page::Image img(side, side);
  const double k = M_PI / (2.0 * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x - side / 2.0, dy = y - side / 2.0;
      const auto g = uint8_t(std::lround(127 + 120 * std::cos(k * (dx * dx + dy * dy))));
      img.Set(x, y, g, g, g);
    }
  return img;
}

// What one dye printed and the ink values it was asked for, as fields.
inline Field Dots(const ht_page::Result& r, size_t dye) {
  Field f(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) f.at(x, y) = r.Tone(dye, x, y);
  return f;
}
inline Field InkTone(const ht_page::Result& r, size_t dye) {
  Field f(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) f.at(x, y) = r.inks[dye][size_t(y) * r.width + x] / 255.0;
  return f;
}

class QualityTest : public ht_test::WorldTest {
 protected:
  ht_page::Result Run(const ht_page::Image& img, ht_test::Config f) {
    ht_page::Options o;
    o.keepInks = true;
    return ht_page::Halftone(img, f.c, o);
  }
};

}  // namespace ht_quality
