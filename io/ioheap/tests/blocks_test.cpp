// Blocks by handle and name: handles, references, per-thread locks, waits
// for other threads, and the deadlock check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "io/ioheap/blocks.h"
#include "io/ioheap/ioheap_exports.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/le_bytes.h"
#include "platform/win/process.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether another thread is marked to free or re-allocate a block that the
// calling thread holds, and so waits for it: the state in which a free or
// re-allocation of this thread would be refused as a deadlock.
bool AnotherThreadWaitsForMine(uint32_t area) {
  const ioheap::AreaRef ref = ioheap::FindArea(area);
  ioheap::AreaLock lock(ref);
  return lock.held() && ioheap::WouldDeadlock(ref);
}

class Blocks : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    area_ = memCreateSharedArea(0x10000, "CHANLINK_MLCGlobal_", 0x10000, nullptr);
    ASSERT_NE(area_, 0u);
  }
  void TearDown() override {
    memReleaseSharedArea(area_);
    RootTest::TearDown();
  }
  uint32_t area_ = 0;
};

TEST_F(Blocks, HandlesFillTableZeroThenTheArray) {
  EXPECT_EQ(memAllocBlock(area_, 16), 0x00400000u);
  EXPECT_EQ(memAllocBlock(area_, 16), 0x00800000u);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(memAllocBlock(area_, 16), uint32_t(i + 1) << 22);
  EXPECT_EQ(memAllocBlock(area_, 16), 0x00400800u);  // record 0 of table 0 of the array
  auto* base = static_cast<uint8_t*>(memConvertHandle(area_));
  EXPECT_NE(le::Load32(base + 34), 0u);
  // Freed in turn, the last block of table 0 frees its page; a new block starts it again.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(memFreeBlock(area_, uint32_t(i) << 22), 1) << i;
  EXPECT_EQ(le::Load32(base + 26), 0u);
  EXPECT_EQ(memFreeBlock(area_, 0x00400800), 1);
  EXPECT_EQ(le::Load32(base + 34), 0u);  // the array went with its last page
  EXPECT_EQ(memAllocBlock(area_, 16), 0x00400000u);
  EXPECT_EQ(memLockBlock(area_, 0x00800000), nullptr);  // a freed block is no block
}

// The lock heap goes only once every lock array in it went: freeing the
// later blocks leaves the first block's slots where they are.
TEST_F(Blocks, ALockHeapStaysWhileAnArrayInItIsInUse) {
  auto* base = static_cast<uint8_t*>(memConvertHandle(area_));
  const uint32_t a = memAllocBlock(area_, 16), b = memAllocBlock(area_, 16), c = memAllocBlock(area_, 16);
  ASSERT_NE(le::Load32(base + 66), 0u);
  EXPECT_EQ(memFreeBlock(area_, b), 1);
  EXPECT_EQ(memFreeBlock(area_, c), 1);
  EXPECT_NE(le::Load32(base + 66), 0u) << "the lock heap went with a's array still in it";
  ASSERT_NE(memLockBlock(area_, a), nullptr);
  memUnlockBlock(area_, a);
  EXPECT_EQ(memFreeBlock(area_, a), 1);
  EXPECT_EQ(le::Load32(base + 66), 0u);  // now the last array went, and the heap with it
}

// A lock heap made for a small lock array still has room for 2,048 bytes
// after its header.
TEST_F(Blocks, ALockHeapHasRoomFor2048Bytes) {
  auto* base = static_cast<uint8_t*>(memConvertHandle(area_));
  ASSERT_NE(memAllocBlock(area_, 16), 0u);
  const uint32_t heap = le::Load32(base + 66);
  ASSERT_NE(heap, 0u);
  // Its free bytes and the one lock array of two slots it gave (14 bytes,
  // a block of 24).
  EXPECT_EQ(le::Load32(base + heap + 54) + 24, 2048u);
}

TEST_F(Blocks, ANamedBlockIsSharedByTwoProcessesWithTwoReferences) {
  const uint32_t handle = memAllocNamedBlock(area_, 200, "GLOBAL");
  ASSERT_EQ(handle, 0x00400000u);
  const fs::path out = root() / "named";
  std::unique_ptr<win::Process> helper;
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "ioheap_helper",
                                {"ioheap_helper", "named", "CHANLINK_MLCGlobal_", "GLOBAL", out.string()}, &helper),
            win::Status::Ok);
  EXPECT_EQ(helper->Wait(10000), 0);
  uint32_t their_handle = 0;
  int their_free = -1;
  std::ifstream(out) >> their_handle >> their_free;
  EXPECT_EQ(their_handle, handle);
  EXPECT_EQ(their_free, 0);  // the first free leaves the block
  EXPECT_NE(memLockNamedBlock(area_, "GLOBAL"), nullptr);
  memUnlockNamedBlock(area_, "GLOBAL");
  EXPECT_EQ(memFreeNamedBlock(area_, "GLOBAL"), 1);  // the second frees it
  EXPECT_EQ(memLockNamedBlock(area_, "GLOBAL"), nullptr);
  EXPECT_EQ(memAllocNamedBlock(area_, 10, std::string(243, 'n').c_str()), 0u);
  EXPECT_EQ(memAllocNamedBlock(area_, 10, std::string(228, 'n').c_str()), 0u);  // fits no record page
  // 227 characters fill a record page's 242 bytes exactly.
  const std::string longest(227, 'n');
  EXPECT_EQ(memAllocNamedBlock(area_, 10, longest.c_str()), 0x00400000u);
  EXPECT_NE(memLockNamedBlock(area_, longest.c_str()), nullptr);
  memUnlockNamedBlock(area_, longest.c_str());
}

// Records fill a page up to its 242nd byte: after 15 unnamed blocks (15
// bytes each) a name of 2 characters (17 bytes) still fits, one of 3 goes to
// the array's first table.
TEST_F(Blocks, RecordsFillAPageUpToItsLastRecordByte) {
  const struct {
    const char* name;
    uint32_t handle;
  } rows[] = {{"ab", 16u << 22}, {"abc", 0x00400800u}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t area = memCreateSharedArea(0x10000, ("TEST_RecordPage" + std::to_string(++n)).c_str(), 0x10000,
                                              nullptr);
    ASSERT_NE(area, 0u);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(memAllocBlock(area, 16), uint32_t(i + 1) << 22);
    EXPECT_EQ(memAllocNamedBlock(area, 16, row.name), row.handle);
    memReleaseSharedArea(area);
  }
}

// After table 0 come the 32 tables of the array, then the directory's first
// array.
TEST_F(Blocks, TheArrayHoldsThirtyTwoTablesBeforeTheDirectory) {
  const uint32_t area = memCreateSharedArea(0xA0000, "TEST_Tables", 0x10000, nullptr);
  ASSERT_NE(area, 0u);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(memAllocBlock(area, 16), uint32_t(i + 1) << 22);
  for (uint32_t table = 1; table <= 32; ++table)
    for (uint32_t record = 1; record <= 16; ++record)
      ASSERT_EQ(memAllocBlock(area, 16), record << 22 | table << 11) << table << " " << record;
  EXPECT_EQ(memAllocBlock(area, 16), 1u << 22 | 1u << 11 | 1u);
  memReleaseSharedArea(area);
}

TEST_F(Blocks, OnlyAThreadWithASlotLocksANamedBlockAndNoneFreesWhatItHoldsLocked) {
  const uint32_t named = memAllocNamedBlock(area_, 64, "PORTS");
  ASSERT_NE(named, 0u);
  void* other = &other;
  std::thread([&] { other = memLockBlock(area_, named); }).join();
  EXPECT_EQ(other, nullptr);
  std::thread([&] {
    EXPECT_EQ(memDupHandle(area_, named), named);  // a slot of its own, no new reference
    other = memLockBlock(area_, named);
    memUnlockBlock(area_, named);
  }).join();
  EXPECT_NE(other, nullptr);

  const uint32_t plain = memAllocBlock(area_, 32);
  ASSERT_NE(memLockBlock(area_, plain), nullptr);
  EXPECT_EQ(memFreeBlock(area_, plain), 0);  // locked by this thread
  memUnlockAllBlock(area_, plain);
  EXPECT_EQ(memFreeBlockProxy(area_, plain, 12345), 0);  // never for an unnamed block
  EXPECT_EQ(memFreeBlock(area_, plain), 1);
}

TEST_F(Blocks, AReallocationWaitsForAnotherThreadsUnlockThenMovesTheBlock) {
  const uint32_t handle = memAllocBlock(area_, 16);
  auto* before = static_cast<uint8_t*>(memLockBlock(area_, handle));
  ASSERT_NE(before, nullptr);
  std::memcpy(before, "kept", 4);
  memUnlockBlock(area_, handle);
  std::atomic<bool> locked{false}, mover_waits{false}, release{false}, done{false};
  std::atomic<uint32_t> result{1};
  std::thread holder([&] {
    memLockBlock(area_, handle);
    locked = true;
    // The mover, marked on the block this thread holds, waits for it.
    testing_support::Within([&] { return done || (mover_waits = AnotherThreadWaitsForMine(area_)); });
    while (!release) std::this_thread::sleep_for(1ms);
    memUnlockBlock(area_, handle);
  });
  while (!locked) std::this_thread::sleep_for(1ms);
  std::thread mover([&] {
    result = memReAllocBlock(area_, handle, 5000);
    done = true;
  });
  EXPECT_TRUE(testing_support::Within([&] { return mover_waits || done; }));
  EXPECT_FALSE(done) << "did not wait for the other thread's lock";
  EXPECT_TRUE(mover_waits);
  release = true;
  holder.join();
  mover.join();
  EXPECT_EQ(result, handle);
  auto* after = static_cast<uint8_t*>(memLockBlock(area_, handle));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(std::memcmp(after, "kept", 4), 0);
  memUnlockBlock(area_, handle);
}

TEST_F(Blocks, ATwoThreadDeadlockIsRefused) {
  const uint32_t x = memAllocBlock(area_, 16), y = memAllocBlock(area_, 16);
  std::atomic<int> stage{0};
  std::atomic<int32_t> a_free{-1};
  std::thread a([&] {
    memLockBlock(area_, x);  // A holds x
    stage = 1;
    while (stage < 2) std::this_thread::sleep_for(1ms);
    a_free = memFreeBlock(area_, y);  // B holds y: A waits, marked on y
    memUnlockBlock(area_, x);
  });
  while (stage < 1) std::this_thread::sleep_for(1ms);
  ASSERT_NE(memLockBlock(area_, y), nullptr);  // B holds y
  stage = 2;
  EXPECT_TRUE(testing_support::Within([&] { return AnotherThreadWaitsForMine(area_); })) << "A waits for y";
  // B frees x, which A holds, while A waits for B's y: refused.
  EXPECT_EQ(memFreeBlock(area_, x), 0);
  memUnlockBlock(area_, y);  // lets A's free go on
  a.join();
  EXPECT_EQ(a_free, 1);
  EXPECT_EQ(memFreeBlock(area_, x), 1);
}

}  // namespace
