#include "engine/event_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/tests/datapath_fixture.h"

namespace {

using engine_test::kMonitorWindow;
using engine_test::Posted;
using engine_test::PostedMessages;

// Priorities of the model's events used here: 5 page printed 10, 18 ink low
// 40, 21 and 22 pen alignment 30 each, 30 cannot write 85, 31 service 90.
constexpr uint16_t kMessage = 1070;

class EventListTest : public engine_test::DataPathTest {
 protected:
  std::vector<EVENT_TYPE> Types(EventList& list) {
    std::vector<EVENT_TYPE> types;
    for (void* item = list.PeekHead(); item != nullptr; item = list.PeekNext(item))
      types.push_back(static_cast<EventInfo*>(item)->event);
    return types;
  }
  size_t Posts() const { return PostedMessages().size(); }
};

TEST_F(EventListTest, EventsStandInPriorityOrderEachTypeOnceButPagesDone) {
  EventList list(caps_);
  for (EVENT_TYPE t : {18u, 21u, 30u, 22u, 5u, 31u, 18u, 5u}) EXPECT_EQ(list.AddEvent(t), 0) << t;
  // 21 and 22 rank alike: the first added stays ahead; 5 is kept twice.
  EXPECT_EQ(Types(list), (std::vector<EVENT_TYPE>{31, 30, 18, 21, 22, 5, 5}));

  EVENT_TYPE type = 0;
  uint32_t value3 = 9, code = 9;
  EXPECT_EQ(list.PeekTopEvent(&type, &value3, &code), 0);
  EXPECT_EQ(type, 31u);
  EXPECT_EQ(code, 0x244A659Du);
  type = 5;
  EXPECT_EQ(list.FindEvent(&type, &value3, &code), 0);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(value3, 2u);
  EXPECT_EQ(code, 0x30000000u);
  type = 2;
  EXPECT_EQ(list.FindEvent(&type, &value3, &code), 0);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(value3, 0u);
  EXPECT_EQ(code, 0u);

  EXPECT_EQ(list.DeleteEvent(5), 0);
  EXPECT_EQ(list.DeleteEvent(31), 0);
  EXPECT_EQ(list.DeleteEvent(2), 0) << "an event that is not queued";
  EXPECT_EQ(Types(list), (std::vector<EVENT_TYPE>{30, 18, 21, 22, 5}));

  bool higher = true;
  EXPECT_EQ(list.ComparePriority(30, 31, &higher), 0);
  EXPECT_FALSE(higher);
  EXPECT_EQ(list.ComparePriority(21, 22, &higher), 0);
  EXPECT_FALSE(higher) << "equal is not higher";
  EXPECT_EQ(list.ComparePriority(30, 0, &higher), 0);
  EXPECT_TRUE(higher) << "anything the file ranks above 0 beats no event";
  EXPECT_EQ(list.ComparePriority(64, 30, &higher), kCapErrEvent);
}

TEST_F(EventListTest, AnEmptyListAnswersZeros) {
  EventList list(caps_);
  EVENT_TYPE type = 7;
  uint32_t value3 = 7, code = 7;
  EXPECT_EQ(list.PeekTopEvent(&type, &value3, &code), 0);
  EXPECT_EQ(type + value3 + code, 0u);
  EXPECT_EQ(list.PeekTopEvent(nullptr, &value3, &code), kEventBadArg);
  EventList without(nullptr);
  EXPECT_EQ(without.AddEvent(30), kEventBadArg);
}

TEST_F(EventListTest, TheClientIsToldOfANewHeadOncePerAcknowledgement) {
  EventList list(caps_);
  EXPECT_EQ(list.AddEvent(18), 0);
  EXPECT_EQ(Posts(), 0u) << "no client yet";
  EXPECT_EQ(list.SetClientWindow(kMonitorWindow, kMessage), 0);

  EXPECT_EQ(list.AddEvent(30), 0);  // the new head
  ASSERT_EQ(Posts(), 1u);
  EXPECT_EQ(PostedMessages()[0], (Posted{kMonitorWindow, kMessage, 11, 0}));
  EXPECT_EQ(list.AddEvent(31), 0);  // the head changes again before the client looked
  EXPECT_EQ(Posts(), 1u);

  EXPECT_EQ(list.AckNotification(), 0);
  EXPECT_EQ(list.DeleteEvent(18), 0);  // not the head: nothing to tell
  EXPECT_EQ(list.AddEvent(21), 0);     // queued behind the head
  EXPECT_EQ(Posts(), 1u);
  EXPECT_EQ(list.DeleteEvent(31), 0);  // the head goes
  EXPECT_EQ(Posts(), 2u);

  EXPECT_EQ(list.AckNotification(), 0);
  EXPECT_EQ(list.DisableNotify(), 0);
  EXPECT_EQ(list.DeleteEvent(30), 0);
  EXPECT_EQ(Posts(), 2u) << "notification is off";
  EXPECT_EQ(list.EnableNotify(), 0);
  EXPECT_EQ(Posts(), 3u) << "the change held back is told when notification is on again";

  // A handle that is no longer a window is not posted to.
  EXPECT_EQ(list.SetClientWindow(kMonitorWindow + 1, kMessage), 0);
  EXPECT_EQ(list.AddEvent(31), 0);
  EXPECT_EQ(Posts(), 3u);
}

// A client in another process reads the head where the hook publishes it:
// the hook runs with the new head before each change message goes out.
TEST_F(EventListTest, TheHeadIsPublishedBeforeTheClientIsTold) {
  EventList list(caps_);
  list.SetClientWindow(kMonitorWindow, kMessage);
  struct Seen {
    EVENT_TYPE head;
    uint32_t error;
    size_t posts;  // posts made before the hook ran
  };
  std::vector<Seen> seen;
  list.SetBeforeNotify([&](EVENT_TYPE head, uint32_t error) { seen.push_back({head, error, Posts()}); });
  EXPECT_EQ(list.AddEvent(31), 0);
  EXPECT_EQ(list.AddEvent(30), 0);  // not the head: no message, no hook
  list.AckNotification();
  EXPECT_EQ(list.DeleteEvent(31), 0);
  EXPECT_EQ(list.Clear(), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].head, 31u);
  EXPECT_EQ(seen[0].error, 0x244A659Du);
  EXPECT_EQ(seen[0].posts, 0u);
  EXPECT_EQ(seen[1].head, 30u);
  EXPECT_EQ(seen[1].posts, 1u);
  EXPECT_EQ(seen[2].head, 0u) << "the emptied list";
  EXPECT_EQ(seen[2].error, 0u);
  EXPECT_EQ(seen[2].posts, 2u);
  EXPECT_EQ(Posts(), 3u);
}

TEST_F(EventListTest, ClearEmptiesTheListAndAlwaysPosts) {
  EventList list(caps_);
  list.SetClientWindow(kMonitorWindow, kMessage);
  list.AddEvent(18);
  ASSERT_EQ(Posts(), 1u);
  // Answers that return early leave no add under way, so the records are
  // freed.
  EXPECT_EQ(list.AddEvent(18), 0);
  EXPECT_EQ(list.AddEvent(64), kCapErrEvent);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Clear(), 0);
  EXPECT_TRUE(list.Empty());
  ASSERT_EQ(Posts(), 2u) << "posted though the last change was not acknowledged";
  EXPECT_EQ(PostedMessages()[1], (Posted{kMonitorWindow, kMessage, 11, 0}));

  EventList unwatched(caps_);
  unwatched.AddEvent(30);
  EXPECT_EQ(unwatched.Clear(), 0);
  ASSERT_EQ(Posts(), 3u);
  EXPECT_EQ(PostedMessages()[2], (Posted{0, 0, 11, 0})) << "to the thread's own queue";
}

}  // namespace
