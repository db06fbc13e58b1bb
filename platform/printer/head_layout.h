#pragma once
#include <array>
#include <cstdint>

namespace printer {

// The print head as the printer knows it: eight nozzle columns with their
// horizontal offsets (grid dots of the 600-dpi grid) and four pens with
// their vertical offsets and nozzle pitches (grid rows). Pen k prints
// through columns 2k+1 (odd nozzles) and 2k (even nozzles).
struct HeadLayout {
  static constexpr int kColumns = 8;
  static constexpr int kPens = 4;
  std::array<int16_t, kColumns> column_offset{-183, -281, 455, 439, 513, 497, 571, 555};
  std::array<uint16_t, kPens> vertical_offset{241, 370, 370, 370};
  std::array<uint16_t, kPens> nozzles{300, 64, 64, 64};
  std::array<uint16_t, kPens> pitch{1, 2, 2, 2};
};

// Pen -> its columns, the odd-nozzle column first; column -> its rank when
// two columns step at the same phase.
inline constexpr std::array<std::array<uint8_t, 2>, 4> kPenColumns = {{{1, 0}, {3, 2}, {5, 4}, {7, 6}}};
inline constexpr std::array<uint8_t, 8> kColumnRank = {2, 1, 8, 7, 6, 5, 4, 3};

}  // namespace printer
