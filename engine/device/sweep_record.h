#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/device/row_window.h"
#include "engine/prncore_api.h"

class PlaneSourceBase;
class RasterStore;

// One pen of a sweep as the state machines hand it over.
struct SweepPen {
  int32_t pen = 0;            // the plane it prints: 0 black, 1-3 colour (first-bit plane)
  uint16_t resolution = 600;  // horizontal, of the pen's data
  int32_t left = 0;           // ink edges, grid dots; the same for every pen of a sweep
  int32_t right = -1;
  uint16_t first_nozzle = 0;
  uint16_t last_nozzle = 0;
  RowWindow rows;                           // the rows the pen prints
  const PlaneSourceBase* source = nullptr;  // the template to bind (not owned)
};

constexpr int kMaxSweepPens = 4;

// Direction rules of a sweep: 1 and 2 fixed (2: positions increase), 3 the
// nearer start, 4 as the previous sweep, 5 opposite to it.
enum : int32_t {
  kDirectionDecreasing = 1,
  kDirectionIncreasing = 2,
  kDirectionNearest = 3,
  kDirectionSame = 4,
  kDirectionOpposite = 5,
};

// Queue rules: where the scheduler puts the sweep.
enum : int32_t { kQueueFront = 0, kQueueAppend = 1 };

// What the scheduler takes from a record when it queues it.
struct PRNCORE_API SweepSummary {
  int32_t speed = 0;
  int32_t direction = 0;  // the rule, then the direction chosen for the sweep
  int32_t paper_position = 0;
  uint8_t pen_count = 0;
  std::array<SweepPen, kMaxSweepPens> pens{};

  std::span<const SweepPen> Pens() const { return {pens.data(), pen_count}; }
  // Every pen has its right edge before its left: nothing to print.
  bool IsEmpty() const;
};

// One sweep as a state machine plans it: the pens with their rows and
// sources, and the plane windows the sweep finishes (marked swept in the
// store when the record is made, consumed when its data has gone out).
class PRNCORE_API SweepRecord {
 public:
  // At most four pens are kept.
  SweepRecord(RasterStore* store, int32_t speed, int32_t direction_rule, int32_t paper_position,
              std::span<const RowWindow> plane_windows, std::span<const SweepPen> pens);
  ~SweepRecord();
  SweepRecord(const SweepRecord&) = delete;
  SweepRecord& operator=(const SweepRecord&) = delete;

  SweepSummary Summarize() const;
  // Gives the finished plane windows back to the store.
  void Consume(RasterStore* store) const;
  // For a sweep too large for the printer's buffer: the first call makes
  // both halves, answers the half of the later rows (rule 4, with the plane
  // windows) and keeps the half of the earlier rows (the given rule, no
  // plane windows), which the second call answers.
  std::unique_ptr<SweepRecord> Split(int32_t direction_rule);

  RasterStore* store() const { return store_; }
  int32_t speed() const { return speed_; }
  int32_t direction_rule() const { return direction_rule_; }
  int32_t paper_position() const { return paper_position_; }
  std::span<const RowWindow> plane_windows() const { return plane_windows_; }
  std::span<const SweepPen> pens() const { return {pens_.data(), pen_count_}; }
  int32_t queue_rule() const { return queue_rule_; }
  void set_queue_rule(int32_t rule) { queue_rule_ = rule; }

 private:
  SweepRecord() = default;

  std::vector<RowWindow> plane_windows_;
  int32_t speed_ = 0;
  int32_t direction_rule_ = 0;
  int32_t paper_position_ = 0;
  uint8_t pen_count_ = 0;
  std::array<SweepPen, kMaxSweepPens> pens_{};
  RasterStore* store_ = nullptr;
  std::unique_ptr<SweepRecord> earlier_half_;
  int32_t queue_rule_ = kQueueAppend;
};
