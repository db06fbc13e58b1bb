/*
 * Keeps one planned sweep and tells the raster store about the rows it covers. Making a record
 * marks its plane windows swept, and Consume gives them back. Split hands the windows to the later
 * half alone, so that the rows are not released while that half is still to print.
 */
#include "engine/device/sweep_record.h"

#include <algorithm>

#include "engine/device/raster_store.h"

bool SweepSummary::IsEmpty() const {
  // One pen with ink is enough to make the sweep count; a sweep without pens is empty.
  for (const SweepPen& pen : Pens())
    if (pen.right >= pen.left) return false;
  return true;
}

SweepRecord::SweepRecord(RasterStore* store, int32_t speed, int32_t direction_rule, int32_t paper_position,
                         std::span<const RowWindow> plane_windows, std::span<const SweepPen> pens)
    : plane_windows_(plane_windows.begin(), plane_windows.end()),
      speed_(speed),
      direction_rule_(direction_rule),
      paper_position_(paper_position),
      pen_count_(static_cast<uint8_t>(std::min<size_t>(pens.size(), kMaxSweepPens))),
      store_(store) {
  std::copy_n(pens.begin(), pen_count_, pens_.begin());
  if (store_ != nullptr)
    for (const RowWindow& w : plane_windows_) store_->MarkSwept(w.plane, w);
}

SweepRecord::~SweepRecord() = default;

SweepSummary SweepRecord::Summarize() const {
  SweepSummary s;
  s.speed = speed_;
  s.direction = direction_rule_;
  s.paper_position = paper_position_;
  s.pen_count = pen_count_;
  s.pens = pens_;
  return s;
}

void SweepRecord::Consume(RasterStore* store) const {
  if (store == nullptr) return;
  for (const RowWindow& w : plane_windows_) store->Consume(w.plane, w);
}

// Each pen's rows are cut at the middle row: the earlier half keeps the
// pen's first nozzles, the later half its last ones. The cut is counted in
// rows of the window's step so that no row falls between the halves.
std::unique_ptr<SweepRecord> SweepRecord::Split(int32_t direction_rule) {
  // The kept half is moved out, so a further call would cut the record anew.
  if (earlier_half_) return std::move(earlier_half_);
  std::unique_ptr<SweepRecord> earlier(new SweepRecord);
  std::unique_ptr<SweepRecord> later(new SweepRecord);
  // The halves come from the default constructor, which does not mark windows in the store a
  // second time.
  for (SweepRecord* half : {earlier.get(), later.get()}) {
    half->speed_ = speed_;
    half->paper_position_ = paper_position_;
    half->pen_count_ = pen_count_;
    half->pens_ = pens_;
    half->store_ = store_;
  }
  earlier->direction_rule_ = direction_rule;
  later->direction_rule_ = kDirectionSame;
  later->plane_windows_ = plane_windows_;
  for (uint8_t i = 0; i < pen_count_; ++i) {
    const SweepPen& pen = pens_[i];
    const int32_t rows = pen.rows.RowCount();
    if (rows == 0) continue;
    // An odd row goes to the earlier half. Five rows from 10 in steps of 2 on nozzles 1 to 5 give
    // rows 10 to 14 on nozzles 1 to 3, and rows 16 to 18 on nozzles 4 and 5. A single row stays in
    // the earlier half, and the later window then starts past its end.
    const int32_t early_rows = (rows - 1) / 2 + 1;
    const int32_t late_rows = rows - early_rows;
    const int32_t mid = pen.rows.first + (early_rows - 1) * pen.rows.step;
    SweepPen& e = earlier->pens_[i];
    e.rows.last = mid;
    e.last_nozzle = static_cast<uint16_t>(pen.first_nozzle + early_rows - 1);
    SweepPen& l = later->pens_[i];
    l.rows.first = mid + pen.rows.step;
    l.first_nozzle = static_cast<uint16_t>(pen.last_nozzle - late_rows + 1);
  }
  earlier_half_ = std::move(earlier);
  return later;
}
