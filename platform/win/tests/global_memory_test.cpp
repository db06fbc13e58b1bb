/*
 * Checks the handle table behind the global memory calls: one block's life from allocation to use
 * after freeing, then a table filled to its end and a handle reused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win/global_memory.h"

namespace {

TEST(GlobalMemory, HandlesAreSmallNumbersThatLockCountAndFree) {
  const win::HGlobal h = win::GlobalAlloc(win::kGhnd, 40);
  ASSERT_NE(h, 0u);
  EXPECT_LE(h, 0x7FFFu);
  EXPECT_EQ(win::GlobalSize(h), 40u);
  auto* p = static_cast<uint8_t*>(win::GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 40), std::vector<uint8_t>(40, 0));
  EXPECT_EQ(win::GlobalLock(h), p);  // the block never moves
  // Two locks are held, so the first unlock leaves 1 and the second 0.
  EXPECT_EQ(win::GlobalUnlock(h), 1);
  EXPECT_EQ(win::GlobalUnlock(h), 0);
  EXPECT_EQ(win::GlobalUnlock(h), 0);  // not locked
  EXPECT_EQ(win::GlobalFree(h), 0u);
  EXPECT_EQ(win::GlobalLock(h), nullptr);
  EXPECT_EQ(win::GlobalSize(h), 0u);
  // GlobalFree returns 0 on success and the handle itself on failure, here for a second free.
  EXPECT_EQ(win::GlobalFree(h), h);
  for (win::HGlobal unknown : {0u, 0x7FFFu, 0x10000u}) {
    EXPECT_EQ(win::GlobalLock(unknown), nullptr);
    EXPECT_EQ(win::GlobalFree(unknown), unknown);
  }
}

TEST(GlobalMemory, TheTableEndsWhereASigned16BitFieldDoes) {
  std::vector<win::HGlobal> held;
  // Blocks of size 0 still take a handle each, so the table runs out rather than memory.
  for (win::HGlobal h; (h = win::GlobalAlloc(win::kGmemFixed, 0)) != 0;) {
    ASSERT_LE(h, 0x7FFFu);
    held.push_back(h);
  }
  EXPECT_GT(held.size(), 30000u);
  const win::HGlobal freed = held.back();
  win::GlobalFree(freed);
  EXPECT_EQ(win::GlobalAlloc(win::kGhnd, 8), freed);  // the last freed comes back first
  win::GlobalFree(freed);
  held.pop_back();
  // Empties the table again for other tests in the same process.
  for (win::HGlobal h : held) EXPECT_EQ(win::GlobalFree(h), 0u);
}

}  // namespace
