// Numbers of the status monitor that a user or a peer sees: how long the
// retry timer runs and how long a job status text may grow.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"

namespace {

class WatcherPinnedValues : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    dialog = ui::CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    context.statusDialog = dialog;
  }
  void TearDown() override {
    StopRetryTimer(context);
    ui::DestroyWindow(dialog);
    RootTest::TearDown();
  }
  ui::HWND dialog = nullptr;
  PrinterContext context;
};

TEST_F(WatcherPinnedValues, TheRetryTimerEndsAtItsSixthTick) {
  PortLockTable table(1, {[](PrinterContext&, bool) {}, [](PrinterContext&, bool) {}});
  StartRetryTimer(context);
  for (int tick = 1; tick <= 5; ++tick) {
    RetryTick(context, table);
    ASSERT_EQ(context.retryTimer, kRetryTimerId) << "stopped at tick " << tick;
  }
  RetryTick(context, table);
  EXPECT_EQ(context.retryTimer, 0u);
}

TEST_F(WatcherPinnedValues, AJobStatusTextIsCutTo255Characters) {
  struct Case {
    size_t message;
    size_t length;
  } cases[] = {{242, 255}, {241, 254}, {400, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatJobStatusText(std::u16string(c.message, u'x').c_str(), 30, 0x12345678).size(), c.length)
        << c.message;
}

}  // namespace
