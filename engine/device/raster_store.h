#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/device/plane_ring.h"
#include "engine/device/row_window.h"
#include "engine/device/store_layout.h"
#include "engine/prncore_api.h"

class SweepPacingEstimator;

enum : int32_t {
  kRasterStoreOk = 0,
  kRasterStoreCancelled = -6,  // the page was aborted; the row was dropped
  kRasterStoreFull = -1201,    // a plane ring stayed full past the wait bound
};

// How long a row waits for room in a full ring before the page gives up:
// longer than the printer's longest dry wait after a sweep (120 s).
constexpr uint32_t kRasterStoreWaitLimitMs = 180000;
// The wait looks for room again after this many milliseconds.
constexpr uint32_t kRasterStoreWaitStepMs = 10;

// The rows of one page that are not yet printed: one ring per ink plane of
// the selected raster format, and the queries the sweep state machines ask
// of them. All row positions are grid rows of the 600-dpi paper grid.
class PRNCORE_API RasterStore {
 public:
  // The estimator is not owned and may be null.
  explicit RasterStore(SweepPacingEstimator* estimator);
  ~RasterStore();
  RasterStore(const RasterStore&) = delete;
  RasterStore& operator=(const RasterStore&) = delete;

  // The selected entry's plane lists, read cyclically a row at a time up to
  // each 7: list A names the ring of each slot of a row, list B the rings
  // that get a blank row. List B starts again; list A keeps its place.
  void Configure(std::span<const uint8_t> list_a, std::span<const uint8_t> list_b, uint8_t row_ratio);
  // Replaces the rings by one per plane record; non-zero when every ring
  // could be made.
  int32_t AllocateRings(const StoreLayout& layout);

  // Hands each slot of a row to its ring and blank rows to list B's rings.
  // A full ring waits, dispatching the thread's window messages, until room
  // is made, the page is aborted (-6) or the wait bound passes (-1201, and
  // every later row of the page is dropped at once with it).
  int32_t AddRow(std::span<const RowSlot> slots);

  RowWindow PendingWindow(uint8_t plane, bool clamp) const;
  RowWindow MarkedWindow(uint8_t plane, bool clamp) const;
  // Direction 0 scans forward, 1 backward; another direction gives the
  // all-zero window. A run not found is {start, start - 1, step 1}.
  RowWindow FindBlankRun(std::span<const uint8_t> planes, int32_t minimum, int32_t start, int32_t end,
                         int32_t direction, bool clamp) const;
  RowWindow FindDataRun(std::span<const uint8_t> planes, int32_t minimum, int32_t start, int32_t end,
                        int32_t direction) const;
  void MarkSwept(uint8_t plane, const RowWindow& window);
  void Consume(uint8_t plane, const RowWindow& window);
  int32_t LeftmostInk(uint8_t plane, const RowWindow& window) const;
  int32_t RightmostInk(uint8_t plane, const RowWindow& window) const;
  void SetRowFlag(uint8_t plane, int32_t grid_row, uint8_t flag);
  uint8_t GetRowFlag(uint8_t plane, int32_t grid_row) const;
  // Planes without a ring count as blank.
  bool AllBlank(std::span<const uint8_t> planes, int32_t grid_row) const;
  bool AnyInk(std::span<const uint8_t> planes, int32_t grid_row) const { return !AllBlank(planes, grid_row); }
  // Null when the plane has no ring or the dot width is not the ring's.
  std::unique_ptr<RowReader> CreateReader(uint8_t plane, uint16_t dot_width, const RowWindow& window) const;

  void SetRowLimit(int32_t grid_row, uint16_t value);
  void ClearRowLimit() { limit_active_ = false; }
  bool LimitActive() const { return limit_active_; }
  int32_t LimitRow() const { return limit_row_; }
  uint16_t GetLimitValue() const { return limit_value_; }
  void SetPageComplete(bool complete) { page_complete_ = complete; }
  bool PageComplete() const { return page_complete_; }
  // Every waiting and later row addition returns at once.
  void Abort();
  // How long a row waits for room before the page gives up.
  void SetWaitLimit(uint32_t ms) { wait_limit_ms_ = ms; }
  uint32_t WaitLimit() const { return wait_limit_ms_; }
  void ResetRows() { row_count_ = 0; }
  int32_t RowCount() const { return row_count_; }
  uint8_t RowRatio() const { return row_ratio_; }

  PlaneRing* Ring(uint8_t plane) const { return plane < kPlaneCount ? rings_[plane].get() : nullptr; }

 private:
  // A plane list and its place.
  struct PlaneList {
    std::vector<uint8_t> planes;
    size_t position = 0;
    // The planes of the next row: up to the next 7, never more than the
    // whole list.
    template <typename Visit>
    void NextRow(Visit visit);
  };

  int32_t StoreInRing(uint8_t plane, const RowSlot& slot);
  int32_t WaitForRoom(PlaneRing& ring);
  RowWindow Clamped(RowWindow window) const;
  template <typename Match>
  RowWindow FindRun(Match match, int32_t minimum, int32_t start, int32_t end, int32_t direction) const;

  SweepPacingEstimator* estimator_;
  std::array<std::unique_ptr<PlaneRing>, kPlaneCount> rings_;
  PlaneList list_a_;
  PlaneList list_b_;
  int32_t row_count_ = 0;
  uint8_t row_ratio_ = 1;
  bool page_complete_ = true;
  bool limit_active_ = false;
  int32_t limit_row_ = 0;
  uint16_t limit_value_ = 0;
  bool aborted_ = false;
  int32_t failure_ = kRasterStoreOk;  // the status that ends the page's rows
  uint32_t wait_limit_ms_ = kRasterStoreWaitLimitMs;
};
