#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "engine/device/sweep_record.h"
#include "engine/prncore_api.h"

class PenLayout;

// Pen number -> its two nozzle columns, the odd-nozzle column first.
inline constexpr std::array<std::array<uint8_t, 2>, 4> kColumnPairs = {{{1, 0}, {3, 2}, {5, 4}, {7, 6}}};
// Column -> priority on ties of the column order (smaller first).
inline constexpr std::array<uint8_t, 8> kColumnPriority = {2, 1, 8, 7, 6, 5, 4, 3};

constexpr uint8_t kNoColumn = 8;

// Where each nozzle column of a sweep starts and ends on the carriage's
// travel, and the order in which the columns' data bytes follow each other:
// all columns step together from a common reference, each in its own phase.
class PRNCORE_API SweepGeometry {
 public:
  struct Slot {
    int32_t column = kNoColumn;
    int32_t pen = 0;
    int32_t first = 0;  // carriage positions
    int32_t last = 0;
    uint8_t phase = 50;
    uint16_t priority = 0;
    int32_t start = 0;  // page positions
    int32_t end = 0;
    uint16_t resolution = 1;
    uint16_t byte_width = 1;  // s: grid dots per data byte
    uint16_t guard = 1;       // g: two bytes' travel of blank columns at the end
    int32_t current = 0;
    int32_t step = 0;
    bool done = false;
    int32_t travel_start = 0;
    int32_t travel_end = 0;
    int32_t page_offset = 0;
  };

  enum ColumnKind : int32_t { kDataColumn = 0, kBlankColumn = 1, kFinished = 2 };

  // Direction 1 moves to lower positions, 2 (and any other value) to higher
  // ones. Pens outside the head or without a usable resolution get no
  // columns.
  SweepGeometry(const PenLayout& layout, int32_t direction, int32_t speed, uint16_t x_resolution,
                std::span<const SweepPen> pens);

  // The next column of the sweep: a data column (its column and page
  // position set), a blank column (column set, position 0) or the end.
  ColumnKind NextColumn(int32_t* column, int32_t* position);

  int32_t direction() const { return direction_; }
  int32_t speed() const { return speed_; }
  const Slot& slot(int i) const { return slots_[i]; }
  uint16_t used_columns() const { return used_; }
  uint8_t leftmost() const { return leftmost_; }
  uint8_t rightmost() const { return rightmost_; }
  uint8_t finishing() const { return finishing_; }
  int32_t reference() const { return reference_; }
  std::span<const uint8_t> order() const { return {order_.data(), used_}; }
  // The sweep's start and end positions as the print command gives them
  // (-1, -1 for a direction other than 1 or 2), and a column's.
  void SweepSpan(int32_t command_direction, int32_t* start, int32_t* end) const;
  void ColumnSpan(int32_t command_direction, int slot, int32_t* start, int32_t* end) const;

 private:
  void Span(int32_t command_direction, int32_t first, int32_t last, int32_t s, int32_t* start, int32_t* end) const;

  // The record's layout, resolution, columns per pen and step sign are kept
  // as made; the walk itself works from the slots.
  [[maybe_unused]] const PenLayout* layout_;
  int32_t direction_;
  int32_t speed_;
  [[maybe_unused]] uint16_t x_resolution_;
  uint16_t pen_count_;
  std::array<Slot, 8> slots_{};
  uint16_t used_ = 0;
  uint8_t leftmost_ = kNoColumn;
  uint8_t rightmost_ = kNoColumn;
  [[maybe_unused]] uint16_t columns_per_pen_ = 2;
  std::array<uint8_t, 8> order_{};
  [[maybe_unused]] int32_t step_sign_;
  uint16_t cursor_ = 0;
  uint8_t finishing_ = kNoColumn;
  int32_t reference_ = 0;
};
