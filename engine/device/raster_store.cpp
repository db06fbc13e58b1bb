/*
 * Buffers a page's rows in one ring per plane and answers window, blank-run and ink queries on
 * them in 600-dpi grid rows. Configure and AllocateRings come first: the plane lists decide which
 * ring gets which slot, and a plane without a ring drops its data. AddRow then fills the rings,
 * while MarkSwept and Consume pass sweep progress on to them. A full ring makes AddRow wait inside
 * a message loop, so calls that free room or abort the page can arrive on the same thread in the
 * middle of a row. The first failure sticks in failure_ and turns away later rows.
 */
#include "engine/device/raster_store.h"

#include <algorithm>

#include "engine/device/message_pump.h"
#include "engine/device/sweep_pacing_estimator.h"
#include "platform/win/clock.h"

namespace {

constexpr int32_t kGrid = 600;  // dots and rows per inch of the paper grid

}  // namespace

RasterStore::RasterStore(SweepPacingEstimator* estimator) : estimator_(estimator) {}

RasterStore::~RasterStore() = default;

template <typename Visit>
void RasterStore::PlaneList::NextRow(Visit visit) {
  // The terminator is consumed too, so the next call starts just behind it: with {0, 1, 7, 2, 7}
  // one row visits 0 and 1, the next visits 2, and the third starts over. The size bound ends a
  // list that has no terminator, and an empty list never reaches the modulo.
  for (size_t i = 0; i < planes.size(); ++i) {
    const uint8_t plane = planes[position];
    position = (position + 1) % planes.size();
    if (plane == kPlaneListEnd) break;
    visit(plane);
  }
}

void RasterStore::Configure(std::span<const uint8_t> list_a, std::span<const uint8_t> list_b, uint8_t row_ratio) {
  list_a_.planes.assign(list_a.begin(), list_a.end());
  // The kept place is wrapped to the new length, since NextRow indexes with it unchecked.
  list_a_.position = list_a_.planes.empty() ? 0 : list_a_.position % list_a_.planes.size();
  list_b_.planes.assign(list_b.begin(), list_b.end());
  list_b_.position = 0;
  row_ratio_ = row_ratio;
}

int32_t RasterStore::AllocateRings(const StoreLayout& layout) {
  // The old rings go first, so their unread rows are lost even when the new layout is refused.
  for (auto& ring : rings_) ring.reset();
  if (layout.record_count != 0 && layout.records == nullptr) return 0;
  bool all = true;
  for (uint8_t i = 0; i < layout.record_count; ++i) {
    const PlaneRecord& r = layout.records[i];
    const int32_t units_per_dot = r.x_resolution1 != 0 ? layout.units_per_inch / r.x_resolution1 : 0;
    if (r.plane >= kPlaneCount || units_per_dot <= 0 || r.x_resolution2 == 0 || r.y_resolution1 == 0 ||
        r.y_resolution2 == 0) {
      all = false;
      // A bad record only clears the result; the remaining records still get their rings, so a
      // return of 0 can leave the store partly usable.
      continue;
    }
    // Dots are rounded up to whole bytes: at 600 units per inch and 300 dpi a dot is 2 units, so a
    // width of 4810 gives 2405 dots and 301 bytes.
    const int32_t bytes_per_row = (layout.printable_width / units_per_dot + 7) / 8;
    if (bytes_per_row <= 0 || bytes_per_row > UINT16_MAX) {
      all = false;
      continue;
    }
    // Resolutions become grid steps here, for example 300 dpi becomes 2 and 600 dpi becomes 1.
    const PlaneRing::Shape shape{r.depth,
                                 static_cast<uint16_t>(bytes_per_row),
                                 static_cast<uint16_t>(kGrid / r.y_resolution1),
                                 static_cast<uint16_t>(kGrid / r.y_resolution2),
                                 static_cast<uint16_t>(kGrid / r.x_resolution1),
                                 static_cast<uint16_t>(kGrid / r.x_resolution2)};
    rings_[r.plane] = PlaneRing::Create(shape, estimator_);
    if (!rings_[r.plane]) {
      all = false;
      continue;
    }
    // An abort may come before the rings exist, so each new ring has to be told of it.
    if (aborted_) rings_[r.plane]->SetAbort();
  }
  return all ? 1 : 0;
}

int32_t RasterStore::AddRow(std::span<const RowSlot> slots) {
  if (failure_ != kRasterStoreOk) return failure_;
  int32_t status = kRasterStoreOk;
  size_t k = 0;
  list_a_.NextRow([&](uint8_t plane) {
    // Planes beyond the supplied slots get an empty slot. After a failure the visits go on without
    // storing, which still moves the list to the end of its row.
    const RowSlot slot = k < slots.size() ? slots[k] : RowSlot{};
    ++k;
    if (status == kRasterStoreOk) status = StoreInRing(plane, slot);
  });
  list_b_.NextRow([&](uint8_t plane) {
    if (status == kRasterStoreOk) status = StoreInRing(plane, RowSlot{});
  });
  // Counts only rows that were stored completely, each as row_ratio_ rows.
  if (status == kRasterStoreOk) row_count_ += row_ratio_;
  return status;
}

int32_t RasterStore::StoreInRing(uint8_t plane, const RowSlot& slot) {
  PlaneRing* ring = Ring(plane);
  if (ring == nullptr) return kRasterStoreOk;
  if (!ring->HasRoom()) {
    const int32_t status = WaitForRoom(*ring);
    if (status != kRasterStoreOk) return status;
  }
  ring->Store(slot);
  return kRasterStoreOk;
}

// Only the thread's window procedures (the status and cancel handling) can
// change anything while the row waits, so the wait dispatches them and looks
// again, on the platform clock, until a bound.
int32_t RasterStore::WaitForRoom(PlaneRing& ring) {
  const uint32_t start = win::GetTickCount();
  while (!ring.HasRoom()) {
    if (ring.aborted() || aborted_) return failure_ = kRasterStoreCancelled;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. Storing the status in failure_ makes AddRow refuse later rows without another wait.
    if (win::GetTickCount() - start >= wait_limit_ms_) return failure_ = kRasterStoreFull;
    if (estimator_ != nullptr) estimator_->OnProducerWait();
    PumpMessages(kPumpRemove);
    // Room made by the messages just dispatched is used at once, without sleeping a step.
    if (!ring.HasRoom()) win::Sleep(kRasterStoreWaitStepMs);
  }
  if (estimator_ != nullptr) estimator_->OnProducerResume();
  return kRasterStoreOk;
}

RowWindow RasterStore::Clamped(RowWindow window) const {
  // The limit row itself is excluded: limit 100 with step 2 gives a last row of at most 98. The
  // result may end before its first row, which means an empty window.
  if (limit_active_ && window.last > limit_row_ - window.step) window.last = limit_row_ - window.step;
  return window;
}

RowWindow RasterStore::PendingWindow(uint8_t plane, bool clamp) const {
  const PlaneRing* ring = Ring(plane);
  if (ring == nullptr) return {plane, 0, -1, 1};
  const RowWindow w = ring->PendingWindow(plane);
  return clamp ? Clamped(w) : w;
}

RowWindow RasterStore::MarkedWindow(uint8_t plane, bool clamp) const {
  const PlaneRing* ring = Ring(plane);
  if (ring == nullptr) return {plane, 0, -1, 1};
  const RowWindow w = ring->MarkedWindow(plane);
  return clamp ? Clamped(w) : w;
}

template <typename Match>
RowWindow RasterStore::FindRun(Match match, int32_t minimum, int32_t start, int32_t end, int32_t direction) const {
  if (direction != 0 && direction != 1) return {0, 0, 0, 0};
  // 64-bit counters let the scan step past either end of the int32_t range without overflow.
  int64_t run = 0;
  int64_t candidate;
  if (direction == 0) {
    candidate = start;
    for (int64_t r = start; r <= end; ++r) {
      if (match(static_cast<int32_t>(r))) {
        ++run;
      } else {
        // A run that is long enough ends the scan only at its first mismatch, so the whole run is
        // returned, not just the minimum. With matches at 2 and 5 to 7 in rows 0 to 9 and a
        // minimum of 2, row 2 is discarded and 5 to 7 is the result.
        if (run >= minimum) break;
        run = 0;
        candidate = r + 1;
      }
    }
  } else {
    candidate = end;
    for (int64_t r = end; r >= start; --r) {
      if (match(static_cast<int32_t>(r))) {
        ++run;
      } else {
        if (run >= minimum) break;
        run = 0;
        candidate = r - 1;
      }
    }
  }
  if (run == 0 || run < minimum) return {0, start, start - 1, 1};
  if (direction == 0) return {0, static_cast<int32_t>(candidate), static_cast<int32_t>(candidate + run - 1), 1};
  // Scanning backward, candidate is the run's highest row, so the first row is counted back from
  // it: candidate 7 with a run of 3 gives 5 to 7.
  return {0, static_cast<int32_t>(candidate - run + 1), static_cast<int32_t>(candidate), 1};
}

RowWindow RasterStore::FindBlankRun(std::span<const uint8_t> planes, int32_t minimum, int32_t start, int32_t end,
                                    int32_t direction, bool clamp) const {
  if (clamp && limit_active_) end = std::min(end, limit_row_ - 1);
  return FindRun([&](int32_t row) { return AllBlank(planes, row); }, minimum, start, end, direction);
}

RowWindow RasterStore::FindDataRun(std::span<const uint8_t> planes, int32_t minimum, int32_t start, int32_t end,
                                   int32_t direction) const {
  // Unlike the blank search, this one applies an active limit unconditionally.
  if (limit_active_) end = std::min(end, limit_row_ - 1);
  return FindRun([&](int32_t row) { return AnyInk(planes, row); }, minimum, start, end, direction);
}

void RasterStore::MarkSwept(uint8_t plane, const RowWindow& window) {
  if (PlaneRing* ring = Ring(plane)) ring->MarkSwept(window);
}

void RasterStore::Consume(uint8_t plane, const RowWindow& window) {
  if (PlaneRing* ring = Ring(plane)) ring->Consume(window);
}

int32_t RasterStore::LeftmostInk(uint8_t plane, const RowWindow& window) const {
  const PlaneRing* ring = Ring(plane);
  return ring != nullptr ? ring->LeftmostInk(window) : 0;
}

int32_t RasterStore::RightmostInk(uint8_t plane, const RowWindow& window) const {
  const PlaneRing* ring = Ring(plane);
  // Lies left of LeftmostInk's 0 for a missing ring, so the two together describe an empty span.
  return ring != nullptr ? ring->RightmostInk(window) : -8;
}

void RasterStore::SetRowFlag(uint8_t plane, int32_t grid_row, uint8_t flag) {
  if (PlaneRing* ring = Ring(plane)) ring->SetRowFlag(grid_row, flag);
}

uint8_t RasterStore::GetRowFlag(uint8_t plane, int32_t grid_row) const {
  const PlaneRing* ring = Ring(plane);
  return ring != nullptr ? ring->GetRowFlag(grid_row) : 0;
}

bool RasterStore::AllBlank(std::span<const uint8_t> planes, int32_t grid_row) const {
  for (uint8_t plane : planes) {
    const PlaneRing* ring = Ring(plane);
    if (ring != nullptr && !ring->IsBlank(grid_row)) return false;
  }
  return true;
}

std::unique_ptr<RowReader> RasterStore::CreateReader(uint8_t plane, uint16_t dot_width, const RowWindow& window) const {
  const PlaneRing* ring = Ring(plane);
  return ring != nullptr ? ring->CreateReader(dot_width, window) : nullptr;
}

void RasterStore::SetRowLimit(int32_t grid_row, uint16_t value) {
  limit_active_ = true;
  limit_row_ = grid_row;
  limit_value_ = value;
}

void RasterStore::Abort() {
  aborted_ = true;
  // Replaces an earlier full status as well. Nothing in this class clears it or aborted_, so an
  // aborted store takes no more rows.
  failure_ = kRasterStoreCancelled;
  for (auto& ring : rings_)
    if (ring) ring->SetAbort();
}
