#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

// How a dot looks on paper by the number of drops that landed on it: the
// share of the dot that the ink covers and how much light the covered part
// takes away, each from 0 to 1. The ink planes only say that a dot was
// printed; the look of one, two or three drops comes from here.
struct DropLook {
  double coverage = 1;
  double darkness = 1;

  double Ink() const { return coverage * darkness; }
};

// Per ink (0 black, 1-3 the colour pens), the look of a dot of one, two
// and three or more drops.
struct PRINTER_API DropModel {
  std::array<std::array<DropLook, 3>, 4> inks;

  // Black drops fill their dot; a colour drop fills about half of its
  // 300-dpi dot and a third fills it.
  static DropModel Default();
  // Every dot full and black as night, however many drops it took.
  static DropModel Solid() { return {}; }

  // The share of light that an amount of ink takes away: `drops` is how
  // many drops' worth of ink lie on the dot (a drop's ink spread evenly over
  // its footprint counts as one drop on each dot of its cell, less on each
  // dot it covers). Between whole drops the looks run in a straight line,
  // and past three drops the ink is as dark as three make it: rims that
  // overlap add ink, never past full.
  double InkOf(size_t ink, double drops) const;
};

// How far across a pen's drop lands on paper, in grid dots of 600 dpi: a
// drop spreads wider than the pitch it is fired at, so that drops side by
// side run into each other and a solid area leaves no paper between them,
// also where the passes of a mode land half a data dot apart. A black drop
// is fired on the 600-dpi grid, a colour drop on the 300-dpi grid at twice
// the size.
inline constexpr double kBlackDropAcross = 1.6;
inline constexpr double kColourDropAcross = 3.2;

// One row of the grid dots a drop covers, from its cell's first (top-left)
// grid dot: rows dy, dots from..to.
struct FootprintRow {
  int32_t dy;
  int32_t from;
  int32_t to;
};

// The grid dots a drop covers: its cell (the data dot, `dot` grid dots wide
// and `pitch` rows high) and every grid dot whose centre lies within
// `across` / 2 of the cell's centre. Rows top first.
PRINTER_API std::vector<FootprintRow> Footprint(int32_t dot, int32_t pitch, double across);

// Reads "INK=C:D,C:D,C:D" into `model`: INK is k, c, m, y or cmy (the three
// colour inks), then coverage and darkness for one, two and three drops.
// An empty text when it was read, else what is wrong with it.
PRINTER_API std::string ReadDropLooks(const std::string& text, DropModel* model);

}  // namespace printer
