// Colour maps: RGB to black, cyan, magenta and yellow ink on a 17-node
// lattice, from one model tuned per media and quality.
//
// The model: the complement of each component is its ink; a little magenta
// is taken out of blues (cyan and magenta together print violet); a power
// tone curve compensates the dot gain of the media; grey beyond a starting
// level is printed with black, and the three colour inks give way to it
// (under-colour removal) so that the total ink stays within what the media
// takes (from 2.25 full inks for plain paper in draft to 3.25 for
// transparencies). The removal grows more slowly than the grey it follows,
// which keeps every ink growing along its own primary; white gives no ink
// and greys give equal cyan, magenta and yellow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"

namespace tablegen {

using namespace dotscrn;

namespace {

struct InkModel {
  double gamma;    // tone response: ink = complement ^ gamma
  double density;  // amount of colour ink (draft prints lighter)
  double k_start;  // grey level where black begins
  double k_gamma;  // how fast black grows beyond it
  double k_max;    // 0: the media takes no black
  double ucr;      // colour ink removed per unit of grey beyond k_start (< 1)
  double limit;    // most ink the media takes, in full inks (checked, not forced)
};

struct Ink {
  double k, c, m, y;
};

Ink Separate(const InkModel& mo, int red, int green, int blue) {
  double c = 1 - red / 255.0, m = 1 - green / 255.0, y = 1 - blue / 255.0;
  m -= 0.2 * std::max(0.0, std::min(c, m) - y);
  auto tone = [&](double x) { return std::pow(std::max(0.0, x), mo.gamma); };
  c = tone(c), m = tone(m), y = tone(y);
  const double grey = std::min({c, m, y});
  const double beyond = std::max(0.0, grey - mo.k_start);
  const double k = mo.k_max * std::pow(beyond / (1 - mo.k_start), mo.k_gamma);
  const double removed = mo.ucr * beyond;
  // Density thins the colour inks only: black text stays solid in draft.
  const double d = mo.density;
  return {k, d * (c - removed), d * (m - removed), d * (y - removed)};
}

uint8_t Quantise(double v) { return static_cast<uint8_t>(std::lround(255 * std::clamp(v, 0.0, 1.0))); }

Bytes BuildMap(const InkModel& mo) {
  Bytes map(kMapSize);
  for (int i = 0; i < kMapSide; ++i)
    for (int j = 0; j < kMapSide; ++j)
      for (int k = 0; k < kMapSide; ++k) {
        Ink ink = Separate(mo, LatticeValue(i), LatticeValue(j), LatticeValue(k));
        uint8_t* e = map.data() + MapOffset(i, j, k);
        e[kInkBlack] = Quantise(ink.k);
        e[kInkCyan] = Quantise(ink.c);
        e[kInkMagenta] = Quantise(ink.m);
        e[kInkYellow] = Quantise(ink.y);
      }
  return map;
}

// The properties the maps promise; a map that breaks one stops the build.
void Check(uint32_t id, const Bytes& map, double limit) {
  auto at = [&](int i, int j, int k, size_t ink) { return map[MapOffset(i, j, k) + ink]; };
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "colour map %u: %s\n", id, what);
    std::exit(1);
  };
  for (size_t ink = 0; ink < 4; ++ink)
    if (at(16, 16, 16, ink) != 0) fail("white takes ink");
  for (int n = 0; n < kMapSide; ++n)
    if (at(n, n, n, kInkCyan) != at(n, n, n, kInkMagenta) || at(n, n, n, kInkCyan) != at(n, n, n, kInkYellow))
      fail("grey is not balanced");
  for (int a = 0; a < kMapSide; ++a)
    for (int b = 0; b < kMapSide; ++b)
      for (int n = 1; n < kMapSide; ++n) {
        // Less of a component means more of its ink, wherever the others are.
        if (at(n, a, b, kInkCyan) > at(n - 1, a, b, kInkCyan)) fail("cyan is not monotone");
        if (at(a, n, b, kInkMagenta) > at(a, n - 1, b, kInkMagenta)) fail("magenta is not monotone");
        if (at(a, b, n, kInkYellow) > at(a, b, n - 1, kInkYellow)) fail("yellow is not monotone");
      }
  for (int n = 1; n < kMapSide; ++n)
    if (at(n, n, n, kInkBlack) > at(n - 1, n - 1, n - 1, kInkBlack)) fail("black is not monotone on grey");
  for (size_t e = 0; e < kMapSize; e += 4)
    if (map[e] + map[e + 1] + map[e + 2] + map[e + 3] > limit * 255) fail("too much ink for the media");
}

}  // namespace

std::map<uint32_t, Bytes> ColorMaps() {
  //                     gamma density k_start k_gamma k_max ucr  limit
  const InkModel generic{1.40, 1.00, 0.45, 1.5, 1.0, 0.85, 2.6};
  const std::pair<uint32_t, InkModel> kMaps[] = {
      {350, generic},
      {351, {1.55, 0.85, 0.40, 1.4, 1.0, 0.85, 2.25}},  // plain paper, draft
      {352, {1.50, 1.00, 0.45, 1.5, 1.0, 0.88, 2.6}},   // plain paper
      {353, {1.45, 1.00, 0.48, 1.5, 1.0, 0.85, 2.7}},   // plain paper, best
      {354, {1.35, 1.00, 0.50, 1.6, 1.0, 0.85, 2.75}},  // coated paper
      {355, {1.30, 1.00, 0.55, 1.6, 1.0, 0.85, 2.85}},  // coated paper, best
      {356, {1.30, 1.00, 0.50, 1.0, 0.0, 0.30, 2.6}},   // media without black
      {357, {1.25, 1.00, 0.60, 1.7, 1.0, 0.85, 3.0}},   // glossy
      {358, {1.20, 1.00, 0.62, 1.7, 1.0, 0.80, 3.1}},   // glossy, best
      {359, {1.10, 1.00, 0.50, 1.5, 1.0, 0.65, 3.05}},  // transparency
      {360, {1.05, 1.00, 0.52, 1.5, 1.0, 0.55, 3.25}},  // transparency, best
      {361, {1.25, 1.00, 0.50, 1.0, 0.0, 0.15, 2.8}},   // media without black, best
      {363, generic},
  };
  std::map<uint32_t, Bytes> out;
  for (const auto& [id, model] : kMaps) {
    Bytes map = BuildMap(model);
    Check(id, map, model.limit);
    out[id] = std::move(map);
  }
  return out;
}

}  // namespace tablegen
