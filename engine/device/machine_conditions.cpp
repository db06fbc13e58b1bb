/*
 * Answers the state machines' guards with 1 or 0 from the raster store's windows, blank and ink
 * searches, and the sweep mark. Evaluating changes no member, so the answer follows the store and
 * mark as they are at that moment; plane lists are filled beforehand through AddPlane.
 */
#include "engine/device/machine_conditions.h"

#include <algorithm>

#include "engine/device/pen_layout.h"
#include "engine/device/raster_store.h"

namespace {
// A null operand counts as 0: AnyOf passes over it, AllOf fails on it, and Negation turns it into
// 1.
int32_t Eval(const MachineCondition* c) { return c != nullptr ? c->Evaluate() : 0; }

int32_t Counted(const RasterStore& store, uint8_t plane, int32_t which, bool clamp) {
  const RowWindow w = which == kCountUnmarked ? store.MarkedWindow(plane, clamp) : store.PendingWindow(plane, clamp);
  return w.RowCount();
}
}  // namespace

int32_t AnyOf::Evaluate() const { return Eval(a_) != 0 || Eval(b_) != 0 ? 1 : 0; }
int32_t AllOf::Evaluate() const { return Eval(a_) != 0 && Eval(b_) != 0 ? 1 : 0; }
int32_t Negation::Evaluate() const { return Eval(a_) == 0 ? 1 : 0; }

int32_t ValueLess::Evaluate() const {
  if (a_ == nullptr || b_ == nullptr) return 0;
  return a_->Evaluate() < b_->Evaluate() ? 1 : 0;
}

int32_t UnmarkedAtLeast::Evaluate() const {
  return store_->MarkedWindow(plane_, false).RowCount() >= n_ ? 1 : 0;
}

int32_t PendingAtLeast::Evaluate() const { return store_->PendingWindow(plane_, true).RowCount() >= n_ ? 1 : 0; }

int32_t PageEndWithin::Evaluate() const {
  // Before the page is complete, a small count may only mean that more rows are still to come. The
  // count is unclamped, so a row limit is not mistaken for the page's end.
  return store_->PageComplete() && Counted(*store_, plane_, which_, false) <= n_ ? 1 : 0;
}

int32_t LimitWithin::Evaluate() const {
  return store_->LimitActive() && Counted(*store_, plane_, which_, true) <= n_ &&
                 (store_->GetLimitValue() & mask_) != 0
             ? 1
             : 0;
}

bool RunAhead::AddPlane(uint8_t plane) {
  if (planes_.size() >= kMaxPlanes) return false;
  planes_.push_back(plane);
  return true;
}

bool RunAhead::Bounds(const RowWindow& w, int32_t& start, int32_t& end) const {
  start = w.first + offset_;
  // Summed in 64 bits so that large row numbers cannot overflow. A window of rows 100 to 300 with
  // step 2, offset 0 and length 1 is searched from 100 to 101.
  end = static_cast<int32_t>(std::min<int64_t>(int64_t{w.first} + length_, int64_t{w.last} + w.step - 1));
  return end >= start;
}

int32_t BlankAhead::Evaluate() const {
  int32_t start = 0;
  int32_t end = 0;
  if (!Bounds(store_->PendingWindow(plane_, true), start, end)) return 0;
  return store_->FindBlankRun(planes_, run_, start, end, 0, true).HasRows() ? 1 : 0;
}

int32_t InkAhead::Evaluate() const {
  int32_t start = 0;
  int32_t end = 0;
  if (!Bounds(store_->MarkedWindow(plane_, true), start, end)) return 0;
  return store_->FindDataRun(planes_, run_, start, end, 0).HasRows() ? 1 : 0;
}

int32_t WindowReaches::Evaluate() const {
  const int32_t r = layout_->RowUnderNozzle(*mark_ + offset_, pen_, nozzle_);
  return store_->PendingWindow(plane_, false).last >= r || store_->PageComplete() ? 1 : 0;
}

bool InkUnderNozzles::AddPlane(uint8_t plane) {
  if (planes_.size() >= kMaxPlanes) return false;
  planes_.push_back(plane);
  return true;
}

int32_t InkUnderNozzles::Evaluate() const {
  if (planes_.empty()) return 0;
  // The first listed plane's window bounds the search for all the listed planes.
  const RowWindow w = store_->PendingWindow(planes_[0], false);
  const int32_t ra = std::max(layout_->RowUnderNozzle(*mark_ + offset_, pen_, first_), w.first);
  const int32_t rb = std::min(layout_->RowUnderNozzle(*mark_ + offset_, pen_, last_), w.last);
  if (rb < ra) return 0;
  // Asks for a blank run as long as the whole span: for rows 200 to 209 all ten must be blank, and
  // anything less counts as ink.
  const RowWindow blank = store_->FindBlankRun(planes_, rb - ra + 1, ra, rb, 0, false);
  return blank.first == ra && blank.last >= rb ? 0 : 1;
}

int32_t RangeAtLeast::Evaluate() const {
  return range_ != nullptr && range_->GetWindow().RowCount() >= n_ ? 1 : 0;
}
