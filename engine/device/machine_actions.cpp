/*
 * Turns the raster store's state into sweep records, one action of a state machine at a time. A
 * sweep moves the shared mark, finds the rows under each ink's nozzles, raises their pass counts
 * and reports the rows that have had enough; a gobble reports blank rows with no pens. The row
 * limit actions only change the store and answer null, as an action does when nothing is printed
 * or retired.
 */
#include "engine/device/machine_actions.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/device/mode_arena.h"
#include "engine/device/pen_layout.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"

namespace {
constexpr int32_t kNoLeftEdge = 16000;

// A record that cannot be made is dropped: the action then printed nothing.
std::unique_ptr<SweepRecord> MakeRecord(RasterStore* store, int32_t speed, int32_t rule, int32_t position,
                                        const std::vector<RowWindow>& finished, std::span<const SweepPen> pens) {
  try {
    return std::make_unique<SweepRecord>(store, speed, rule, position, finished, pens);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

bool SweepAction::AddInk(const SweepInk& ink) {
  if (count_ >= kMaxInks) return false;
  inks_[count_++] = ink;
  return true;
}

std::unique_ptr<SweepRecord> SweepAction::Run(RasterStore& store, const PenLayout& layout, MachineNode** current) {
  *current = nullptr;
  // Without a head value the mark stays put. The new mark is kept even when no record results, so
  // conditions and later sweeps that share it see the move.
  const int32_t pos = head_ != nullptr ? head_->Evaluate() : *mark_;
  *mark_ = pos;

  std::vector<RowWindow> finished;
  std::array<SweepPen, kMaxInks> pens{};
  uint8_t pen_count = 0;
  int32_t total_rows = 0;
  int32_t sweep_left = kNoLeftEdge;
  int32_t sweep_right = 0;

  for (uint8_t i = 0; i < count_; ++i) {
    const SweepInk& ink = inks_[i];
    if (ink.sources == nullptr || ink.range == nullptr) continue;
    PlaneSourceBase* source = ink.sources->Current();
    // Advanced before the null test, so a null entry still uses up its turn.
    ink.sources->Advance();
    if (source == nullptr) continue;
    std::array<uint8_t, 2> planes{};
    const uint32_t plane_count = std::min<uint32_t>(source->GetPlanes(planes), 2);
    if (plane_count == 0) continue;
    const uint8_t plane = planes[0];
    // The plane comes from the source, not from ink.plane, and must be set before GetWindow for
    // the window to be that plane's.
    ink.range->SetPlane(plane);
    const RowWindow w = ink.range->GetWindow();
    const int32_t step = w.step > 0 ? w.step : 1;

    int32_t last_nozzle = ink.first_nozzle + ink.nozzle_count - 1;
    // Adds a nozzle for each row by which the window passes the last nozzle. With last nozzle 299
    // over row 1000, a window to row 1010 and a highest nozzle of 304, the wanted 309 is cut to
    // 304.
    if (extend_ != nullptr && extend_->Evaluate() != 0) {
      const int32_t reach = layout.RowUnderNozzle(pos, plane, last_nozzle);
      if (w.last > reach) last_nozzle = std::min<int32_t>(last_nozzle + (w.last - reach), ink.highest_nozzle);
    }

    // Takes a non-negative position down to a multiple of the row step: 1003 with step 2 gives
    // 1002.
    const int32_t head = pos - std::abs(pos % step);
    const int32_t first = std::max(w.first, layout.RowUnderNozzle(head, plane, ink.first_nozzle));
    const int32_t last = std::min(w.last, layout.RowUnderNozzle(head, plane, last_nozzle));
    const RowWindow rows{plane, first, last, step};
    const int32_t row_count = rows.RowCount();
    total_rows += row_count;

    for (uint32_t k = 0; k < plane_count; ++k) {
      const uint8_t x = planes[k];
      for (int32_t r = first; r <= last; r += step) {
        const uint8_t flag = store.GetRowFlag(x, r);
        // The count stops at 255; wrapping to 0 would make a printed row look untouched.
        store.SetRowFlag(x, r, static_cast<uint8_t>(flag < 255 ? flag + 1 : flag));
      }
      // Only the unbroken run from the first row is finished; a row short of passes holds back
      // those after it. From row 100 with step 2, counts 2, 2, 1 and two passes needed, r stops at
      // 104 and rows 100 to 102 are handed over.
      int32_t r = first;
      while (r <= last && store.GetRowFlag(x, r) >= passes_) r += step;
      if (r > first) finished.push_back({x, first, r - step, step});
    }

    const int32_t a = ink.cycle_a != nullptr ? ink.cycle_a->Next() : 0;
    const int32_t b = ink.cycle_b != nullptr ? ink.cycle_b->Next() : 0;
    int32_t left = kNoLeftEdge;
    int32_t right = 0;
    for (uint32_t k = 0; k < plane_count; ++k) {
      const RowWindow px{planes[k], first, last, step};
      left = std::min(left, store.LeftmostInk(planes[k], px));
      right = std::max(right, store.RightmostInk(planes[k], px));
    }
    left += a;
    right += b;
    sweep_left = std::min(sweep_left, left);
    sweep_right = std::max(sweep_right, right);

    SweepPen& pen = pens[pen_count++];
    pen.pen = plane;
    pen.resolution = ink.x_resolution;
    pen.rows = rows;
    pen.first_nozzle = static_cast<uint16_t>(layout.NozzleOverRow(head, first, plane));
    // Printed rows lie under consecutive nozzles whatever the step: rows 100 to 110 with step 2
    // are six rows and take six nozzles.
    pen.last_nozzle = static_cast<uint16_t>(pen.first_nozzle + row_count - 1);
    pen.source = source;
  }
  // The common edges are known only after the last ink, hence a second loop.
  for (uint8_t i = 0; i < pen_count; ++i) {
    pens[i].left = sweep_left;
    pens[i].right = sweep_right;
  }
  if (total_rows == 0) return nullptr;
  return MakeRecord(&store, speed_, direction_rule_, pos, finished, std::span(pens.data(), pen_count));
}

bool GobbleAction::AddPlane(uint8_t plane) {
  if (count_ >= kMaxPlanes) return false;
  planes_[count_++] = plane;
  return true;
}

std::unique_ptr<SweepRecord> GobbleAction::Run(RasterStore& store, const PenLayout&, MachineNode** current) {
  *current = nullptr;
  if (count_ == 0) return nullptr;
  const std::span<const uint8_t> planes(planes_.data(), count_);
  const RowWindow w = store.PendingWindow(planes_[0], true);
  const RowWindow r = store.FindBlankRun(planes, 1, w.first, w.last + w.step - 1, 0, true);
  // Only whole pairs of grid rows are retired: the run ends on an odd row.
  const int32_t last = r.last - ((r.last + r.step) % 2);
  // The run must start at the first pending row; retiring one further down would skip rows that
  // may hold ink.
  if (last < r.first || r.first != w.first) return nullptr;

  std::vector<RowWindow> finished;
  for (uint8_t plane : planes) {
    const int32_t m = std::max(store.PendingWindow(plane, true).step, 1);
    // Finds the last multiple of m whose m grid rows all end by last. With m 4, last 7 gives 4
    // (rows 4 to 7 fit), while last 5 gives 0.
    const int32_t end = (last + 1) % m == 0 ? last - last % m : last - last % m - m;
    finished.push_back({plane, r.first - r.first % m, end, m});
  }
  return MakeRecord(&store, 20, kDirectionIncreasing, 0, finished, {});
}

std::unique_ptr<SweepRecord> SetRowLimitAction::Run(RasterStore& store, const PenLayout&, MachineNode** current) {
  *current = nullptr;
  if (range_ != nullptr) {
    const RowWindow w = range_->GetWindow();
    // Past the last row means one step on: a window ending at row 98 with step 2 and offset 0 puts
    // the limit at 100.
    store.SetRowLimit(which_ == kLimitPastLastRow ? w.last + w.step + offset_ : w.first + offset_, value_);
  }
  return nullptr;
}

std::unique_ptr<SweepRecord> ClearRowLimitAction::Run(RasterStore& store, const PenLayout&, MachineNode** current) {
  *current = nullptr;
  store.ClearRowLimit();
  return nullptr;
}

std::unique_ptr<SweepRecord> NoAction::Run(RasterStore&, const PenLayout&, MachineNode** current) {
  *current = nullptr;
  return nullptr;
}
