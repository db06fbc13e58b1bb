#pragma once
#include <array>
#include <string>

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
};

// Reads "INK=C:D,C:D,C:D" into `model`: INK is k, c, m, y or cmy (the three
// colour inks), then coverage and darkness for one, two and three drops.
// An empty text when it was read, else what is wrong with it.
PRINTER_API std::string ReadDropLooks(const std::string& text, DropModel* model);

}  // namespace printer
