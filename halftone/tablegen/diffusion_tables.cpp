// Tables of the error-diffusion kernels: the noise thresholds and the
// dot-spacing tables. Anchor values are fixed; the rest follow smooth rules.
#include <algorithm>
#include <array>
#include <cmath>

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"

namespace tablegen {

namespace {

using Table = std::array<int, 256>;

// Thresholds 5 to 68 around a mean of 35: the first sixteen are fixed, the
// rest are stratified samples of a slightly low-weighted spread, shuffled
// with a fixed seed so that no run of rows repeats a pattern.
Table Noise() {
  static constexpr int kFixed[16] = {48, 41, 22, 55, 43, 18, 40, 66, 27, 12, 32, 53, 20, 51, 32, 42};
  Table t{};
  std::copy(std::begin(kFixed), std::end(kFixed), t.begin());
  constexpr int kRest = 256 - 16;
  std::array<int, kRest> rest{};
  for (int i = 0; i < kRest; ++i) {
    double u = (i + 0.5) / kRest;
    rest[i] = 5 + static_cast<int>(std::lround(63 * std::pow(u, 1.1)));
  }
  Rng rng(0x401535EEull);
  for (int i = kRest - 1; i > 0; --i) std::swap(rest[i], rest[rng.Below(static_cast<uint32_t>(i + 1))]);
  std::copy(rest.begin(), rest.end(), t.begin() + 16);
  return t;
}

// G: 16 up to v = 3, then a convex rise through 17 at v = 4 to 160 at
// v = 51, then 160.
Table G() {
  Table t{};
  const double p = std::log(144.0) / std::log(48.0);  // makes G[4] = 17
  for (int v = 0; v < 256; ++v) {
    if (v <= 3)
      t[v] = 16;
    else if (v >= 51)
      t[v] = 160;
    else
      t[v] = 16 + static_cast<int>(std::lround(144 * std::pow((v - 3) / 48.0, p)));
  }
  return t;
}

// Linear interpolation through (value, y) anchors.
int Through(const std::vector<std::pair<int, int>>& anchors, int v) {
  for (size_t i = 1; i < anchors.size(); ++i) {
    auto [x0, y0] = anchors[i - 1];
    auto [x1, y1] = anchors[i];
    if (v <= x1) return y0 + static_cast<int>(std::lround(double(y1 - y0) * (v - x0) / (x1 - x0)));
  }
  return anchors.back().second;
}

// S: high byte the gain, low byte the target distance (8 units a pixel).
// The natural spacing of dots at level v is sqrt(255 / v) pixels, which
// the anchors follow; they are kept exactly.
Table S() {
  static const std::vector<std::pair<int, int>> kGain = {{0, 28}, {8, 28}, {16, 26}, {32, 17},
                                                         {48, 2}, {64, 1}, {96, 0},  {255, 0}};
  static const std::vector<std::pair<int, int>> kTarget = {{0, 128}, {2, 91},  {8, 45},  {16, 32}, {32, 23},
                                                           {48, 18}, {64, 16}, {96, 13}, {255, 8}};
  Table t{};
  for (int v = 0; v < 256; ++v) {
    int target = v == 0 ? 128 : std::min(128, static_cast<int>(std::lround(8 * std::sqrt(255.0 / v))));
    for (auto [x, y] : kTarget)
      if (x == v) target = y;
    t[v] = Through(kGain, v) << 8 | target;
  }
  // Keep the target falling where an anchor sits above the rule.
  for (int v = 1; v < 256; ++v)
    if ((t[v] & 0xFF) > (t[v - 1] & 0xFF)) t[v] = (t[v] & 0xFF00) | (t[v - 1] & 0xFF);
  return t;
}

// Dot-spacing tables of the matrix-guided variant. A: 0 for the lowest
// levels, 201 at v = 3 falling to 38 in the middle and rising to 218, 336,
// 600 at the top. B: 38, 36, 34 ... to 0 and back up to 38. C: 16 / sqrt(v)
// down to 0.
Table A() {
  Table t{};
  for (int v = 0; v < 256; ++v) {
    if (v < 3)
      t[v] = 0;
    else if (v == 3)
      t[v] = 201;
    else if (v == 4)
      t[v] = 186;
    else if (v <= 128)
      t[v] = 38 + static_cast<int>(std::lround(135 * std::pow((128 - v) / 123.0, 2)));
    else if (v <= 253)
      t[v] = 38 + static_cast<int>(std::lround(180 * std::pow((v - 128) / 125.0, 2)));
    else
      t[v] = v == 254 ? 336 : 600;
  }
  return t;
}

Table B() {
  Table t{};
  for (int v = 0; v < 256; ++v) t[v] = std::max(0, 38 - 2 * std::min(v, 255 - v));
  return t;
}

Table C() {
  Table t{};
  for (int v = 0; v < 256; ++v) t[v] = v == 0 || v > 128 ? 0 : static_cast<int>(16 / std::sqrt(double(v)));
  return t;
}

Bytes Pack(const Table& a, const Table& b, const Table& c) {
  Bytes out(dotscrn::kDiffusionTablesSize);
  for (int v = 0; v < 256; ++v) {
    Put16(out, 2 * v, a[v]);
    Put16(out, 512 + 2 * v, b[v]);
    Put16(out, 1024 + 2 * v, c[v]);
  }
  return out;
}

}  // namespace

Bytes FedTables() { return Pack(Noise(), G(), S()); }

// Same layout as the error-diffusion tables: the noise, then A, then B in
// the high byte and C in the low byte (a gain and a distance, as in S).
Bytes SpringsTables() {
  Table a = A(), b = B(), c = C(), bc{};
  for (int v = 0; v < 256; ++v) bc[v] = b[v] << 8 | c[v];
  return Pack(Noise(), a, bc);
}

}  // namespace tablegen
