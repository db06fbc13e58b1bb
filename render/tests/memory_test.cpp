// Pipeline memory, the spill file, the arena and reclaim.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/lfile.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_store.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;
namespace fs = std::filesystem;

// An object block of exactly size bytes.
Bytes Object(int32_t id, uint32_t size, uint8_t fill) { return ObjectBlock(id, kBlockBitmap, 1, Bytes(size - 12, fill)); }

// A band list of exactly size bytes.
Bytes BandOf(int32_t id, uint16_t band, uint32_t size) {
  Bytes body(size - 23, 19);  // no-ops
  body.push_back(20);
  return BandBlock(id, band, static_cast<int16_t>(band * 10), static_cast<int16_t>(band * 10 + 9), body);
}

class Memory : public RenderTest {};

TEST_F(Memory, AllocFreeAndResize) {
  CSMemBlock* b = reinterpret_cast<CSMemBlock*>(1);
  void* p = &b;
  EXPECT_EQ(RBPAAlloc(&dc, &b, &p, kMemRenderList, 0), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(renderList->InUse(), 0);

  ASSERT_EQ(RBPAAlloc(&dc, &b, &p, kMemRenderList, 100), 0);
  EXPECT_EQ(renderList->BytesLeft(), 1000000 - 100);
  EXPECT_EQ(static_cast<uint8_t*>(p)[99], 0);  // zero-filled
  static_cast<uint8_t*>(p)[0] = 7;
  EXPECT_EQ(RBPAResize(&dc, &b, &p, kMemRenderList, 100), 0);
  ASSERT_EQ(RBPAResize(&dc, &b, &p, kMemRenderList, 300), 0);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], 7);
  EXPECT_EQ(renderList->BytesLeft(), 1000000 - 300);
  EXPECT_EQ(RBPAFree(&dc, &b, kMemRenderList), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(RBPAFree(&dc, &b, kMemRenderList), 0);
  EXPECT_EQ(renderList->InUse(), 0);

  // General memory has no budget and no reclaim.
  ASSERT_EQ(RBPAAlloc(&dc, &b, &p, kMemGeneral, 2000000), 0);
  RBPAFree(&dc, &b, kMemGeneral);

  SetBudget(1000);
  EXPECT_LT(RBPAAlloc(&dc, &b, &p, kMemRenderList, 1001), 0);
  EXPECT_EQ(dc.lastError, kRPErrNoMemory);
  EXPECT_EQ(b, nullptr);
}

TEST_F(Memory, WriteRecordRoutesByLayer) {
  RLDEVICE* black = OpenStore(Layer(3, 100, 50));
  RLDEVICE* colour = OpenStore(Layer(3, 100, 50, 800, 2));
  const Bytes a = BrushBlock(2, 3, 2, 1), b = BrushBlock(3, 3, 2, 2);
  EXPECT_EQ(RBPAWriteRecord(1, &dc, a.data(), static_cast<uint16_t>(a.size()), nullptr), 0);
  EXPECT_EQ(RBPAWriteRecord(2, &dc, b.data(), static_cast<uint16_t>(b.size()), nullptr), 0);
  EXPECT_EQ(Snapshot(black).objects.at(2), a);
  EXPECT_EQ(Snapshot(colour).objects.at(3), b);
  EXPECT_EQ(RBPAWriteRecord(3, &dc, a.data(), static_cast<uint16_t>(a.size()), nullptr), kRPErrLayer);
  EXPECT_EQ(dc.lastError, 0);
}

TEST_F(Memory, SavedPagesGoToTheSpoolFile) {
  SpoolFile* f = OpenSpoolFile();
  ASSERT_NE(f, nullptr);
  uint32_t first = 99, second = 99;
  const Bytes a = BrushBlock(2, 3, 2, 1), b = Object(3, 100, 5);
  EXPECT_EQ(RBPAWriteRecord(1, &dc, a.data(), static_cast<uint16_t>(a.size()), &first), 28);
  EXPECT_EQ(RBPAWriteRecord(2, &dc, b.data(), static_cast<uint16_t>(b.size()), &second), 100);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 28u);
  EXPECT_EQ(page.recordLength, 128u);
  // A context already failed writes nothing.
  dc.lastError = kRPErrNoMemory;
  EXPECT_EQ(RBPAWriteRecord(1, &dc, a.data(), 28, &first), kRPErrWrite);
  EXPECT_EQ(dc.lastError, kRPErrWrite);
  EXPECT_EQ(page.recordLength, 128u);
}

TEST_F(Memory, SpillFileAppendsAndReadsBack) {
  OpenSpill();
  const Bytes a(300, 1), b(200, 2);
  EXPECT_EQ(RBPASpillWrite(&dc, a.data(), 300), 0);
  EXPECT_EQ(RBPASpillWrite(&dc, b.data(), 200), 300);
  EXPECT_EQ(dc.spillLength, 500u);
  Bytes got(200);
  ASSERT_EQ(RBPASpillRead(&dc, got.data(), 300, 200), 1);
  EXPECT_EQ(got, b);

  // A lost handle: the file is found again by its name, writing goes on at its end.
  win::_lclose(dc.spillHandle);
  dc.spillHandle = win::HFILE_ERROR;
  EXPECT_EQ(RBPASpillWrite(&dc, b.data(), 200), 500);
  EXPECT_GT(dc.spillHandle, 0);
  EXPECT_EQ(fs::file_size(SpillPath()), 700u);
}

TEST_F(Memory, SpillFileWithBytesNobodyRecordedStartsAgain) {
  OpenSpill();
  const Bytes junk(50, 9), a(10, 1);
  ASSERT_EQ(win::_lwrite(dc.spillHandle, junk.data(), 50), 50u);
  EXPECT_EQ(RBPASpillWrite(&dc, a.data(), 10), 0);
  EXPECT_EQ(fs::file_size(SpillPath()), 10u);

  // Once something is recorded, a file of another length cannot be trusted.
  ASSERT_EQ(win::_lwrite(dc.spillHandle, junk.data(), 50), 50u);
  EXPECT_EQ(RBPASpillWrite(&dc, a.data(), 10), -1);
  EXPECT_EQ(dc.lastError, kRPErrWrite);
  EXPECT_FALSE(fs::exists(SpillPath()));
  EXPECT_EQ(dc.spillHandle, win::HFILE_ERROR);
}

TEST_F(Memory, FailedReadDeletesTheSpillFile) {
  OpenSpill();
  const Bytes a(10, 1);
  ASSERT_EQ(RBPASpillWrite(&dc, a.data(), 10), 0);
  Bytes got(20);
  EXPECT_EQ(RBPASpillRead(&dc, got.data(), 0, 20), 0);  // past the end
  EXPECT_FALSE(fs::exists(SpillPath()));
  EXPECT_EQ(dc.spillHandle, win::HFILE_ERROR);
  EXPECT_EQ(dc.lastError, 0);
  // Until the page layer makes the file again, every write fails.
  EXPECT_EQ(RBPASpillWrite(&dc, a.data(), 10), -1);
  EXPECT_EQ(dc.lastError, kRPErrWrite);
  EXPECT_EQ(RBPASpillRead(&dc, got.data(), 0, 10), 0);
}

TEST_F(Memory, SmallBudgetPacksBlocksIntoTheArena) {
  SetBudget(0x30000 - 1);
  OpenSpill();
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  Bytes stream;
  for (int i = 1; i <= 32; ++i) Append(stream, Object(i, 2048, static_cast<uint8_t>(i)));
  Append(stream, BandOf(40, 0, 2048));
  // 31 blocks fill the arena; the 32nd flushes it to the spill file.
  ASSERT_EQ(Feed(s, Bytes(stream.begin(), stream.begin() + 31 * 2048)), 0);
  EXPECT_EQ(dc.spillLength, 0u);
  EXPECT_EQ(renderList->BytesLeft(), 0x30000 - 1 - 0xFFFB);
  ASSERT_EQ(Feed(s, Bytes(stream.begin() + 31 * 2048, stream.end())), 0);
  EXPECT_EQ(dc.spillLength, 31u * 2048);
  EXPECT_EQ(RLFindSlot(s, 1, false)->pointer, nullptr);
  EXPECT_EQ(RLFindSlot(s, 1, false)->diskOffset, ~0u);
  EXPECT_EQ(RLFindSlot(s, 31, false)->diskOffset, ~(30u * 2048));
  EXPECT_NE(RLFindSlot(s, 32, false)->pointer, nullptr);
  EXPECT_EQ(renderList->BytesLeft(), 0x30000 - 1 - 0xFFFB);  // one arena, used again

  // Rendering flushes the rest and frees the arena; everything reads back.
  EXPECT_EQ(RLRenderRPL(s, 1, Band(), 0, 9), 0);
  EXPECT_EQ(renderList->BytesLeft(), 0x30000 - 1 - 2048);  // only the loaded band list
  EXPECT_EQ(dc.spillLength, 33u * 2048);
  for (int i = 1; i <= 32; ++i) {
    RLObjectView v = RLLockObject(s, i);
    ASSERT_NE(v.record, nullptr) << i;
    EXPECT_EQ(Bytes(v.record, v.record + v.size), Object(i, 2048, static_cast<uint8_t>(i)));
    RLUnlockObject(s, i);  // a bitmap piece: freed after its one use
  }
  EXPECT_EQ(renderList->BytesLeft(), 0x30000 - 1 - 2048);
}

TEST_F(Memory, ALoadedBlockMustBeTheOneItsSlotNames) {
  OpenSpill();
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(Feed(s, Object(4, 64, 1)), 0);
  RPLOBJSLOT* slot = RLFindSlot(s, 4, false);
  ASSERT_EQ(RLEvictObject(s, slot), 64u);
  // Another block at the slot's disk offset.
  const Bytes other = Object(5, 64, 1);
  ASSERT_EQ(win::_llseek(dc.spillHandle, 0, win::FILE_BEGIN), 0);
  ASSERT_EQ(win::_lwrite(dc.spillHandle, other.data(), 64), 64u);
  EXPECT_EQ(RLLoadObject(s, 4, slot), kRPErrBlock);
  EXPECT_EQ(RLLockObject(s, 4).record, nullptr);
  EXPECT_EQ(renderList->BytesLeft(), 1000000);
}

class Reclaim : public RenderTest {
 protected:
  // Ten bands of 10 rows, each list 1000 bytes; objects 3 (500 bytes),
  // 4 (3000), 5 (20000), 6 (5000).
  RLDEVICE* Fill() {
    OpenSpill();
    RLDEVICE* s = OpenStore(Layer(10, 10, 10));
    Bytes stream;
    for (uint16_t b = 0; b < 10; ++b) Append(stream, BandOf(100 + b, b, 1000));
    Append(stream, Object(3, 500, 3));
    Append(stream, Object(4, 3000, 4));
    Append(stream, Object(5, 20000, 5));
    Append(stream, Object(6, 5000, 6));
    EXPECT_EQ(Feed(s, stream), 0);
    return s;
  }
  // B: band list in memory, O: object in memory, -: on disk only.
  static std::string InMemory(RLDEVICE* s) {
    std::string out;
    for (uint16_t b = 0; b < s->bandCount; ++b) out += s->bands[b].pointer ? 'B' : '-';
    out += ' ';
    for (uint32_t id : {3u, 4u, 5u, 6u}) out += RLFindSlot(s, id, false)->pointer ? 'O' : '-';
    return out;
  }
};

TEST_F(Reclaim, RenderedListsGoFirstThenLargeObjects) {
  RLDEVICE* s = Fill();
  for (uint16_t b : {2, 3}) ASSERT_EQ(RLRenderRPL(s, b, Band(), 0, 9), 0);
  EXPECT_EQ(s->currentBand, 2);
  EXPECT_EQ(RLReclaim(s, 1500), 2000u);
  EXPECT_EQ(InMemory(s), "B--BBBBBBB OOOO");
  // Nothing rendered is left: the other lists go in band order.
  EXPECT_EQ(RLReclaim(s, 1), 1000u);
  EXPECT_EQ(InMemory(s), "---BBBBBBB OOOO");
  // Lists before objects; then objects large against what is missing:
  // 18000 missing after the lists spares everything below 4500 bytes.
  EXPECT_EQ(RLReclaim(s, 7000 + 18000), 7000u + 20000);
  EXPECT_EQ(InMemory(s), "---------- OO-O");
  EXPECT_EQ(RLReclaim(s, 4000), 3000u + 5000);
  EXPECT_EQ(InMemory(s), "---------- O---");
  // Everything reads back from the spill file.
  RLObjectView v = RLLockObject(s, 5);
  ASSERT_NE(v.record, nullptr);
  EXPECT_EQ(v.record[12], 5);
  EXPECT_EQ(RLLoadBand(s, 9), 0);
  EXPECT_EQ(s->bands[9].pointer[22], 19);
}

TEST_F(Reclaim, ListsFarFromTheCurrentBandAreSpared) {
  RLDEVICE* s = Fill();
  // A rendered list at the current band (index 1) was freed: the lists
  // more than 5 bands after it are spared, objects go instead.
  ASSERT_EQ(RLRenderRPL(s, 2, Band(), 0, 9), 0);
  EXPECT_EQ(RLReclaim(s, 9000), 7000u + 500 + 3000);
  EXPECT_EQ(InMemory(s), "-------BBB --OO");

  // Rendered lists before and at the current band (index 9) were freed:
  // the lists more than 5 bands before it are spared.
  RLDEVICE* t = Fill();
  ASSERT_EQ(RLRenderRPL(t, 1, Band(), 0, 9), 0);
  ASSERT_EQ(RLRenderRPL(t, 10, Band(), 0, 9), 0);
  EXPECT_EQ(RLReclaim(t, 7000), 7000u);
  EXPECT_EQ(InMemory(t), "-BBB------ OOOO");
}

TEST_F(Reclaim, LockedObjectsAndBandsInUseStay) {
  RLDEVICE* s = Fill();
  ASSERT_NE(RLLockObject(s, 5).record, nullptr);
  s->bands[0].flags |= kBandInUse;
  EXPECT_EQ(RLReclaim(s, 0xFFFFFFFF), 9000u + 500 + 3000 + 5000);
  EXPECT_EQ(InMemory(s), "B--------- --O-");
  EXPECT_EQ(RLReclaim(s, 0), 0u);
}

TEST_F(Reclaim, AllocationReclaimsFromBothLayersAndRetries) {
  SetBudget(40000);
  OpenSpill();
  RLDEVICE* black = OpenStore(Layer(3, 100, 50));
  RLDEVICE* colour = OpenStore(Layer(3, 100, 50, 800, 2));
  // Own blocks only while 0x30000 bytes are said to be available.
  auto feed = [&](RLDEVICE* s, const Bytes& b) {
    return RLWriteBlock(s, b.data(), static_cast<uint16_t>(b.size()), 0x30000);
  };
  ASSERT_EQ(feed(black, Object(2, 15000, 1)), 0);
  ASSERT_EQ(feed(colour, Object(2, 15000, 2)), 0);
  ASSERT_EQ(feed(colour, Object(3, 5000, 3)), 0);
  EXPECT_EQ(renderList->BytesLeft(), 5000);
  CSMemBlock* b = nullptr;
  void* p = nullptr;
  // 25000 bytes: black gives 15000, still short, colour gives the rest.
  ASSERT_EQ(RBPAAlloc(&dc, &b, &p, kMemRenderList, 25000), 0);
  EXPECT_EQ(RLFindSlot(black, 2, false)->pointer, nullptr);
  EXPECT_EQ(RLFindSlot(colour, 2, false)->pointer, nullptr);
  EXPECT_NE(RLFindSlot(colour, 3, false)->pointer, nullptr);
  EXPECT_EQ(dc.lastError, 0);
  RBPAFree(&dc, &b, kMemRenderList);

  // A request the budget could never meet: everything goes, then -1612.
  EXPECT_LT(RBPAAlloc(&dc, &b, &p, kMemRenderList, 50000), 0);
  EXPECT_EQ(RLFindSlot(colour, 3, false)->pointer, nullptr);
  EXPECT_EQ(dc.lastError, kRPErrNoMemory);
}

TEST_F(Reclaim, ArenaBlocksCountNothing) {
  SetBudget(0x30000 - 1);
  OpenSpill();
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(Feed(s, Object(2, 2048, 1)), 0);
  ASSERT_NE(s->arena, nullptr);
  EXPECT_EQ(RLReclaim(s, 100), 0u);
  EXPECT_NE(RLFindSlot(s, 2, false)->pointer, nullptr);
  EXPECT_EQ(dc.spillLength, 0u);
}

}  // namespace
