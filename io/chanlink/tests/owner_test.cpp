// The port owner: CHANLINK starts PORTHOST from the printer-driver
// directory and steers its poll timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/root.h"

namespace {

using namespace chanlink_test;

class PortHost : public ChanlinkTest {
 protected:
  bool OwnsThePorts() override { return false; }
  void Settings() override {
    ChanlinkTest::Settings();
    Set(u"MIN_POLL_INTERVAL", u"30");
    Set(u"MAX_POLL_INTERVAL", u"60");
  }
  std::vector<std::string> HostLog() {
    std::vector<std::string> lines;
    std::ifstream f(win::RuntimeRoot() / "porthost.log");
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  template <class F>
  bool WaitFor(F done) {
    for (int i = 0; i < 2500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(PortHost, IsStartedOnceSteeredAndClosedAfterTheLastChannel) {
  ASSERT_NE(MLCGetPortHandle(0), 0u);
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, chanlink::kStreamChannel, 4096, &handle), 1);
  EXPECT_EQ(+Global().bMLCSetupDone, 1u);
  // The port owner is there: a second setup changes nothing.
  EXPECT_EQ(MLCSetup(ui::HwndToValue(owner_)), 0);
  // Its polls find the port idle (18); data brings the long interval back (19).
  EXPECT_TRUE(WaitFor([&] { return Global().wPollTimerState == 18; }));
  WithMlc([](printer::MlcPeripheral& m) { m.Send(2, Bytes(10, 'x')); });
  EXPECT_TRUE(WaitFor([&] { return Global().wPollTimerState == 19; }));
  EXPECT_EQ(MLCCloseChannel(handle), 1);
  EXPECT_TRUE(WaitFor([&] { return !HostLog().empty() && HostLog().back() == "ended"; }));
  const std::vector<std::string> log = HostLog();
  const std::vector<std::string> expected = {"MLCSetup 1", "1125 19 60", "1125 18 30", "1125 19 60",
                                             "1125 17 0",  "WM_CLOSE",   "ended"};
  // Between the steering commands PORTHOST may have been told to poll at once.
  std::vector<std::string> steering;
  for (const std::string& line : log)
    if (line != "1126") steering.push_back(line);
  EXPECT_EQ(steering, expected);
  EXPECT_EQ(MLCReleasePortHandle(MLCGetPortHandle(0)), 1);
}

// A port owner that ends without calling MLCSetup: the open fails within
// its bound, and no link is brought up.
TEST_F(PortHost, AnOwnerThatNeverCallsSetupFailsTheOpen) {
  // The tests' helper, started without arguments, ends at once.
  const std::filesystem::path fake = root() / "drivers" / "porthost";
  std::filesystem::remove(fake);
  std::filesystem::create_symlink(testing_support::TestBinDir() / "chanlink_helper", fake);
  ASSERT_NE(MLCGetPortHandle(0), 0u);
  // The 10 s bound of each start runs on the platform clock, moved along here.
  win::ManualClock clock;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      clock.Advance(500);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  uint16_t handle = 0;
  EXPECT_EQ(Open(2, chanlink::kStreamChannel, 4096, &handle), -7);
  done = true;
  ticker.join();
  EXPECT_EQ(+Global().bMLCSetupDone, 0u);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
  EXPECT_TRUE(Log().empty()) << "MLC bytes went out without a port owner";
  EXPECT_EQ(MLCReleasePortHandle(MLCGetPortHandle(0)), 1);
}

TEST_F(PortHost, KillHiddenExeWithoutAWindowOnlyResetsTheTimerState) {
  Global().wPollTimerState = 19;
  EXPECT_EQ(KillHiddenExe(), 1);
  EXPECT_EQ(+Global().wPollTimerState, 0);
}

}  // namespace
