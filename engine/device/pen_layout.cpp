/*
 * Translates between page, carriage and nozzle coordinates using fixed head tables and the margins
 * and alignment last set. Results hold for the current page only, so the setters come before the
 * conversions.
 */
#include "engine/device/pen_layout.h"

namespace {

// The head's tables, each record naming its own position.
constexpr PenLayout::Column kColumns[] = {
    {0, -183}, {1, -281}, {2, 455}, {3, 439}, {4, 513}, {5, 497}, {6, 571}, {7, 555},
};
constexpr PenLayout::Pen kPens[] = {
    {0, 241, 300, 1},
    {1, 370, 64, 2},
    {2, 370, 64, 2},
    {3, 370, 64, 2},
};

// What an index outside the head reads: no offset, a pitch that divides.
constexpr PenLayout::Column kNoColumn{-1, 0};
constexpr PenLayout::Pen kNoPen{-1, 0, 0, 1};

}  // namespace

PenLayout::PenLayout() {
  for (const Column& c : kColumns) columns_[c.number] = c;
  for (const Pen& p : kPens) pens_[p.number] = p;
}

const PenLayout::Column& PenLayout::column(int i) const {
  return i >= 0 && i < column_count_ ? columns_[i] : kNoColumn;
}

const PenLayout::Pen& PenLayout::pen(int i) const { return i >= 0 && i < pen_count_ ? pens_[i] : kNoPen; }

int32_t PenLayout::ColumnPosition(int32_t x, int c) const {
  return x + left_margin_ - column(c).offset + (c == 1 ? column1_horizontal_ : 0);
}

// Equals x minus ColumnPosition(x), so adding it to a carriage position gives back the page
// position.
int32_t PenLayout::ColumnOffset(int c) const {
  return column(c).offset - left_margin_ - (c == 1 ? column1_horizontal_ : 0);
}

// The exact inverse of RowUnderNozzle. Pen 1, nozzle 10, row 1000, zero margins: 1000 - 20 - 370 =
// 610.
int32_t PenLayout::HeadPositionFor(int32_t row, int p, int nozzle) const {
  return row + Vertical(p) - nozzle * pen(p).pitch - pen(p).vertical_offset;
}

int32_t PenLayout::RowUnderNozzle(int32_t position, int p, int nozzle) const {
  return position - Vertical(p) + nozzle * pen(p).pitch + pen(p).vertical_offset;
}

// Rounds toward zero and is not limited to the pen: at position 610, rows 1000 and 1001 both give
// nozzle 10 of pen 1.
int32_t PenLayout::NozzleOverRow(int32_t position, int32_t row, int p) const {
  return (Vertical(p) + row - pen(p).vertical_offset - position) / pen(p).pitch;
}
