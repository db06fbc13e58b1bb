// The requests a status monitor leaves for a job in another process, which
// the job takes at its next step: a person's answer to a prompt is never
// lost to a ring full of the monitor's status queries, however long the
// job took to come round.
#include <gtest/gtest.h>

#include <vector>

#include "engine/shared_printer_state.h"

namespace {

TEST(SharedRequests, AnAnswerFindsRoomInARingFullOfStatusQueries) {
  SharedPrinterSlot slot{};
  constexpr uint32_t kHead = 2, kOk = 8, kRetry = 9;
  // Status queries that the job has not taken, a ring full and more.
  for (uint32_t i = 0; i < SharedPrinterSlot::kRing + 3; ++i)
    SharedPrinterTable::PushRequest(&slot, {kHead, 0, i});
  EXPECT_EQ(slot.queriesDropped, 3u);
  EXPECT_TRUE(SharedPrinterTable::PushRequest(&slot, {kOk, 49, 0})) << "the answer went in";
  EXPECT_TRUE(SharedPrinterTable::PushRequest(&slot, {kRetry, 42, 0}));
  EXPECT_EQ(slot.queriesDropped, 5u) << "the oldest status queries made room, counted as dropped";
  const std::vector<SharedRequest> taken = SharedPrinterTable::TakeRequests(&slot);
  ASSERT_EQ(taken.size(), SharedPrinterSlot::kRing);
  for (size_t i = 0; i + 2 < taken.size(); ++i) {
    EXPECT_EQ(taken[i].query, kHead);
    EXPECT_EQ(taken[i].headSerial, i + 2) << "the rest in their order";
  }
  EXPECT_EQ(taken[taken.size() - 2].query, kOk);
  EXPECT_EQ(taken[taken.size() - 2].eventType, 49u);
  EXPECT_EQ(taken.back().query, kRetry);

  // A ring of answers only: a further one is dropped, the earlier kept.
  for (uint32_t i = 0; i < SharedPrinterSlot::kRing; ++i) SharedPrinterTable::PushRequest(&slot, {kOk, i, 0});
  EXPECT_FALSE(SharedPrinterTable::PushRequest(&slot, {kRetry, 99, 0}));
  const std::vector<SharedRequest> answers = SharedPrinterTable::TakeRequests(&slot);
  ASSERT_EQ(answers.size(), SharedPrinterSlot::kRing);
  EXPECT_EQ(answers.back().eventType, SharedPrinterSlot::kRing - 1);
}

}  // namespace
