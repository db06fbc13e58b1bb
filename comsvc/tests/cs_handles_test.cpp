/*
 * Checks that a handle leads back to its object only with the right kind and only until it is
 * freed, and that numbers stay distinct, also when several threads ask at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "comsvc/cs_handles.h"

namespace {

TEST(Handles, NameTheirObjectUntilFreedAndOnlyForTheirKind) {
  int a = 0, b = 0;
  uint32_t ha = CSHandleNew(&a, 1);
  uint32_t hb = CSHandleNew(&b, 2);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_GE(ha, 0x10000u);  // told from the small codes that share a slot
  EXPECT_EQ(CSHandleGet(ha, 1), &a);
  EXPECT_EQ(CSHandleGet(hb, 2), &b);
  EXPECT_EQ(CSHandleGet(ha, 2), nullptr);
  EXPECT_EQ(CSHandleFree(ha), 0);
  EXPECT_EQ(CSHandleGet(ha, 1), nullptr);
  EXPECT_EQ(CSHandleFree(ha), -4);
  // A freed number is not handed out again.
  uint32_t hc = CSHandleNew(&a, 1);
  EXPECT_NE(hc, ha);
  EXPECT_EQ(CSHandleNew(nullptr, 1), 0u);
  // Neither 0 nor 17 was handed out; both lie below 0x10000, where real handles start.
  EXPECT_EQ(CSHandleGet(0, 0), nullptr);
  EXPECT_EQ(CSHandleGet(17, 0), nullptr);
  CSHandleFree(hb);
  CSHandleFree(hc);
}

TEST(Handles, ThreadsGetDistinctHandles) {
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<uint32_t>> got(kThreads);
  int object = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends only to its own vector, and the outer one is already full size, so no
      // lock is needed.
      for (int i = 0; i < kEach; ++i) got[t].push_back(CSHandleNew(&object, 7));
    });
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (auto& v : got)
    for (uint32_t h : v) {
      EXPECT_NE(h, 0u);
      all.insert(h);
      CSHandleFree(h);
    }
  // 4 threads times 500 handles must give 2000 different numbers; a repeat would shrink the set.
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
}

}  // namespace
