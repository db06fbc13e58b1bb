#pragma once
#include <cstdint>
#include <memory>

#include "engine/device/ms_clock.h"
#include "engine/prncore_api.h"

// A running estimate, in milliseconds, of how long the host takes per sweep:
// the time between sweeps plus the time the row producer waited for room in
// the raster store. One per print-mode table, shared by its pages.
class PRNCORE_API SweepPacingEstimator {
 public:
  struct Gains {
    uint16_t up;
    uint16_t down;
  };

  // The print-mode table passes (8, 16) for quality 1 and (8, 2) for 0.
  SweepPacingEstimator(Gains quality1, Gains quality0);
  ~SweepPacingEstimator();
  SweepPacingEstimator(const SweepPacingEstimator&) = delete;
  SweepPacingEstimator& operator=(const SweepPacingEstimator&) = delete;

  // 0 and 1 take their gain pair, 2 stops adapting (the estimate stays 0);
  // another value keeps the gains.
  void SetQuality(int32_t quality);
  // The scheduler's mark before the first sweep of a page: the last tick is
  // now.
  void StartTiming();
  // A sweep for a paper position beyond the last one; the second sweep seeds
  // the estimate and starts adapting.
  void OnSweep();
  // The producer checks again for room in a full ring; answers the interval
  // since the last tick, which counts as waiting time.
  uint32_t OnProducerWait();
  void OnProducerResume();
  // Adapts (from the second sweep on) and answers the estimate.
  uint32_t GetEstimate();

  uint32_t sweep_count() const { return sweep_count_; }
  uint32_t query_count() const { return query_count_; }
  uint32_t raw_estimate() const { return raw_estimate_; }
  uint32_t waiting_time() const { return waiting_time_; }
  uint16_t up_gain() const { return gains_.up; }
  uint16_t down_gain() const { return gains_.down; }

 private:
  void Tick();
  void Adapt();

  uint32_t sweep_count_ = 0;
  uint32_t query_count_ = 0;
  uint32_t last_tick_ = 0;
  uint32_t previous_tick_ = 0;
  uint32_t raw_estimate_ = 0;
  uint32_t estimate_ = 0;
  std::unique_ptr<Clock> clock_;
  int32_t quality_set_ = 0;
  int32_t adapting_ = 0;
  Gains quality1_;
  Gains quality0_;
  int32_t quality_ = 0;
  Gains gains_{0, 0};
  uint32_t waiting_time_ = 0;
};
