/*
 * Turns the summary of one sweep into what the printer needs: a geometry, the rows for each
 * column, and the print-sweep command with its ink records. FillCommand builds the geometry if it
 * is missing and reads spans and phases from it, while BindSources works from the summary's pens
 * alone. ChooseDirection has to run before the geometry is built, since the geometry takes the
 * direction as it then stands. It also reads the command and positions that FillCommand left in
 * the sweep before. After Release the summary is gone, and the methods that need it do nothing or
 * answer false or 0.
 */
#include "engine/device/sweep_item.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/device/pen_layout.h"

namespace {

// Guards the index into kColumnPairs. A pen outside the table gets no columns, no bit in pen_bits
// and no ink record.
bool ValidPen(const SweepPen& pen) { return pen.pen >= 0 && pen.pen < static_cast<int32_t>(kColumnPairs.size()); }

}  // namespace

std::unique_ptr<SweepItem> SweepItem::PageItem(uint16_t kind) {
  return std::unique_ptr<SweepItem>(new SweepItem(kind));
}

std::unique_ptr<SweepItem> SweepItem::EmptySweep(std::unique_ptr<SweepRecord> record) {
  std::unique_ptr<SweepItem> item(new SweepItem(kItemSweep));
  item->record_ = std::move(record);
  return item;
}

std::unique_ptr<SweepItem> SweepItem::Sweep(std::unique_ptr<SweepRecord> record, const SweepSummary& summary,
                                            const PenLayout* layout, uint16_t x_resolution, uint32_t move_value,
                                            uint16_t move_distance) {
  std::unique_ptr<SweepItem> item(new SweepItem(kItemSweep));
  item->empty_ = false;
  item->record_ = std::move(record);
  item->summary_ = std::make_unique<SweepSummary>(summary);
  item->layout_ = layout;
  item->x_resolution_ = x_resolution;
  item->move_value_ = move_value;
  item->move_distance_ = move_distance;
  return item;
}

SweepItem::~SweepItem() = default;

void SweepItem::Release() {
  ReleaseSources();
  geometry_.reset();
  record_.reset();
  summary_.reset();
}

bool SweepItem::BuildGeometry() {
  // An existing geometry is kept even if the summary's direction has changed since, so
  // FreeGeometry must come first when a new one is wanted.
  if (geometry_) return true;
  if (!summary_ || layout_ == nullptr) return false;
  // With nothrow, a failed allocation of the object leaves a null pointer, which becomes the false
  // answer below.
  geometry_.reset(new (std::nothrow)
                      SweepGeometry(*layout_, summary_->direction, summary_->speed, x_resolution_, summary_->Pens()));
  return geometry_ != nullptr;
}

void SweepItem::BindSources() {
  if (!summary_) return;
  largest_rows_ = 0;
  for (const SweepPen& pen : summary_->Pens()) {
    if (!ValidPen(pen)) continue;
    const int32_t b = pen.rows.first;
    const int32_t c = pen.rows.last;
    const int32_t d = pen.rows.step;
    // With b = 10, c = 18 and d = 2 there are five rows: from_first takes 10, 14, 18 and
    // from_second takes 12, 16. With c = 16 there are four, and the windows end at 14 and 16.
    const bool odd_rows = pen.rows.RowCount() % 2 == 1;
    const uint8_t plane = static_cast<uint8_t>(pen.pen);
    // Rows b, b+2d, ... and b+d, b+3d, ...: which column takes which, and
    // which gets the guard byte, follows from the parity of the first nozzle.
    const RowWindow from_first{plane, b, odd_rows ? c : c - d, 2 * d};
    const RowWindow from_second{plane, b + d, odd_rows ? c - d : c, 2 * d};
    const uint8_t odd_column = kColumnPairs[pen.pen][0];
    const uint8_t even_column = kColumnPairs[pen.pen][1];
    // The guard byte stands in for the nozzle that has no row, so both columns come out equally
    // long. Five rows from nozzle 2 give the odd column a guard and two rows, and the even column
    // three rows. Four rows from nozzle 2 give guard plus two, and two plus guard.
    if (pen.first_nozzle % 2 == 1) {
      windows_[odd_column] = from_first;
      guards_[odd_column] = kGuardNone;
      windows_[even_column] = from_second;
      guards_[even_column] = odd_rows ? kGuardTrailing : kGuardNone;
    } else {
      windows_[odd_column] = from_second;
      guards_[odd_column] = kGuardLeading;
      windows_[even_column] = from_first;
      guards_[even_column] = odd_rows ? kGuardNone : kGuardTrailing;
    }
    for (uint8_t column : {odd_column, even_column}) {
      sources_[column] = pen.source != nullptr ? pen.source->Bind(windows_[column]) : nullptr;
      // Counts rows without the guard byte; a user sizing a buffer by it has to add room for
      // guards.
      largest_rows_ = std::max(largest_rows_, windows_[column].RowCount());
    }
  }
}

void SweepItem::ReleaseSources() {
  for (auto& source : sources_) source.reset();
}

bool SweepItem::FillCommand() {
  if (!BuildGeometry()) return false;
  const SweepGeometry& g = *geometry_;
  const SweepSummary& s = *summary_;
  // A rule that ChooseDirection has not yet turned into 1 or 2 goes into the command and the span
  // queries as 0.
  const int32_t direction = s.direction == 1 || s.direction == 2 ? s.direction : 0;

  // pen_bits is gathered with |= below and needs a zero start. The reset also clears data_length,
  // wait_ms, the delay and the next-sweep fields, so those have to be set after the fill.
  command_ = SCPSweepCommand{};
  command_.version = 1;
  command_.direction = static_cast<uint8_t>(direction);
  for (const SweepPen& pen : s.Pens())
    if (ValidPen(pen)) command_.pen_bits |= static_cast<uint8_t>(1u << pen.pen);
  command_.paper_position = static_cast<uint32_t>(s.paper_position);
  command_.resolution_x30 = static_cast<uint16_t>(x_resolution_ * 30);
  // The full 32-bit positions stay in start_ and end_ because ChooseDirection of the following
  // sweep calculates with them; the command takes their low 16 bits.
  g.SweepSpan(direction, &start_, &end_);
  command_.start = static_cast<uint16_t>(start_);
  command_.end = static_cast<uint16_t>(end_);
  command_.speed = static_cast<uint16_t>(x_resolution_ * s.speed);
  command_.move_distance = move_distance_;
  command_.move_value = static_cast<uint8_t>(move_value_);
  command_.columns = 8;

  // One record per column in use, pen after pen in pen order (the printer
  // tells the columns apart by it), odd-nozzle column first.
  ink_count_ = 0;
  std::array<bool, 8> placed{};
  std::array<const SweepPen*, kMaxSweepPens> by_pen{};
  // Indexing by pen number puts the pens in order whatever their order in the summary. Of two
  // entries for the same pen the first wins.
  for (const SweepPen& pen : s.Pens())
    if (ValidPen(pen) && by_pen[pen.pen] == nullptr) by_pen[pen.pen] = &pen;
  for (const SweepPen* p : by_pen) {
    if (p == nullptr) continue;
    const SweepPen& pen = *p;
    for (uint8_t column : kColumnPairs[pen.pen]) {
      const SweepGeometry::Slot& slot = g.slot(column);
      // Marking columns as placed keeps ink_count_ within the eight places of inks_, even if pens
      // were to share a column.
      if (slot.column == kNoColumn || placed[column]) continue;
      placed[column] = true;
      SCPInkRecord& r = inks_[ink_count_++];
      // An even first nozzle is taken down to the odd one before it, which matches the leading
      // guard byte from BindSources. For nozzles 2 to 9, first is 1 and count is (9 - 1 + 2) / 2 =
      // 5, the length of both columns with their guards.
      const uint16_t first = pen.first_nozzle % 2 == 0 ? static_cast<uint16_t>(pen.first_nozzle - 1) : pen.first_nozzle;
      const uint16_t count = static_cast<uint16_t>((pen.last_nozzle - first + 2) / 2);
      int32_t start = 0;
      int32_t end = 0;
      g.ColumnSpan(direction, column, &start, &end);
      r = SCPInkRecord{pen.resolution, count, first, 1, count, static_cast<uint16_t>(start), static_cast<uint16_t>(end),
                       slot.phase};
    }
  }
  return true;
}

int32_t SweepItem::ChooseDirection(const SweepItem& current) {
  // An empty or released sweep has no summary and so no rule to resolve.
  if (!summary_) return 0;
  const int32_t now = current.command_.direction;
  int32_t& direction = summary_->direction;
  switch (direction) {
    case kDirectionSame:
      direction = now;
      break;
    case kDirectionOpposite:
      // Any current direction other than decreasing, 0 included, gives decreasing here.
      direction = now == kDirectionDecreasing ? kDirectionIncreasing : kDirectionDecreasing;
      break;
    case kDirectionNearest: {
      if (layout_ == nullptr) break;
      // Where the carriage comes to rest after the current sweep, against
      // where this sweep would start from either side.
      const int32_t v = current.summary_ ? static_cast<int16_t>(current.summary_->speed) : 0;
      // The carriage's overrun grows with the square of the speed: 6 for a speed of 3, and 0 for
      // speeds 0 and 1. The current sweep's speed is used for this sweep's start positions too.
      const int32_t overshoot = v * (v - 1);
      const int32_t rest = now == kDirectionDecreasing ? current.start_ - overshoot : current.end_ + overshoot;
      const SweepPen& first = summary_->pens[0];
      // Takes the third pen, or the last one when there are fewer; the inner max keeps the index
      // at 0 when pen_count is 0.
      const SweepPen& third = summary_->pens[std::min<int>(2, std::max<int>(summary_->pen_count, 1) - 1)];
      const bool one_pen = summary_->pen_count <= 1;
      const int32_t left = layout_->ColumnPosition(one_pen ? first.left : third.left, one_pen ? 0 : 6) - overshoot;
      const int32_t right = layout_->ColumnPosition(first.right, one_pen ? 1 : 3) + overshoot;
      // With rest at 5000, left at 1000 and right at 5200, the distances are 4000 and 200, so the
      // sweep starts from the right and decreases. A tie also gives decreasing.
      direction = std::abs(left - rest) < std::abs(right - rest) ? kDirectionIncreasing : kDirectionDecreasing;
      break;
    }
    default:
      break;
  }
  return direction;
}
