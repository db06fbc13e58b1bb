// Tone curves and level tables.
#include <algorithm>
#include <cmath>

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"

namespace tablegen {

namespace {

// out = 255 (in / 255) ^ exponent: 0 and 255 stay put, so white stays white
// and solid stays solid; the curve is monotone for any exponent.
Bytes Power(double exponent) {
  Bytes c(dotscrn::kCurveSize);
  for (int v = 0; v < 256; ++v) c[v] = static_cast<uint8_t>(std::lround(255 * std::pow(v / 255.0, exponent)));
  return c;
}

// Probability of a level at least this high, for a pixel of fraction f, when
// the level's ink reaches density d_low at the level below and d_high here.
double Share(double f, double d_low, double d_high) { return std::clamp((f - d_low) / (d_high - d_low), 0.0, 1.0); }

// Level tables of multi-level ordered dither. Each level prints a known
// share of full density (densities[n] for level n + 1); a pixel mixes the
// two levels around its value. Tables go from the top level down; "bias" is
// subtracted where the kernel compares with the table value plus one.
std::vector<Bytes> Levels(const std::vector<double>& densities, int bias) {
  std::vector<Bytes> tables;
  for (size_t top = densities.size(); top-- > 0;) {
    Bytes t(dotscrn::kLevelTableSize);
    const double low = top == 0 ? 0.0 : densities[top - 1];
    for (int v = 0; v < 256; ++v) {
      long x = std::lround(255 * Share(v / 255.0, low, densities[top])) - bias;
      t[v] = static_cast<uint8_t>(std::clamp(x, 0L, 255L));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

}  // namespace

std::map<uint32_t, Bytes> Curves() {
  std::map<uint32_t, Bytes> out;
  // Slider curves act on the input colour: above 1 darkens, below lightens.
  const double kSlider[5] = {0.80, 0.90, 1.00, 1.12, 1.25};  // 600 Lightest ... 604 Darkest
  for (int n = 0; n < 5; ++n) out[dotscrn::kResSliderCurveFirst + n] = Power(kSlider[n]);
  // Black curves act on the amount of black ink: above 1 holds midtones back
  // against the dot gain of the media.
  const double kBlack[12] = {1.00, 1.60, 1.45, 1.40, 1.35, 1.30, 1.25, 1.20, 1.05, 1.02, 1.15, 1.10};
  for (int n = 0; n < 12; ++n) out[dotscrn::kResBlackCurveFirst + n] = Power(kBlack[n]);
  return out;
}

std::map<uint32_t, Bytes> LevelTables() {
  std::map<uint32_t, Bytes> out;
  auto put = [&](uint32_t first, const std::vector<Bytes>& tables) {
    for (size_t n = 0; n < tables.size(); ++n) out[first + static_cast<uint32_t>(n)] = tables[n];
  };
  put(750, Levels({0.45, 0.75, 1.00}, 0));  // black, 4 levels
  put(753, Levels({0.55, 1.00}, 1));        // colour, 3 levels
  put(755, Levels({0.38, 0.70, 1.00}, 0));  // colour, 4 levels
  put(758, Levels({0.50, 1.00}, 1));        // colour, 3 levels at high resolution
  return out;
}

}  // namespace tablegen
