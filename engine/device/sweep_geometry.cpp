/*
 * Plans one carriage sweep and then hands out its columns one by one. The constructor gives each
 * usable pen two slots, works out their spans, aligns them to a common reference and fixes the
 * order in which they take turns. NextColumn walks that order and uses up the slots' state, so an
 * object serves a single pass. The span queries read only the fixed limits and can be called at
 * any time.
 */
#include "engine/device/sweep_geometry.h"

#include <cstdlib>

#include "engine/device/pen_layout.h"

SweepGeometry::SweepGeometry(const PenLayout& layout, int32_t direction, int32_t speed, uint16_t x_resolution,
                             std::span<const SweepPen> pens)
    : layout_(&layout),
      direction_(direction),
      speed_(speed),
      x_resolution_(x_resolution),
      pen_count_(static_cast<uint16_t>(pens.size())),
      step_sign_(direction == 1 ? -1 : 1) {
  order_.fill(kNoColumn);
  const bool down = direction == 1;

  for (const SweepPen& pen : pens) {
    // The resolution limits keep w at 1 or more, so the byte width used as a divisor below is
    // never zero.
    if (pen.pen < 0 || pen.pen >= static_cast<int32_t>(kColumnPairs.size()) || pen.resolution == 0 ||
        pen.resolution > x_resolution)
      continue;
    // Grid dots per pen dot: 600 / 300 gives w = 2, a byte width of 16 and a guard of 32.
    const int32_t w = x_resolution / pen.resolution;
    for (uint8_t c : kColumnPairs[pen.pen]) {
      Slot& slot = slots_[c];
      // A pen listed twice overwrites its slots but is counted once, so used_ stays equal to the
      // number of filled slots.
      if (slot.column == kNoColumn) ++used_;
      slot.column = c;
      slot.pen = pen.pen;
      slot.resolution = pen.resolution;
      slot.byte_width = static_cast<uint16_t>(8 * w);
      slot.guard = static_cast<uint16_t>(2 * slot.byte_width);
      slot.priority = kColumnPriority[c];
      const int32_t s = slot.byte_width;
      if (down) {
        slot.end = pen.right;
        // The guard lengthens the span at the end of travel, here the low side. With w = 1 and s =
        // 8 this is left - 9; moving up, the end is right + 9.
        slot.start = pen.left - w + s - slot.guard;
        slot.step = -s;
        // The last data stop lies at start + guard, which is left - w + s; adding w - s brings it
        // back to left.
        slot.page_offset = layout.ColumnOffset(c) + w - s;
      } else {
        slot.start = pen.left;
        slot.end = w + pen.right - s + slot.guard;
        slot.step = s;
        slot.page_offset = layout.ColumnOffset(c);
      }
      slot.first = layout.ColumnPosition(slot.start, c);
      slot.last = layout.ColumnPosition(slot.end, c);
      slot.travel_start = down ? slot.last : slot.first;
      slot.travel_end = down ? slot.first : slot.last;
    }
  }
  // Without columns, leftmost_ and rightmost_ stay 8, which is no valid slot index.
  if (used_ == 0) return;

  for (uint8_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    if (slot.column == kNoColumn) continue;
    if (leftmost_ == kNoColumn || slot.first < slots_[leftmost_].first) leftmost_ = i;
    if (rightmost_ == kNoColumn || slot.last > slots_[rightmost_].last) rightmost_ = i;
  }
  reference_ = down ? slots_[rightmost_].last : slots_[leftmost_].first;
  finishing_ = down ? leftmost_ : rightmost_;

  for (Slot& slot : slots_) {
    if (slot.column == kNoColumn) continue;
    const int32_t s = slot.byte_width;
    // Sets the first stop so that whole steps land on travel_start. Moving up with s = 8 and a
    // start 19 past the reference, t = 3, phase = 5 and current = reference + 3, then 11 and 19.
    // Moving down, t = -3, phase = 3 and current = reference - 3.
    const int32_t t = (slot.travel_start - reference_) % s;  // sign of the dividend
    slot.phase = static_cast<uint8_t>((s - t) % s);
    if (down)
      slot.current = slots_[rightmost_].last - slot.phase;
    else
      slot.current = slot.phase == 0 ? slots_[leftmost_].first : slots_[leftmost_].first - slot.phase + s;
  }

  // Smallest key first, ties to the smaller priority number.
  std::array<bool, 8> taken{};
  for (uint16_t n = 0; n < used_; ++n) {
    int best = -1;
    int32_t best_key = 0;
    for (int i = 0; i < 8; ++i) {
      const Slot& slot = slots_[i];
      if (slot.column == kNoColumn || taken[i]) continue;
      // The key is the distance from the reference to the slot's first stop, so phase 5 of 8
      // moving up gives 3.
      const int32_t key = down ? slot.phase : (slot.byte_width - slot.phase) % slot.byte_width;
      if (best < 0 || key < best_key || (key == best_key && slot.priority < slots_[best].priority)) {
        best = i;
        best_key = key;
      }
    }
    taken[best] = true;
    order_[n] = static_cast<uint8_t>(best);
  }
}

// Every used slot steps once per round of the order. A slot is done once it
// has passed its travel end; the spans are aligned so that it lands on it,
// and a slot that would step past instead ends there too, so the sweep
// always finishes.
SweepGeometry::ColumnKind SweepGeometry::NextColumn(int32_t* column, int32_t* position) {
  if (used_ == 0) return kFinished;
  for (;;) {
    // The slot reaching furthest along the travel ends the sweep, even if another is still open.
    // The outputs are then left untouched.
    if (slots_[finishing_].done) return kFinished;
    bool any_open = false;
    for (uint16_t i = 0; i < used_; ++i) any_open |= !slots_[order_[i]].done;
    if (!any_open) return kFinished;

    Slot& slot = slots_[order_[cursor_]];
    cursor_ = static_cast<uint16_t>((cursor_ + 1) % used_);
    if (slot.done) continue;
    const int32_t a = slot.current;
    slot.current += slot.step;
    // A slot still short of its span steps on without yielding a column.
    if (a < slot.first || a > slot.last) {
      const bool passed = slot.step > 0 ? a > slot.travel_end : a < slot.travel_end;
      if (passed) slot.done = true;
      continue;
    }
    *column = slot.column;
    // With s = 8 and guard 16, the stop 16 before the end still carries data; those at 8 and 0 are
    // blank.
    if (std::abs(slot.travel_end - a) >= slot.guard) {
      *position = a + slot.page_offset;
      return kDataColumn;
    }
    *position = 0;
    if (a == slot.travel_end) slot.done = true;
    return kBlankColumn;
  }
}

void SweepGeometry::Span(int32_t command_direction, int32_t first, int32_t last, int32_t s, int32_t* start,
                         int32_t* end) const {
  // The byte width widens the trailing side: first 100, last 500 and s = 8 give 100 to 508 for
  // direction 2 and 92 to 500 for direction 1.
  if (command_direction == 2) {
    *start = first;
    *end = last + s;
  } else if (command_direction == 1) {
    *start = first - s;
    *end = last;
  } else {
    *start = -1;
    *end = -1;
  }
}

void SweepGeometry::SweepSpan(int32_t command_direction, int32_t* start, int32_t* end) const {
  if (used_ == 0) {
    Span(0, 0, 0, 0, start, end);
    return;
  }
  const Slot& left = slots_[leftmost_];
  const Slot& right = slots_[rightmost_];
  // The width comes from the column on the side that Span extends.
  Span(command_direction, left.first, right.last, command_direction == 1 ? left.byte_width : right.byte_width, start,
       end);
}

// The index must be 0 to 7 and is not checked; an unused slot answers from its default values.
void SweepGeometry::ColumnSpan(int32_t command_direction, int i, int32_t* start, int32_t* end) const {
  const Slot& slot = slots_[i];
  Span(command_direction, slot.first, slot.last, slot.byte_width, start, end);
}
