// The retry timer: "status unavailable" while it runs, six ticks, the port
// re-taken on network ports and other systems.
#include <gtest/gtest.h>

#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/testing/os_version_switch.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/tests/both_clocks.h"

namespace {

class RetryTimer : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    dialog = ui::CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    context.statusDialog = dialog;
    context.statusReading = 1;
  }
  void TearDown() override {
    StopRetryTimer(context);
    ui::DestroyWindow(dialog);
    CSSetOSVersionForTest(3);
    RootTest::TearDown();
  }
  ui::HWND dialog = nullptr;
  PrinterContext context;
};

TEST_F(RetryTimer, StartsStopsAndEndsAtTheSixthTick) {
  StartRetryTimer(context);
  EXPECT_EQ(context.retryTimer, kRetryTimerId);
  EXPECT_EQ(context.devState.eventError, kStatusUnavailable);
  EXPECT_EQ(context.statusReading, 0u);
  EXPECT_FALSE(context.Idle());

  int takes = 0, releases = 0;
  PortLockTable table(1, {[&](PrinterContext&, bool) { ++takes; }, [&](PrinterContext&, bool) { ++releases; }});
  // The number itself, not the constant: the timer ends at its sixth tick.
  for (int tick = 1; tick <= 5; ++tick) RetryTick(context, table);
  EXPECT_EQ(context.retryTimer, kRetryTimerId);
  RetryTick(context, table);
  EXPECT_EQ(context.retryTimer, 0u);
  EXPECT_EQ(takes + releases, 0) << "a parallel port on system version 3 is not re-taken";
}

TEST_F(RetryTimer, ANetworkPortIsReTakenForced) {
  context.portType = kPortNetwork;
  std::vector<watchertest::BothClocks> released, taken;
  PortLockTable table(1, {[&](PrinterContext& c, bool forced) {
                            taken.emplace_back();
                            TakePortAt(c, forced);
                          },
                          [&](PrinterContext& c, bool forced) {
                            released.emplace_back();
                            ReleasePortAt(c, forced);
                          }});
  ASSERT_TRUE(table.AssignIndex(context));
  StartRetryTimer(context);
  // The tick waits a second between release and re-take, on the platform
  // clock: at once on a manual one, unless a busy machine turns that clock
  // too slowly and the real second passes first.
  win::ManualClock clock;
  RetryTick(context, table);
  ASSERT_EQ(released.size(), 1u) << "released, forced";
  ASSERT_EQ(taken.size(), 1u) << "taken again";
  EXPECT_GE(watchertest::LongerOf(released[0], taken[0]), 1000u)
      << "the tick waits a second before it takes the port again";
  EXPECT_EQ(context.relock, 0u);
  EXPECT_EQ(context.retryTicks, 1u) << "a failed re-take keeps the count";
  EXPECT_EQ(context.retryTimer, kRetryTimerId);
}

TEST_F(RetryTimer, SwitchedOffBySetting) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", 0);
  ASSERT_EQ(store.StoreDWord(u"bidiretry", 0), 0);
  StartRetryTimer(context);
  EXPECT_EQ(context.retryTimer, 0u);
  EXPECT_EQ(context.devState.eventError, 0u);
}

}  // namespace
