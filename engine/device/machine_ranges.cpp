/*
 * Computes afresh from the raster store, on each call, the rows that sweeps may print next.
 * PlaneWindowRange clips a plane's pending window. SmartPassRange picks a start row, works out how
 * far the pen reaches from there, then shortens that by other planes' ink, blank runs and the
 * plane's own last row. Until SetPlane is called both work on plane 0.
 */
#include "engine/device/machine_ranges.h"

#include <algorithm>

#include "engine/device/pen_layout.h"
#include "engine/device/raster_store.h"

RowWindow PlaneWindowRange::GetWindow() const {
  const RowWindow w = store_->PendingWindow(plane_, true);
  const RowWindow u = store_->MarkedWindow(plane_, true);
  // The 64-bit product cannot overflow before the clip; with first 100, step 4 and n 3 the last
  // row is 108.
  const int64_t nth = int64_t{u.first} + int64_t{n_ - 1} * u.step;
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(u.last, nth));
  return {plane_, w.first, last, w.step};
}

bool SmartPassRange::AddBlankPlane(uint8_t plane) {
  if (blank_planes_.size() >= kMaxPlanes) return false;
  blank_planes_.push_back(plane);
  return true;
}

bool SmartPassRange::AddOtherPlane(uint8_t plane) {
  if (other_planes_.size() >= kMaxPlanes) return false;
  other_planes_.push_back(plane);
  return true;
}

RowWindow SmartPassRange::GetWindow() const {
  const RowWindow u = store_->MarkedWindow(plane_, true);
  int32_t start = 0;
  if ((flags_ & kFromFirstUnmarked) != 0) {
    start = u.first;
  } else {
    const RowWindow run = u.RowCount() > n_ ? store_->FindBlankRun(blank_planes_, n_, u.first, u.last, 0, true)
                                            : RowWindow{};
    start = run.HasRows() ? run.first + n_ : u.last + u.step;
  }
  const int32_t h = layout_->HeadPositionFor(start, pen_, first_nozzle_);
  // The mask rounds the head position down to a multiple of 4, 103 to 100 for instance, before the
  // reach is taken.
  const int32_t e = layout_->RowUnderNozzle(h & -4, pen_, last_nozzle_);
  int32_t limit = e + n_;
  if (!other_planes_.empty()) {
    const RowWindow v = store_->MarkedWindow(other_planes_[0], true);
    RowWindow c = v;
    if (v.HasRows()) {
      const RowWindow r = store_->FindBlankRun(other_planes_, 1, v.first, v.last, 0, true);
      c = r.HasRows() && r.first == v.first ? r : RowWindow{0, v.first, v.first - r.step, r.step};
    }
    limit = std::min(limit, c.last + c.step - u.step);
  }
  limit = std::min(limit, u.last);

  int32_t last = 0;
  if (store_->PageComplete() && u.last <= limit && u.last <= e) {
    last = u.last;
  } else if (start > limit) {
    last = limit;
  } else {
    const RowWindow r2 = store_->FindBlankRun(blank_planes_, n_, start, limit, 1, true);
    if ((flags_ & kToLastBlankRun) != 0) {
      last = std::min(r2.last, e);
    } else {
      // Without a blank run the window ends one step before its start, so it holds no rows.
      last = r2.HasRows() ? r2.first - u.step : start - u.step;
    }
  }
  return {plane_, start, last, u.step};
}
