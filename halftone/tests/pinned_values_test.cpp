// Values of the halftoning module that only show at a boundary, checked there.
#include <gtest/gtest.h>

#include "halftone/ht_diagnostics.h"

namespace {

TEST(PinnedStopwatch, ASecondOfTheCounterIsTenThousandTenthsOfAMillisecond) {
  // A span one count short of a second falls just below 10,000 tenths.
  const struct {
    uint32_t counts, tenths;
  } cases[] = {{1193182u, 10000u}, {1193181u, 9999u}};
  for (const auto& c : cases) {
    THTStopwatch s{};
    dotscrn::StopwatchReset(&s);
    dotscrn::StopwatchStartAt(&s, 0);
    dotscrn::StopwatchStopAt(&s, c.counts);
    EXPECT_EQ(s.total, c.tenths) << c.counts;
  }
}

}  // namespace
