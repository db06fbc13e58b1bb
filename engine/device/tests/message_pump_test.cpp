#include "engine/device/message_pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>

#include "engine/device/ms_clock.h"
#include "engine/device/scp_packet.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/command_stream.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"

namespace {

// A stand-in for the window layer: one queue of window procedures per thread.
thread_local std::deque<std::function<void()>> t_queue;
thread_local int t_peeks = 0;

bool Dispatch(bool remove) {
  ++t_peeks;
  if (t_queue.empty()) return false;
  std::function<void()> message = t_queue.front();
  if (remove) t_queue.pop_front();
  message();
  return true;
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_queue.clear();
    t_peeks = 0;
    win::SetMessageDispatcher(Dispatch);
  }
  void TearDown() override { win::SetMessageDispatcher(nullptr); }
};

TEST_F(PumpTest, DispatchesEveryPendingMessageOfTheThread) {
  std::vector<int> seen;
  t_queue.push_back([&] { seen.push_back(1); });
  t_queue.push_back([&] {
    seen.push_back(2);
    t_queue.push_back([&] { seen.push_back(3); });  // posted while dispatching
  });
  PumpMessages(kPumpRemove);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(t_queue.empty());

  // Another thread's messages are its own.
  std::thread other([] {
    t_queue.push_back([] {});
    PumpMessages(kPumpRemove);
    EXPECT_TRUE(t_queue.empty());
  });
  other.join();

  // Left queued, a message is dispatched once per call.
  t_queue.push_back([&] { seen.push_back(4); });
  PumpMessages(kPumpNoRemove);
  EXPECT_EQ(seen.back(), 4);
  EXPECT_EQ(t_queue.size(), 1u);
}

TEST_F(PumpTest, WithoutAWindowLayerNothingIsPending) {
  win::SetMessageDispatcher(nullptr);
  t_queue.push_back([] { FAIL() << "dispatched without a window layer"; });
  PumpMessages(kPumpRemove);
  EXPECT_EQ(t_peeks, 0);
}

// The cancellation check of a write pumps messages; a window procedure that
// sends a command then must not get it onto the wire in the middle of the
// command being written.
TEST_F(PumpTest, ACommandSentByAPumpedMessageDuringACommandIsDropped) {
  auto log = std::make_shared<engine_test::PathLog>();
  auto path = std::make_unique<engine_test::RecordingPath>(log);
  IOMan* channel = nullptr;
  std::vector<uint8_t> purge(kSCPProtocolBufferSize);
  SCPPacket p = SCPMakePacket(purge.data(), kSCPProtocolBufferSize);
  SCPBuildPurge(&p);
  purge.resize(p.position);
  int32_t nested = -99;
  path->on_write = [] { PumpMessages(kPumpRemove); };
  bool ok = false;
  IOMan io(std::move(path), nullptr, &ok);
  channel = &io;
  ASSERT_TRUE(ok);

  t_queue.push_back([&] { nested = channel->SendCommand(purge.data(), static_cast<uint32_t>(purge.size())); });
  std::vector<uint8_t> query(kSCPProtocolBufferSize);
  SCPPacket q = SCPMakePacket(query.data(), kSCPProtocolBufferSize);
  SCPBuildVersionQuery(&q);
  EXPECT_EQ(io.SendCommand(query.data(), q.position), 0);
  EXPECT_EQ(nested, 0);
  auto r = printer::ReadCommandStream(log->stream.data(), log->stream.size());
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].command.code, kSCPVersionQuery);

  // Pumped while no command is under way, the same message's command goes out.
  t_queue.push_back([&] { nested = channel->SendCommand(purge.data(), static_cast<uint32_t>(purge.size())); });
  PumpMessages(kPumpRemove);
  r = printer::ReadCommandStream(log->stream.data(), log->stream.size());
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[1].command.code, kSCPPurge);
}

// The readers give the plain millisecond count that Sample keeps: read as
// packed hundredths, seconds, minutes and hours, a plain count would give
// the sweep pacing estimator times that jump and run backwards.
TEST(MsClockTest, SamplesThePlatformClockInMilliseconds) {
  win::ManualClock clock(3'725'250);  // 1 h 2 min 5.25 s
  MsClock ms;
  EXPECT_EQ(ms.SampleMilliseconds(), 3'725'250u);
  EXPECT_EQ(ms.Seconds(), 3725u);
  clock.Advance(1500);
  EXPECT_EQ(ms.Milliseconds(), 3'725'250u) << "readers give the kept sample";
  const uint32_t before = ms.Milliseconds();
  EXPECT_EQ(ms.SampleMilliseconds() - before, 1500u);
  EXPECT_EQ(ms.SampleSeconds(), 3726u);

  // Across the 32-bit wrap, differences stay exact.
  win::ManualClock near_wrap(0xFFFFFF00ull);
  const uint32_t a = ms.SampleMilliseconds();
  near_wrap.Advance(0x200);
  EXPECT_EQ(ms.SampleMilliseconds() - a, 0x200u);
}

}  // namespace
