#pragma once
#include <array>
#include <cstdint>

#include "engine/prncore_api.h"

// The print head: eight nozzle columns with their horizontal offsets and
// four pens with their vertical offsets, nozzle counts and pitches, and the
// conversions between page positions, carriage positions, paper rows and
// nozzles (grid dots and grid rows of the 600-dpi grid). Pen k prints
// through columns 2k+1 (odd nozzles) and 2k.
class PRNCORE_API PenLayout {
 public:
  static constexpr int kColumnCount = 8;
  static constexpr int kPenCount = 4;

  struct Column {
    int32_t number;
    int16_t offset;  // horizontal, grid dots
  };
  struct Pen {
    int32_t number;
    uint16_t vertical_offset;  // grid rows
    uint16_t nozzles;
    uint16_t pitch;  // grid rows between nozzles
  };

  PenLayout();

  // Set at every page start from the page record.
  void SetMargins(uint16_t left, int32_t top) {
    left_margin_ = left;
    top_margin_ = top;
  }
  // From the printer's alignment values.
  void SetAlignment(int8_t black_vertical, int8_t column1_horizontal) {
    black_vertical_ = black_vertical;
    column1_horizontal_ = column1_horizontal;
  }

  // The carriage position of a column over page position x, and back.
  int32_t ColumnPosition(int32_t x, int column) const;
  int32_t ColumnOffset(int column) const;
  // The paper position at which nozzle n of a pen is over row r.
  int32_t HeadPositionFor(int32_t row, int pen, int nozzle) const;
  // The row under nozzle n of a pen at paper position p.
  int32_t RowUnderNozzle(int32_t position, int pen, int nozzle) const;
  // The nozzle of a pen over row r at paper position p.
  int32_t NozzleOverRow(int32_t position, int32_t row, int pen) const;

  const Column& column(int i) const;
  const Pen& pen(int i) const;
  uint16_t left_margin() const { return left_margin_; }
  int32_t top_margin() const { return top_margin_; }
  int8_t black_vertical() const { return black_vertical_; }
  int8_t column1_horizontal() const { return column1_horizontal_; }

 private:
  int32_t Vertical(int pen) const { return top_margin_ + (pen == 0 ? black_vertical_ : 0); }

  uint16_t left_margin_ = 0;
  int32_t top_margin_ = 0;
  uint16_t column_count_ = kColumnCount;
  uint16_t pen_count_ = kPenCount;
  std::array<Column, kColumnCount> columns_{};
  std::array<Pen, kPenCount> pens_{};
  int8_t black_vertical_ = 0;
  int8_t column1_horizontal_ = 0;
};
