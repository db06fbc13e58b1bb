// Shared areas and their heap: the worked example, growth and decommit, and
// a seeded random run checked after every step.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "io/ioheap/areas.h"
#include "io/ioheap/heap.h"
#include "io/ioheap/ioheap_exports.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/le_bytes.h"
#include "platform/win/module.h"
#include "platform/win/process.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kPortFlags = 0xF10000;  // zeros, guards, commit map, walk, 0xEE fill
// The length matters: the offsets checked below for the name and the first free block follow from
// it.
constexpr char kPortArea[] = "CHANLINK_SHARED_PORT_LPT1";  // 25 characters

// Reads the area header straight from its bytes, so the tests check the stored layout and not the
// library's view of it. A page's word is signed because negative values are marks: -3 for a page
// not committed, -1 for one committed but not counted yet. Other values are the bytes in use on
// that page.
struct Header {
  const uint8_t* p;
  uint32_t u32(uint32_t at) const { return le::Load32(p + at); }
  int32_t word(uint32_t page) const { return static_cast<int32_t>(u32(70 + 4 * page)); }
};

// Two processes hold the area at once: this one makes it and writes a value, the helper opens it
// by name, reads the value and fills a block, and this one checks that block before it lets the
// helper go. They exchange offsets and not pointers, since each may map the area at a different
// address.
TEST_F(RootTest, APortAreaIsMadeAsTheWorkedExampleSaysAndSharedWithASecondProcess) {
  // 9 is neither of the two results, so a call that left the flag alone would show.
  uint32_t created = 9;
  const uint32_t area = memCreateSharedArea(0xA0000, kPortArea, kPortFlags, &created);
  ASSERT_EQ(area, 0x10000u);  // slot 0
  EXPECT_EQ(created, 1u);
  const Header h{static_cast<const uint8_t*>(memConvertHandle(area))};
  EXPECT_EQ(h.u32(4), 0xA0000u);  // total
  EXPECT_EQ(h.u32(8), 65536u);    // committed
  EXPECT_EQ(le::Load32(h.p + 22), 10u);  // pages
  // The map starts at byte 70 and has room for 11 words, one more than there are pages: 70 + 4 *
  // 11 = 114. Page 0 starts with those 114 bytes counted; the name and its padding are not.
  EXPECT_EQ(h.word(0), 114);
  for (uint32_t p = 1; p <= 9; ++p) EXPECT_EQ(h.word(p), -3) << p;
  EXPECT_EQ(h.u32(16), 114u);                               // the name follows the map
  EXPECT_STREQ(reinterpret_cast<const char*>(h.p + 114), kPortArea);
  // 114 + 25 characters + the final zero = 140, and the next multiple of 8 is 144.
  EXPECT_EQ(h.u32(46), 144u);                               // 140 bytes, padded
  EXPECT_EQ(h.u32(54), 65536u - 144u);
  // Creation adds 0x10 to the flags it was given.
  EXPECT_EQ(h.u32(58), kPortFlags | 0x10);

  auto* mine = static_cast<uint8_t*>(memAlloc(area, 100));
  ASSERT_NE(mine, nullptr);
  le::Store32(mine, 0xC0FFEE);
  // The helper logs its area lines (the switch is read once, as a process loads IOHEAP).
  ASSERT_EQ(win::ProfileSet(win::ProfilePath(u"cvvtbx00.ini"), u"DebugMsg", u"CVVMEM00", u"16"), win::Status::Ok);
  const fs::path out = root() / "area";
  std::unique_ptr<win::Process> helper;
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "ioheap_helper",
                                {"ioheap_helper", "area", kPortArea, "0xA0000", "0xF10000",
                                 std::to_string(mine - h.p), out.string()},
                                &helper),
            win::Status::Ok);
  // Waits about 10 seconds at least (5000 * 2 ms) before giving up. The helper writes a temporary
  // file and renames it, so the file is complete once this name exists.
  for (int i = 0; i < 5000 && !fs::exists(out); ++i) std::this_thread::sleep_for(2ms);
  uint32_t their_created = 9, value = 0, offset = 0;
  std::ifstream(out) >> their_created >> value >> offset;
  EXPECT_EQ(their_created, 0u);  // the header is not written again
  EXPECT_EQ(value, 0xC0FFEEu);
  ASSERT_NE(offset, 0u);
  EXPECT_EQ(h.p[offset], 0x5A);  // their block, in this process's view
  EXPECT_EQ(h.p[offset + 15], 0x5A);
  // The helper keeps its view of the area until this file exists, so the checks of its block come
  // first. The log is read only after the helper has ended.
  std::ofstream(out.string() + ".close") << "close";
  EXPECT_EQ(helper->Wait(10000), 0);
  std::ifstream log(win::DrivePath("C:\\mapmem.txt"));
  std::string first, rest;
  std::getline(log, first);  // "0x<pid>/0x<tid> @ <date and time>", the time's own line end
  std::getline(log, rest);
  EXPECT_EQ(first.rfind("0x", 0), 0u) << first;
  EXPECT_NE(first.find(" @ "), std::string::npos) << first;
  EXPECT_EQ(rest.rfind("\tAAM: MMI 0x10000;", 0), 0u) << rest;
  EXPECT_NE(rest.find("MAPMEM_CHANLINK_SHARED_PORT_LPT1"), std::string::npos) << rest;
  EXPECT_NE(memReleaseSharedArea(area), 0);
  EXPECT_EQ(memConvertHandle(area), nullptr);
}

// Without guards a block is a 4-byte size and the data: 4 + 1 = 5, rounded up to 8. With guards
// (0x100000) 32 bytes stand on either side of the data: 4 + 32 + 1 + 32 = 69, rounded up to 72.
TEST_F(RootTest, OneByteTakesEightBytesOrSeventyTwoWithGuards) {
  const uint32_t plain = memCreateSharedArea(0x10000, "PLAIN", 0, nullptr);
  const uint32_t guarded = memCreateSharedArea(0x10000, "GUARDED", 0x100000, nullptr);
  ASSERT_NE(plain, 0u);
  ASSERT_EQ(guarded, 0x20000u);
  auto* a = static_cast<uint8_t*>(memAlloc(plain, 1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(le::Load32(a - 4), 8u);
  auto* g = static_cast<uint8_t*>(memAlloc(guarded, 1));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(le::Load32(g - 36), 72u);
  for (int i = 0; i < 32; ++i) {
    // The rear guard ends the block, so it starts 72 - 32 = 40 bytes into it, which is 4 after the
    // data's start. The 3 bytes between the one data byte and the guard are padding.
    EXPECT_EQ(g[-32 + i], 0xAA);
    EXPECT_EQ(g[72 - 36 - 32 + i], 0xBB);
  }
  // memReAllocate of null takes a new block; a map-less area has no map to copy.
  EXPECT_NE(memReAllocate(plain, nullptr, 10), nullptr);
  uint8_t buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(memCopyBlockMap(plain, buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], 1);
  // An area under 64 KB cannot take its first commit; a name too long is refused.
  EXPECT_EQ(memCreateSharedArea(0x8000, "SMALL", 0, nullptr), 0u);
  EXPECT_EQ(memCreateSharedArea(0x10000, std::string(ioheap::kMaxAreaName + 1, 'N').c_str(), 0, nullptr), 0u);
  EXPECT_NE(memCreateSharedArea(0x10000, std::string(ioheap::kMaxAreaName, 'N').c_str(), 0, nullptr), 0u);
}

// Free blocks of 208 and 48 bytes before the rest of the area: first fit
// takes the first that is large enough, best fit (0x2) the smallest.
TEST_F(RootTest, BestFitTakesTheSmallestFreeBlockThatIsLargeEnough) {
  for (const auto& [name, flags, best] : {std::tuple{"FIRSTFIT", 0u, false}, std::tuple{"BESTFIT", 0x2u, true}}) {
    SCOPED_TRACE(name);
    const uint32_t area = memCreateSharedArea(0x10000, name, flags, nullptr);
    ASSERT_NE(area, 0u);
    void* large = memAlloc(area, 200);
    // The 16-byte blocks stay allocated, so the two freed blocks touch neither each other nor the
    // free rest of the area and remain separate choices.
    ASSERT_NE(memAlloc(area, 16), nullptr);
    void* small = memAlloc(area, 40);
    ASSERT_NE(memAlloc(area, 16), nullptr);
    ASSERT_TRUE(large && small);
    ASSERT_EQ(memFree(area, large), 1);
    ASSERT_EQ(memFree(area, small), 1);
    // 30 bytes need 34, rounded up to 40, so both freed blocks would do and only the policy
    // decides.
    EXPECT_EQ(memAlloc(area, 30), best ? small : large);
    memReleaseSharedArea(area);
  }
}

TEST_F(RootTest, GrowthCommitsAPageThatIsDecommittedWhenEmptied) {
  const uint32_t area = memCreateSharedArea(0xA0000, kPortArea, kPortFlags, nullptr);
  ASSERT_NE(area, 0u);
  const ioheap::AreaRef ref = ioheap::FindArea(area);
  const Header h{ref.mem->data};
  // Growth is called directly, so that page 1 can be seen committed before a block uses it.
  ASSERT_TRUE(ioheap::HeapGrow({ref.mem, 0}));
  EXPECT_EQ(h.word(1), -1);  // committed by growth, not counted yet
  EXPECT_EQ(h.u32(8), 131072u);
  EXPECT_TRUE(ref.mem->section->IsCommitted(65536));
  // The first block fills page 0; the second reaches into page 1.
  void* first = memAlloc(area, 65000);
  // With 4 bytes of size and 64 of guards the first block takes 65,072 bytes from offset 144, so
  // this one starts at 65,216 and takes 40,072. It ends at 105,288, which is 39,752 bytes into
  // page 1.
  void* second = memAlloc(area, 40000);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  int32_t words[11];
  ASSERT_EQ(memCopyBlockMap(area, words, sizeof words), 10u);
  const uint32_t second_block = static_cast<uint32_t>(static_cast<uint8_t*>(second) - h.p) - 36;
  const uint32_t second_size = le::Load32(h.p + second_block);
  EXPECT_EQ(words[1], static_cast<int32_t>(second_block + second_size - 65536));  // -1 counted from 0
  memFree(area, second);
  // Page 1 held nothing but the end of the second block, so freeing that block gives the page
  // back.
  EXPECT_EQ(h.word(1), -3);
  EXPECT_EQ(h.u32(8), 65536u);
  EXPECT_FALSE(ref.mem->section->IsCommitted(65536));
  // A request larger than the area: null, and nothing committed for it.
  EXPECT_EQ(memAlloc(area, 0xA0000), nullptr);
  EXPECT_EQ(h.u32(8), 65536u);
  memFree(area, first);
  EXPECT_EQ(h.word(0), 114);
}

// A free block is split only when more than 8 bytes would be left of it;
// otherwise the request takes it whole.
TEST_F(RootTest, AFreeBlockIsSplitOnlyWhenMoreThanEightBytesAreLeft) {
  // 100 + 4 fills the 104 bytes exactly. 92 + 4 = 96 leaves 8, too few to split off, so that block
  // keeps all 104. 84 + 4 = 88 leaves 16 and is split.
  const struct {
    uint32_t request;
    uint32_t size;  // the block taken from a free block of 104 bytes
  } rows[] = {{100, 104}, {92, 104}, {84, 88}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.request);
    const uint32_t area = memCreateSharedArea(0x10000, ("SPLIT" + std::to_string(row.request)).c_str(), 0, nullptr);
    ASSERT_NE(area, 0u);
    void* freed = memAlloc(area, 100);
    // Keeps the freed block apart from the free space after it, so that it stays at 104 bytes.
    ASSERT_NE(memAlloc(area, 16), nullptr);
    ASSERT_EQ(memFree(area, freed), 1);
    auto* taken = static_cast<uint8_t*>(memAlloc(area, row.request));
    ASSERT_EQ(taken, freed);
    EXPECT_EQ(le::Load32(taken - 4), row.size);
    memReleaseSharedArea(area);
  }
}

// A heap grows by 64 KB units up to its total size and no further.
TEST_F(RootTest, AHeapGrowsUpToItsTotalSize) {
  const uint32_t area = memCreateSharedArea(0x20000, "TWOUNITS", 0, nullptr);
  ASSERT_NE(area, 0u);
  const Header h{static_cast<const uint8_t*>(memConvertHandle(area))};
  // More than the one unit committed at creation, so the heap has to take its second and last.
  EXPECT_NE(memAlloc(area, 100000), nullptr);
  EXPECT_EQ(h.u32(8), 0x20000u);
  // The first block took 100,008 of the 131,072 bytes: fewer than 31,064 are left, and no unit can
  // be added.
  EXPECT_EQ(memAlloc(area, 40000), nullptr);
  EXPECT_EQ(h.u32(8), 0x20000u);
  memReleaseSharedArea(area);
}

// The heap's invariants against what the test knows is allocated.
void CheckHeap(const ioheap::AreaMemory& mem, const std::map<uint32_t, uint32_t>& used) {
  // `used` maps a block's offset to its full size, with size word and guards. The check fits only
  // areas of 10 pages with a commit map. A failed ASSERT ends this function alone, so the caller
  // has to ask HasFatalFailure.
  const Header h{mem.data};
  uint64_t sum = 0, previous_end = 0;
  std::vector<int64_t> in_use(10, 0);
  in_use[0] = 114;
  // A free block holds its size at 0 and the offset of the next at 4; offset 0 ends the list.
  // Blocks must come in rising order, though one may start right where the last ended.
  for (uint32_t at = h.u32(46); at; at = h.u32(at + 4)) {
    ASSERT_GE(at, previous_end) << "free list out of order or overlapping";
    const uint32_t size = h.u32(at);
    for (const auto& [block, bytes] : used) ASSERT_TRUE(block + bytes <= at || block >= at + size) << "overlap";
    sum += size;
    previous_end = uint64_t(at) + size;
  }
  ASSERT_EQ(sum, h.u32(54)) << "free bytes";
  for (const auto& [block, bytes] : used) {
    // A block may cross pages, and a page is charged just for its part: 40,072 bytes at 65,216
    // give 320 to page 0 and 39,752 to page 1.
    for (uint64_t b = block; b < uint64_t(block) + bytes;) {
      const uint64_t stop = std::min<uint64_t>(uint64_t(block) + bytes, (b / 65536 + 1) * 65536);
      in_use[b / 65536] += static_cast<int64_t>(stop - b);
      b = stop;
    }
  }
  for (uint32_t p = 0; p < 10; ++p) {
    const int32_t w = h.word(p);
    if (w == -3) {
      ASSERT_EQ(in_use[p], 0) << p;
      ASSERT_FALSE(mem.section->IsCommitted(uint64_t(p) * 65536)) << p;
    } else if (w == -1) {
      ASSERT_EQ(in_use[p], 0) << p;
    } else {
      ASSERT_EQ(w, in_use[p]) << "page " << p;
    }
  }
}

TEST_F(RootTest, ASeededRandomRunKeepsTheHeapConsistent) {
  const uint32_t area = memCreateSharedArea(0xA0000, kPortArea, kPortFlags, nullptr);
  ASSERT_NE(area, 0u);
  const ioheap::AreaRef ref = ioheap::FindArea(area);
  // The fixed seed repeats the same draws on each run, so a step number in a failure can be
  // reached again.
  std::mt19937 random(20240611);
  std::map<uint32_t, uint32_t> used;  // block offset -> size
  std::vector<uint8_t*> live;
  auto block_of = [&](uint8_t* p) { return static_cast<uint32_t>(p - ref.mem->data) - 36; };
  uint32_t most_committed = 0, shrinks = 0, committed = 65536;
  for (int step = 0; step < 1500; ++step) {
    // Of ten values, five allocate, three free and two re-allocate. With nothing live it has to
    // allocate, or the pick below would divide by zero.
    const int action = static_cast<int>(random() % 10);
    if (action < 5 || live.empty()) {
      // One request in eight, on average, may be up to 90,000 bytes, more than a page, which
      // forces growth and blocks that cross pages.
      const uint32_t size = random() % 8 == 0 ? 1 + random() % 90000 : 1 + random() % 3000;
      auto* p = static_cast<uint8_t*>(memAlloc(area, size));
      // Null is a fair answer when no room is left; the heap must then still match the unchanged
      // map.
      if (p) {
        live.push_back(p);
        used[block_of(p)] = le::Load32(p - 36);
      }
    } else {
      const size_t i = random() % live.size();
      uint8_t* p = live[i];
      // Dropped under the old offset, since a re-allocation may move the block; it is entered
      // again below.
      used.erase(block_of(p));
      if (action < 8) {
        memFree(area, p);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        // Read before the call, which may free the old block. If the call returns null, the old
        // block must still be there with this size.
        const uint32_t before = le::Load32(p - 36);
        auto* q = static_cast<uint8_t*>(memReAllocate(area, p, 1 + random() % 6000));
        if (q) live[i] = q;
        used[block_of(live[i])] = q ? le::Load32(q - 36) : before;
      }
    }
    CheckHeap(*ref.mem, used);
    if (HasFatalFailure()) FAIL() << "after step " << step;
    const uint32_t now = le::Load32(ref.mem->data + 8);
    shrinks += now < committed;
    committed = now;
    most_committed = std::max(most_committed, now);
  }
  // These floors keep the test from passing on a run that hardly grew or shrank the heap.
  EXPECT_GE(most_committed, 4u * 65536) << "the run never grew the heap far";
  EXPECT_GE(shrinks, 5u) << "the run never decommitted";
  for (uint8_t* p : live) memFree(area, p);
  used.clear();
  CheckHeap(*ref.mem, used);
  EXPECT_EQ(le::Load32(ref.mem->data + 8), 65536u);  // every grown page went back
}

TEST_F(RootTest, AHeaderOrFreeListWrittenBadlyFailsTheCallInsideTheArea) {
  // A row overwrites one 32-bit header field, named by its offset: 46 holds the first free block,
  // 4 the total, 8 the committed bytes and 70 the count of page 0.
  struct Case {
    const char* what;
    uint32_t field, value;
  } cases[] = {
      {"first free block past the area", 46, 0x7FFFFFF0},
      {"first free block unaligned", 46, 147},
      {"first free block inside the header", 46, 8},
      {"total beyond the mapping", 4, 0xFFFF0000},
      {"committed above total", 8, 0xB0000},
      {"page 0 counted near the largest word", 70, 0x7FFFF000},
      {"page 0 counted past its size", 70, 0x10000},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own gives each case a new area with an undamaged header.
    const std::string name = "BAD" + std::to_string(n++);
    const uint32_t area = memCreateSharedArea(0xA0000, name.c_str(), kPortFlags, nullptr);
    ASSERT_NE(area, 0u);
    auto* base = static_cast<uint8_t*>(memConvertHandle(area));
    // Allocated before the header is changed, so that the re-allocation gets a real block and can
    // fail only because of the header.
    void* kept = memAlloc(area, 10);
    ASSERT_NE(kept, nullptr);
    le::Store32(base + c.field, c.value);
    EXPECT_EQ(memAlloc(area, 10), nullptr);
    EXPECT_EQ(memReAllocate(area, kept, 20), nullptr);
    memFree(area, kept);
    memReleaseSharedArea(area);
  }
  // A free list whose block claims a size past the area.
  const uint32_t area = memCreateSharedArea(0x10000, "BADSIZE", 0, nullptr);
  auto* base = static_cast<uint8_t*>(memConvertHandle(area));
  // Field 46 leads to the first free block, whose first word is its size: 0x00F00000 is far more
  // than the area's 0x10000.
  le::Store32(base + le::Load32(base + 46), 0x00F00000);
  EXPECT_EQ(memAlloc(area, 10), nullptr);
  memFree(area, base + 1000);  // not a block: nothing happens
}

TEST_F(RootTest, TheLibraryLoadsByNameWithItsDecoratedNames) {
  win::Module* module = nullptr;
  ASSERT_EQ(win::Module::Load(u"IOHEAP.DLL", &module), win::Status::Ok);
  // In stdcall names the number after @ is the bytes of arguments: four of 4 bytes give 16. The
  // plain name memAlloc must be found as well.
  for (const char* name : {"_memCreateSharedArea@16", "_memReleaseSharedArea@4", "_memConvertHandle@4", "_memAlloc@8",
                           "_memFree@8", "_memReAllocate@12", "_memCopyBlockMap@12", "memAlloc"})
    EXPECT_NE(module->Symbol(name), nullptr) << name;
  win::Module::Free(module);
}

}  // namespace
