// A layer saved in the front-end spool file and loaded back from its page
// index.
#include <gtest/gtest.h>

#include "engine/spoolfil.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_store.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

class SavedLayer : public RenderTest {
 protected:
  // Writes a block as the recorder does and notes where it landed.
  uint32_t Write(const Bytes& b) {
    // The writer fills in the offset at which the block landed. Callers store its complement,
    // which keeps offset 0 distinct from the 0 that means "no block".
    uint32_t at = 0;
    EXPECT_EQ(RBPAWriteRecord(1, &dc, b.data(), static_cast<uint16_t>(b.size()), &at), static_cast<int32_t>(b.size()));
    return at;
  }
};

TEST_F(SavedLayer, AnIndexOfTwoBlocksLoadsAndEveryBlockReadsBack) {
  OpenSpoolFile();
  // One object more than the 6551 entries of a full index block, so the index has to spill into a
  // second block.
  constexpr int kObjects = 6552;
  std::vector<Bytes> objects;
  std::vector<IndexEntry> entries;
  for (int id = 1; id <= kObjects; ++id) {
    objects.push_back(BrushBlock(id, 3, 2, static_cast<uint32_t>(id)));
    entries.push_back({id, ~Write(objects.back()), 28});
  }
  std::vector<Bytes> bands;
  std::vector<BandEntry> band_entries;
  for (uint16_t b = 0; b < 3; ++b) {
    // The bands cover rows 0 to 99, 100 to 199 and 200 to 249; the last one is short.
    const int16_t first = static_cast<int16_t>(100 * b);
    bands.push_back(BandBlock(kObjects + 1 + b, b, first, static_cast<int16_t>(first + (b == 2 ? 49 : 99)),
                              BandList().Select(b + 1u).Rect(1, 1).EndList().bytes()));
    band_entries.push_back({~Write(bands.back()), static_cast<uint16_t>(bands.back().size())});
  }
  // The list of this band is already in the file and still counts towards recordLength below, but
  // the index no longer names it.
  band_entries[1] = {0, 0};  // a band without a list
  // One full index block and a second of one entry.
  const uint32_t first_block = Write(IndexBlock(1, 0, {entries.begin(), entries.begin() + 6551}));
  // Index blocks are chained backwards: this one carries the complemented offset of the first,
  // whose own link is 0. The trailer names the last block and its entry count, 1, so loading
  // starts here.
  const uint32_t second_block = Write(IndexBlock(2, ~first_block, {entries.back()}));
  const Bytes trailer = PageIndex(kObjects + 3, 1, ~second_block, band_entries);
  Write(trailer);
  // The sum is 6552 brushes of 28 bytes, three band lists of equal size, two index headers of 10
  // bytes, 6552 entries of 10 bytes, and the trailer.
  EXPECT_EQ(page.recordLength, 28u * kObjects + bands[0].size() * 3 + 10 + 10 * 6552 + 10 + trailer.size());

  ReopenForBackEnd();
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(RLSpoolBlock(s, trailer.data(), static_cast<uint16_t>(trailer.size()), 0), 0);
  EXPECT_EQ(s->objectCount, static_cast<uint32_t>(kObjects));
  ASSERT_NE(s->chunks->next, nullptr);  // ids from 3639 on live in a second chunk
  // The first chunk covers ids 1 to 3638, so 6552 ids fit in two chunks.
  EXPECT_EQ(s->chunks->next->firstId, 3639u);
  EXPECT_EQ(s->chunks->next->next, nullptr);
  // Nothing is read until it is needed.
  EXPECT_EQ(renderList->BytesLeft(), 1000000);
  // Locking is what fetches a block from the file, so this loop compares every object with the
  // bytes that were written.
  for (int id = 1; id <= kObjects; ++id) {
    RLObjectView v = RLLockObject(s, static_cast<uint32_t>(id));
    ASSERT_NE(v.record, nullptr) << id;
    ASSERT_EQ(Bytes(v.record, v.record + v.size), objects[id - 1]) << id;
    RLUnlockObject(s, static_cast<uint32_t>(id));
  }
  EXPECT_EQ(RLRenderRPL(s, 1, Band(), 0, 99), 0);
  EXPECT_EQ(Bytes(s->bands[0].pointer, s->bands[0].pointer + s->bands[0].size), bands[0]);
  // A result of 1 reports a band without a list, as distinct from 0 for a rendered band and an
  // error status.
  EXPECT_EQ(RLRenderRPL(s, 2, Band(), 0, 99), 1);
  EXPECT_EQ(RLRenderRPL(s, 3, Band(), 0, 49), 0);
  EXPECT_EQ(Bytes(s->bands[2].pointer, s->bands[2].pointer + s->bands[2].size), bands[2]);
}

class BadIndex : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Restart();
  }
  // A fresh spill file holding one brush of id 5 at offset 0.
  void Restart() {
    OpenSpill();
    brush_ = Put(BrushBlock(5, 3, 2, 0));
  }
  // Answers the complemented offset, the form index entries use; the brush at offset 0 becomes
  // 0xFFFFFFFF.
  uint32_t Put(const Bytes& b) { return ~static_cast<uint32_t>(RBPASpillWrite(&dc, b.data(), static_cast<uint16_t>(b.size()))); }
  // Every call opens a new store, because a store that has loaded an index refuses another.
  int32_t Load(const Bytes& trailer) {
    RLDEVICE* s = OpenStore(Layer(3, 100, 50));
    return RLSpoolBlock(s, trailer.data(), static_cast<uint16_t>(trailer.size()), 0);
  }
  std::vector<BandEntry> NoBands() const { return {{0, 0}, {0, 0}, {0, 0}}; }
  uint32_t brush_ = 0;
};

TEST_F(BadIndex, TrailersAndEntriesAreChecked) {
  struct Case {
    const char* what;
    Bytes index;        // the index block, or empty for none
    uint32_t lastId;
    uint16_t count;
    std::vector<BandEntry> bands;
  };
  const std::vector<BandEntry> none = NoBands();
  // The cases vary a good index of one entry, {5, brush_, 28}, with last id 10. The sizes sit just
  // under their limits: 11 against the 12-byte object header, 21 against the 22-byte band header.
  const Case cases[] = {
      {"entry count above a full block", {}, 10, 6552, none},
      {"entry size below a header", IndexBlock(1, 0, {{5, brush_, 11}}), 10, 1, none},
      {"entry size above the largest block", IndexBlock(1, 0, {{5, brush_, 0xFFFC}}), 10, 1, none},
      {"entry id 0", IndexBlock(1, 0, {{0, brush_, 28}}), 10, 1, none},
      {"entry id above the last id", IndexBlock(1, 0, {{11, brush_, 28}}), 10, 1, none},
      {"entry without an offset", IndexBlock(1, 0, {{5, 0, 28}}), 10, 1, none},
      {"an id twice", IndexBlock(1, 0, {{5, brush_, 28}, {5, brush_, 28}}), 10, 2, none},
      {"block count disagreeing", IndexBlock(1, 0, {{5, brush_, 28}}), 10, 2, none},
      {"first block linking back", IndexBlock(1, ~0u, {{5, brush_, 28}}), 10, 1, none},
      {"a later block linking nowhere", IndexBlock(2, 0, {{5, brush_, 28}}), 10, 1, none},
      {"a last id no layer of one object reaches", IndexBlock(1, 0, {{5, brush_, 28}}), 0x7FFFFFFF, 1, none},
      {"band entry below a band header", {}, 10, 0, {{brush_, 21}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases captured brush_ earlier; it stays right because each restart writes the same brush
    // first, at offset 0.
    Restart();  // a failed read deletes the spill file
    // Without an index block the trailer points at the brush when it claims entries, and nowhere
    // when its count is 0.
    const uint32_t at = c.index.empty() ? (c.count ? brush_ : 0) : Put(c.index);
    EXPECT_EQ(Load(PageIndex(c.lastId, c.count, at, c.bands)), kRPErrBlock);
  }
  Restart();
  // The counterpart to the refusals: an index with no objects and no band lists loads.
  EXPECT_EQ(Load(PageIndex(10, 0, 0, none)), 0);
}

TEST_F(BadIndex, SizesAndLoadedBlocksMustAgree) {
  // Two band entries for a layer of three bands.
  const Bytes short_trailer = PageIndex(10, 0, 0, {{0, 0}, {0, 0}});
  EXPECT_EQ(Load(short_trailer), kRPErrBlock);
  EXPECT_EQ(Load(Bytes{}), 0);

  // The slot says 30 bytes, the block says 28; a band entry names a brush.
  const uint32_t index = Put(IndexBlock(1, 0, {{5, brush_, 30}, {6, brush_, 28}}));
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  const Bytes trailer = PageIndex(10, 2, index, {{brush_, 28}, {0, 0}, {0, 0}});
  // Loading checks the entries by themselves, and these sizes and ids are within range. That they
  // disagree with the blocks shows when a block is first read.
  ASSERT_EQ(RLSpoolBlock(s, trailer.data(), static_cast<uint16_t>(trailer.size()), 0), 0);
  EXPECT_EQ(RLLockObject(s, 5).record, nullptr);
  EXPECT_EQ(RLLockObject(s, 6).record, nullptr);  // id 6 names a block of id 5
  EXPECT_EQ(RLRenderRPL(s, 1, Band(), 0, 99), kRPErrBlock);
  // The failed reads have given back whatever render-list memory they took.
  EXPECT_EQ(renderList->BytesLeft(), 1000000);
  // A loaded store is not loaded again.
  EXPECT_EQ(RLSpoolBlock(s, trailer.data(), static_cast<uint16_t>(trailer.size()), 0), kRPErrBlock);
}

}  // namespace
