/*
 * Estimates the milliseconds per sweep from clock ticks taken at sweeps and at the row producer's
 * waits and resumes. Tick shifts the last time into the previous one, so the interval in use lies
 * between the two latest events of whatever kind. Waiting time adds up until GetEstimate adapts,
 * which takes it in and clears it.
 */
#include "engine/device/sweep_pacing_estimator.h"

namespace {
constexpr uint32_t kEstimateCap = 10000;
}  // namespace

SweepPacingEstimator::SweepPacingEstimator(Gains quality1, Gains quality0)
    : clock_(std::make_unique<MsClock>()), quality1_(quality1), quality0_(quality0) {}

SweepPacingEstimator::~SweepPacingEstimator() = default;

void SweepPacingEstimator::SetQuality(int32_t quality) {
  quality_ = quality;
  if (quality == 0)
    gains_ = quality0_;
  else if (quality == 1)
    gains_ = quality1_;
  else if (quality == 2)
    gains_ = {0, 0};
  quality_set_ = 1;
}

void SweepPacingEstimator::Tick() {
  previous_tick_ = last_tick_;
  last_tick_ = clock_->SampleMilliseconds();
}

void SweepPacingEstimator::StartTiming() { last_tick_ = clock_->SampleMilliseconds(); }

void SweepPacingEstimator::OnSweep() {
  Tick();
  // The count is compared before it is raised, so this holds on the second sweep, the first with a
  // sweep before it to measure from.
  if (sweep_count_++ == 1) {
    estimate_ = last_tick_ - previous_tick_;
    adapting_ = 1;
  }
}

uint32_t SweepPacingEstimator::OnProducerWait() {
  Tick();
  const uint32_t interval = last_tick_ - previous_tick_;
  waiting_time_ += interval;
  return interval;
}

void SweepPacingEstimator::OnProducerResume() { Tick(); }

uint32_t SweepPacingEstimator::GetEstimate() {
  if (adapting_ != 0) Adapt();
  ++query_count_;
  return estimate_;
}

// Rises fast (at most doubling, capped) when the host falls behind, falls
// slowly, and decays by 5 % while the change is small. Times are unsigned
// 32-bit; products are taken wide so that a long stall cannot wrap them.
void SweepPacingEstimator::Adapt() {
  if (quality_ == 2) {
    estimate_ = 0;
    return;
  }
  const uint32_t t = (last_tick_ - previous_tick_) + waiting_time_;
  waiting_time_ = 0;
  const uint32_t old = estimate_;
  uint64_t next;
  if (t > old) {
    // Gains are in 64ths: with old 100, t 164 and a gain of 8 the estimate rises by 64 * 8 / 64 =
    // 8 to 108.
    next = old + ((static_cast<uint64_t>(t - old) * gains_.up) >> 6);
    // An estimate of 0 is exempt from the doubling limit, which would otherwise hold it at 0.
    if (old != 0 && next >= 2ull * old) next = 2ull * old;
    if (next >= kEstimateCap) next = kEstimateCap;
  } else {
    next = old - ((static_cast<uint64_t>(old - t) * gains_.down) >> 6);
  }
  const uint32_t fresh = static_cast<uint32_t>(next);
  raw_estimate_ = fresh;
  const uint32_t change = fresh > old ? fresh - old : old - fresh;
  // From old 100, a fresh value of 108 is taken, as the change of 8 is not below 108 / 16 = 6. A
  // fresh value of 103 is passed over and the estimate becomes 95.
  estimate_ = change < fresh / 16 ? old - static_cast<uint32_t>(old * 5ull / 100) : fresh;
}
