#include "engine/device/sweep_pacing_estimator.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/win/clock.h"

namespace {

// An estimator on the manual clock.
struct Paced {
  // Two sweep ticks `seed` ms apart: the estimate starts at `seed` and the
  // estimator adapts from then on.
  void Seed(int32_t quality, uint32_t seed) {
    estimator.SetQuality(quality);
    estimator.StartTiming();
    estimator.OnSweep();
    clock.Advance(seed);
    estimator.OnSweep();
  }
  // The next sweep comes `ms` later; answers the adapted estimate.
  uint32_t After(uint32_t ms) {
    clock.Advance(ms);
    estimator.OnSweep();
    return estimator.GetEstimate();
  }

  win::ManualClock& clock;
  SweepPacingEstimator estimator{{8, 16}, {8, 2}};
};

class EstimatorTest : public ::testing::Test {
 protected:
  win::ManualClock clock_{100000};
  Paced paced_{clock_};
  SweepPacingEstimator& estimator_ = paced_.estimator;
  void Seed(int32_t quality, uint32_t seed) { paced_.Seed(quality, seed); }
  uint32_t After(uint32_t ms) { return paced_.After(ms); }
};

TEST_F(EstimatorTest, NothingBeforeTheSecondSweep) {
  estimator_.SetQuality(1);
  estimator_.StartTiming();
  clock_.Advance(500);
  estimator_.OnSweep();
  EXPECT_EQ(estimator_.GetEstimate(), 0u);
  EXPECT_EQ(estimator_.query_count(), 1u);
}

TEST_F(EstimatorTest, RisesByTheUpGainAtMostDoublingAndCapped) {
  Seed(0, 0);
  EXPECT_EQ(After(50), 6u);  // 0 + 50 x 8 / 64; a change of 6 is not small
  EXPECT_EQ(estimator_.raw_estimate(), 6u);
  EXPECT_EQ(After(1000), 12u) << "at most twice the old estimate";
  EXPECT_EQ(After(1000), 24u);
}

TEST_F(EstimatorTest, NeverAboveTenSeconds) {
  Seed(1, 8000);
  EXPECT_EQ(After(60000), 10000u);
  // Sweeps 24000 and 24008 ms apart lift 8000 to exactly 10000 and to one past it.
  for (uint32_t ms : {24000u, 24008u}) {
    Paced p{clock_};
    p.Seed(1, 8000);
    EXPECT_EQ(p.After(ms), 10000u) << ms;
  }
}

TEST_F(EstimatorTest, FallsByTheDownGainOfTheQuality) {
  Seed(1, 1000);
  EXPECT_EQ(After(200), 800u);  // 1000 - 800 x 16 / 64
  Paced slow{clock_};
  slow.Seed(0, 1000);
  // 1000 - 800 x 2 / 64 = 975 is a small change: the estimate decays 5 %.
  EXPECT_EQ(slow.After(200), 950u);
  EXPECT_EQ(slow.estimator.raw_estimate(), 975u);
}

TEST_F(EstimatorTest, AStableEstimateDecaysFromSixteenOn) {
  Seed(1, 100);
  EXPECT_EQ(After(100), 95u);
  Paced fresh{clock_};
  fresh.Seed(1, 10);
  EXPECT_EQ(fresh.After(10), 10u);
  // From 1700: a fall to 1600 changes by exactly a sixteenth and is kept;
  // a fall to 1601 changes by less and decays 5 % instead.
  for (const auto& [ms, want] : {std::pair{1300u, 1600u}, std::pair{1304u, 1615u}}) {
    Paced p{clock_};
    p.Seed(1, 1700);
    EXPECT_EQ(p.After(ms), want) << ms;
  }
}

TEST_F(EstimatorTest, ProducerWaitsCountOnce) {
  Seed(1, 100);
  clock_.Advance(30);
  EXPECT_EQ(estimator_.OnProducerWait(), 30u);
  clock_.Advance(20);
  EXPECT_EQ(estimator_.OnProducerWait(), 20u);
  EXPECT_EQ(estimator_.waiting_time(), 50u);
  clock_.Advance(10);
  estimator_.OnProducerResume();
  // t = 10 (the last tick) + 50 waited = 60: 100 - 40 x 16 / 64 = 90.
  EXPECT_EQ(estimator_.GetEstimate(), 90u);
  EXPECT_EQ(estimator_.waiting_time(), 0u);
}

TEST_F(EstimatorTest, QualityTwoKeepsTheEstimateAtZero) {
  Seed(2, 300);
  EXPECT_EQ(estimator_.GetEstimate(), 0u);
  EXPECT_EQ(After(5000), 0u);
  EXPECT_EQ(estimator_.up_gain(), 0);
  EXPECT_EQ(estimator_.down_gain(), 0);
  estimator_.SetQuality(7);  // unknown: the gains stay
  EXPECT_EQ(estimator_.up_gain(), 0);
  estimator_.SetQuality(1);
  EXPECT_EQ(estimator_.down_gain(), 16);
  estimator_.SetQuality(0);
  EXPECT_EQ(estimator_.down_gain(), 2);
}

}  // namespace
