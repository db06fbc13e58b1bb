/*
 * Checks how raw status words become queued events. The fixture's tests hand StatusChanged two
 * 32-bit words and read the event types back from the list the reporter was given. A report stands
 * for the whole current state, so an event leaves the list once its bits are gone, while page-done
 * reports add up instead. BitsOf goes the other way, from an event type to its bits, and needs no
 * reporter.
 */
#include "engine/device/status_event_reporter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/device/tests/scp_model_fixture.h"
#include "engine/event_list.h"

namespace {

class Reporter : public scptest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    events = std::make_unique<EventList>(caps->Object());
    int32_t status = -1;
    reporter = std::make_unique<StatusEventReporter>(events.get(), nullptr, kReporterMask1, kReporterMask2, &status);
    EXPECT_EQ(status, 0);
  }
  void TearDown() override {
    // The reporter was given the list as a raw pointer, so it goes first, and both go before the
    // base fixture they were set up on.
    reporter.reset();
    events.reset();
    ModelTest::TearDown();
  }

  // The queued event types in list order.
  std::vector<EVENT_TYPE> Queued() const {
    std::vector<EVENT_TYPE> types;
    for (void* item = events->PeekHead(); item; item = events->PeekNext(item))
      types.push_back(static_cast<EventInfo*>(item)->event);
    return types;
  }

  std::unique_ptr<EventList> events;
  std::unique_ptr<StatusEventReporter> reporter;
};

using Types = std::vector<EVENT_TYPE>;

TEST_F(Reporter, AnEventComesAndGoesWithItsBits) {
  reporter->StatusChanged(0x00000006, 0);
  EXPECT_EQ(Queued(), Types{14});
  reporter->StatusChanged(0, 0);
  EXPECT_EQ(Queued(), Types{});
}

TEST_F(Reporter, EveryPageDoneReportAddsOneMore) {
  reporter->StatusChanged(0, 0x80000000);
  // The same word comes twice with no zero between, so the second event cannot come from a newly
  // set bit.
  reporter->StatusChanged(0, 0x80000000);
  EXPECT_EQ(Queued(), (Types{5, 5}));
}

TEST_F(Reporter, BitsOutsideTheMaskChangeNothing) {
  reporter->StatusChanged(1u << 13, 1u << 30);
  EXPECT_EQ(Queued(), Types{});
}

TEST_F(Reporter, SeveralBitsOfOneEventKeepItWhileAnyStays) {
  reporter->StatusChanged((1u << 20) | (1u << 22), 0);
  EXPECT_EQ(Queued(), Types{31});
  reporter->StatusChanged(1u << 22, 0);
  EXPECT_EQ(Queued(), Types{31});
  reporter->StatusChanged(0, 0);
  EXPECT_EQ(Queued(), Types{});
}

TEST_F(Reporter, EachWordMapsToItsEvents) {
  struct Case {
    uint32_t word1, word2;
    EVENT_TYPE event;
  };
  const Case cases[] = {{1u << 31, 0, 1},  {1u << 30, 0, 2},  {1u << 15, 0, 3},  {1u << 16, 0, 9},
                        {1u << 0, 0, 13},  {1u << 28, 0, 18}, {1u << 12, 0, 21}, {1u << 19, 0, 30},
                        {1u << 24, 0, 31}, {1u << 8, 0, 38},  {1u << 9, 0, 39},  {1u << 4, 0, 40},
                        {1u << 5, 0, 41},  {1u << 29, 0, 42}, {0, 1u << 26, 10}, {0, 1u << 29, 30},
                        {0, 1u << 7, 55},  {0, 1u << 6, 56},  {0, 1u << 5, 57}};
  for (const Case& c : cases) {
    reporter->StatusChanged(c.word1, c.word2);
    EXPECT_EQ(Queued(), Types{c.event}) << c.word1 << " " << c.word2;
    // Clearing empties the list again, so the next case's lone event is its own.
    reporter->StatusChanged(0, 0);
  }
  // Bits that stand for no event.
  reporter->StatusChanged((1u << 6) | (1u << 7) | (1u << 10) | (1u << 11) | (1u << 17) | (1u << 18) | (1u << 21), 0);
  EXPECT_EQ(Queued(), Types{});
}

TEST(StatusBits, OfAnEventType) {
  uint32_t a = 0, b = 0;
  StatusEventReporter::BitsOf(30, &a, &b);
  EXPECT_EQ(a, 0x0FF80000u);
  EXPECT_EQ(b, 0x20000000u);
  StatusEventReporter::BitsOf(64, &a, &b);
  EXPECT_EQ(a, 0xFFFF9FFFu);
  EXPECT_EQ(b, 0xB80000E0u);
  // Both outputs still hold the bits of type 64, so the zero shows that BitsOf overwrites them for
  // a type without bits.
  StatusEventReporter::BitsOf(7, &a, &b);
  EXPECT_EQ(a | b, 0u);
}

}  // namespace
