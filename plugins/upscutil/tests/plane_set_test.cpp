#include <gtest/gtest.h>

#include <vector>

#include "plugins/upscutil/upscutil.h"

namespace {

TEST(PlaneSets, RowsLieInOneZeroFilledBlockPlaneAfterPlane) {
  win::HGlobal table[6] = {};
  uint16_t count = 0;
  uint8_t*** planes = AllocMem3(2, 3, 4, 5, table, &count);
  ASSERT_NE(planes, nullptr);
  EXPECT_EQ(count, 3);
  const uint8_t* pixels = planes[0][0];
  EXPECT_EQ(win::GlobalSize(table[2]), 3u * 4 * 5 * 2);
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 4; ++r) {
      ASSERT_EQ(planes[p][r], pixels + (p * 4 + r) * 5 * 2);
      for (int b = 0; b < 10; ++b) ASSERT_EQ(planes[p][r][b], 0);
    }
  // A second set is recorded after the first.
  ASSERT_NE(AllocMem3(1, 3, 1, 1, table, &count), nullptr);
  EXPECT_EQ(count, 6);
  FreeMem3(table, &count);
  EXPECT_EQ(count, 0);
  for (win::HGlobal h : table) EXPECT_EQ(win::GlobalSize(h), 0u);
}

TEST(PlaneSets, FreedLastToFirstSkippingEmptyEntries) {
  win::HGlobal table[4] = {};
  uint16_t count = 1;  // an empty entry first
  ASSERT_NE(AllocMem3(1, 3, 2, 2, table, &count), nullptr);
  ASSERT_EQ(count, 4);
  const std::vector<win::HGlobal> made(table + 1, table + 4);
  FreeMem3(table, &count);
  EXPECT_EQ(count, 0);
  // Handles come back last freed first: freed from the last entry to the
  // first, the first entry's handle is the next one given.
  std::vector<win::HGlobal> again;
  for (int i = 0; i < 3; ++i) again.push_back(win::GlobalAlloc(win::kGhnd, 1));
  EXPECT_EQ(again, made);
  for (win::HGlobal h : again) win::GlobalFree(h);
}

TEST(PlaneSets, FailedSetFreesWhatItMadeAndKeepsTheCount) {
  // Take every handle but two, so that the third block cannot be had.
  std::vector<win::HGlobal> held;
  for (win::HGlobal h; (h = win::GlobalAlloc(win::kGhnd, 1)) != 0;) held.push_back(h);
  win::GlobalFree(held.back());
  held.pop_back();
  win::GlobalFree(held.back());
  held.pop_back();

  win::HGlobal table[3] = {};
  uint16_t count = 0;
  EXPECT_EQ(AllocMem3(1, 3, 2, 2, table, &count), nullptr);
  EXPECT_EQ(count, 0);
  // Both handles are free again.
  const win::HGlobal a = win::GlobalAlloc(win::kGhnd, 1), b = win::GlobalAlloc(win::kGhnd, 1);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  win::GlobalFree(a);
  win::GlobalFree(b);
  for (win::HGlobal h : held) win::GlobalFree(h);
  EXPECT_EQ(AllocMem3(1, 3, 0, 2, table, &count), nullptr);
  EXPECT_EQ(AllocMem3(1, 3, 2, 2, nullptr, &count), nullptr);
}

}  // namespace
