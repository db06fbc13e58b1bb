/*
 * Exercises the store that collects a layer's blocks in memory and plays them back band by band.
 * The tests open a store on a layer, feed it encoded blocks, and then inspect its slots, its
 * snapshot or the status codes of rendering and freeing. Bands are numbered from 1 in the calls
 * but from 0 in the blocks and in the bands array. The fixture's device context and its two heaps
 * are shared by the stores of a test, so the heap levels show whether a close or a refusal
 * returned its memory.
 */
#include <gtest/gtest.h>

#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_store.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

class Store : public RenderTest {
 protected:
  // A layer of 3 bands (100, 100, 50 rows): band lists with a
  // continuation, a brush, a glyph batch and a bitmap piece.
  Bytes Stream(std::vector<size_t>* starts = nullptr) {
    // The order is deliberately mixed: continuation 5 arrives before band list 4, which selects it
    // and has no end of its own. The seven blocks make three band lists and four objects.
    std::vector<Bytes> blocks = {
        BrushBlock(2, 3, 2, 0x123456, 4),
        GlyphBatchBlock(3, 3, {{2, 8, Bytes{0x80, 0, 0, 0, 0x40, 0, 0, 0}}}),
        BandBlock(5, 1, 100, 199, BandList().Select(3).Glyph(0).EndList().bytes(), kBlockContinuation),
        BandBlock(1, 0, 0, 99, BandList().Colors(2, 0, 0xFFFFFF).RopBrush(0xF0, 2).Rect(10, 20).EndList().bytes()),
        BandBlock(4, 1, 100, 199, BandList().Row(150).Select(5).bytes()),
        BitmapBlock(6, kBlockBitmap, 1, {0, 2, 8, 1, 1, 4, {{0, 0, 0}, {255, 255, 255}}}, Bytes(8, 0xAA)),
        BandBlock(7, 2, 200, 249, BandList().Row(210).Select(6).Bitmap(1).EndList().bytes()),
    };
    Bytes all;
    for (auto& b : blocks) {
      if (starts) starts->push_back(all.size());
      Append(all, b);
    }
    return all;
  }
};

TEST_F(Store, SizeQueryAndGeometry) {
  // Without a device the call answers the size the caller must provide.
  EXPECT_EQ(RLOpenPage(nullptr, nullptr, 0, nullptr, nullptr), static_cast<int32_t>(sizeof(RLDEVICE)));
  RLDEVICE s{};
  PAGESTUFFtag p = Layer(3, 100, 50);
  ASSERT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), 0);
  EXPECT_EQ(s.bandCount, 3);
  EXPECT_EQ(s.bandWidth, 800);
  EXPECT_EQ(RLClosePage(&s, &dc), 0);
  // The bands hold 100 + 100 + 50 = 250 rows, so a page of 251 does not match.
  p.pageLength = 251;
  EXPECT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), kRPErrGeometry);
  // Rotated: the rows are the width's.
  p = Layer(3, 100, 50);
  // On a rotated page the bands run along the width, so the unchanged width of 800 no longer fits
  // the 250 rows. With width 250 the page passes, and its length of 900 becomes the band width.
  p.rotated = 1;
  EXPECT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), kRPErrGeometry);
  p.pageWidth = 250;
  p.pageLength = 900;
  ASSERT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), 0);
  EXPECT_EQ(s.bandWidth, 900);
  EXPECT_EQ(RLClosePage(&s, &dc), 0);
  p = Layer(3, 100, 50, 800, 0);
  EXPECT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), kRPErrArgument);
  p = Layer(3, 100, 50);
  EXPECT_EQ(RLOpenPage(&s, &p, 14, nullptr, &dc), kRPErrRenderList);
  // Nothing is left behind by the refusals.
  EXPECT_EQ(general->InUse(), 0);
}

TEST_F(Store, AStreamCutAnywhereBuildsTheSameStore) {
  std::vector<size_t> starts;
  const Bytes stream = Stream(&starts);
  RLDEVICE* whole = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(Feed(whole, stream), 0);
  const StoreImage expected = Snapshot(whole);
  ASSERT_EQ(expected.bands.size(), 3u);
  ASSERT_EQ(expected.objects.size(), 4u);  // brush, batch, continuation, bitmap
  // The continuation is kept as an object although it came as a band block: a 22-byte header and 8
  // bytes of commands.
  EXPECT_EQ(expected.objects.at(5).size(), 22u + 8);
  EXPECT_EQ(whole->objectCount, 4u);

  // The first list cuts the stream after every byte; the second cuts inside the first header bytes
  // of each block, so a header has to be put together from several pieces.
  std::vector<size_t> bytewise;
  for (size_t i = 1; i < stream.size(); ++i) bytewise.push_back(i);
  std::vector<size_t> in_headers;
  for (size_t s : starts)
    for (size_t k = 1; k < sizeof(RPLBANDHDR); ++k) in_headers.push_back(s + k);
  for (const auto& cuts : {bytewise, in_headers}) {
    RLDEVICE* cut = OpenStore(Layer(3, 100, 50, 800, 2));
    ASSERT_EQ(Feed(cut, stream, cuts), 0);
    // However the input was cut, the store must match the one built from a single feed.
    EXPECT_EQ(Snapshot(cut), expected);
    RLClosePage(cut, &dc);
  }
}

TEST_F(Store, BadBlocksAreRefused) {
  struct Case {
    const char* what;
    Bytes block;
    int32_t status;
  };
  const Bytes body = BandList().EndList().bytes();
  Bytes short_body = BandBlock(1, 0, 0, 99, body);
  short_body[20] = 2;  // body length disagreeing with the block's size
  Bytes tiny = BrushBlock(1, 3, 2, 0);
  // Bytes 8 to 11 hold the block size; 11 is one less than the object header.
  rl::Put32(tiny.data() + 8, 11);
  Bytes short_band = BandBlock(1, 0, 0, 99, Bytes{});
  short_band.resize(20);
  // The size field is lowered along with the data, so the block agrees with itself and fails just
  // because 20 bytes cannot hold a 22-byte band header.
  rl::Put32(short_band.data() + 8, 20);
  // The body fills the block to exactly 0xFFFC bytes with its header, a size that is already
  // refused.
  Bytes big_band = BandBlock(1, 0, 0, 99, Bytes(0xFFFC - 22, 19));
  const Case cases[] = {
      {"a size below the header", tiny, kRPErrBlock},
      {"a band header cut short", short_band, kRPErrBlock},
      {"body length disagreeing", short_body, kRPErrBlock},
      {"band beyond the band count", BandBlock(1, 3, 0, 99, body), kRPErrBlock},
      {"continuation beyond the band count", BandBlock(1, 7, 0, 99, body, kBlockContinuation), kRPErrBlock},
      {"object id 0", BrushBlock(0, 3, 2, 0), kRPErrBlock},
      {"negative id", BrushBlock(-5, 3, 2, 0), kRPErrBlock},
      {"an id far beyond the blocks", BrushBlock(0x7000000, 3, 2, 0), kRPErrBlock},
      {"object of 0xFFFC bytes", ObjectBlock(1, kBlockBitmap, 1, Bytes(0xFFFC - 12)), kRPErrObjectSize},
      {"band list of 0xFFFC bytes", big_band, kRPErrObjectSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for every case, so that the status checked below comes from this block and not from
    // the one before.
    dc.lastError = 0;
    RLDEVICE* s = OpenStore(Layer(3, 100, 50));
    EXPECT_EQ(Feed(s, c.block), c.status);
    EXPECT_EQ(dc.lastError, c.status);
    EXPECT_EQ(s->objectCount, 0u);
    EXPECT_TRUE(Snapshot(s).bands.empty());
    RLClosePage(s, &dc);
  }
  // An id given twice, and a band given two lists.
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(Feed(s, BrushBlock(2, 3, 2, 0)), 0);
  EXPECT_EQ(Feed(s, BrushBlock(2, 3, 2, 0)), kRPErrDuplicateId);
  ASSERT_EQ(Feed(s, BandBlock(1, 0, 0, 99, body)), 0);
  // The id is new here, so the refusal is about band 0 already having a list.
  EXPECT_EQ(Feed(s, BandBlock(3, 0, 0, 99, body)), kRPErrBlock);
}

TEST_F(Store, RenderAndFreeAnswerForTheirBands) {
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(Feed(s, Stream()), 0);
  EXPECT_EQ(RLRenderRPL(s, 0, Band(), 0, 99), kRPErrBand);
  EXPECT_EQ(RLRenderRPL(s, 4, Band(), 0, 99), kRPErrBand);
  EXPECT_EQ(RLFreeRPL(s, 0), kRPErrBand);
  EXPECT_EQ(RLFreeRPL(s, 4), kRPErrBand);
  EXPECT_EQ(RLRenderRPL(s, 1, Band(), 0, 99), 0);
  EXPECT_EQ(s->bands[0].rendered, 1);
  EXPECT_EQ(RLFreeRPL(s, 1), 0);
  // Freed and without a disk copy, the band has no list any more.
  EXPECT_EQ(RLRenderRPL(s, 1, Band(), 0, 99), 1);
  // Rows beyond the list's own are empty.
  EXPECT_EQ(RLRenderRPL(s, 3, Band(), 60, 70), kRPErrBlock);
  // A row range may end past the list's 50 rows as long as it starts within them; the range from
  // 60 above is refused.
  EXPECT_EQ(RLRenderRPL(s, 3, Band(), 0, 200), 0);

  RLDEVICE* empty = OpenStore(Layer(3, 100, 50, 800, 2));
  EXPECT_EQ(RLRenderRPL(empty, 2, Band(), 0, 99), 1);
}

TEST_F(Store, CloseFreesEverythingAndChecksTheContext) {
  RLDEVICE s{};
  PAGESTUFFtag p = Layer(3, 100, 50);
  ASSERT_EQ(RLOpenPage(&s, &p, kRenderMono, nullptr, &dc), 0);
  ASSERT_EQ(Feed(&s, Stream()), 0);
  DeviceContext other;
  // Closing with a foreign context reports an error but still releases everything, as the heap
  // levels below show.
  EXPECT_EQ(RLClosePage(&s, &other), kRPErrBlock);
  EXPECT_EQ(general->InUse(), 0);
  EXPECT_EQ(renderList->InUse(), 0);
  EXPECT_EQ(renderList->BytesLeft(), 1000000);
}

TEST_F(Store, LockedObjectsShowTheirBitsAndLetGoAfterUse) {
  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  BitmapDesc d{0, 2, 8, 1, 1, 4, {{0, 0, 0}, {255, 255, 255}}};
  const Bytes bits{1, 2, 3, 4, 5, 6, 7, 8};
  BitmapDesc wide{0, 1, 4, 1, 8, 4, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  ASSERT_EQ(Feed(s, BitmapBlock(6, kBlockBitmap, 1, d, bits)), 0);
  ASSERT_EQ(Feed(s, StretchBlock(7, {}, wide, Bytes{9, 9, 9, 9})), 0);
  ASSERT_EQ(Feed(s, BrushBlock(8, 3, 2, 0)), 0);

  RLObjectView v = RLLockObject(s, 6);
  ASSERT_NE(v.record, nullptr);
  // A 34-byte header, two colours of 3 bytes, 4 bytes of padding and 8 bytes of bits make 52.
  EXPECT_EQ(v.size, 34u + 6 + 4 + 8);
  EXPECT_EQ(v.bits, v.record + 44);  // 34 + 6 = 40 padded to the next multiple of 4 above
  EXPECT_EQ(rl::Get32(v.record + 30), 0u);  // the record's own bits slot stays 0
  EXPECT_EQ(Bytes(v.bits, v.bits + 8), bits);
  RLObjectView w = RLLockObject(s, 7);
  // Here one byte of padding is enough, whereas the bitmap record above gets four even though 40
  // is already a multiple of 4.
  EXPECT_EQ(w.bits, w.record + 96);  // 86 + 9 = 95 padded to 96
  EXPECT_EQ(RLLockObject(s, 8).bits, nullptr);
  EXPECT_EQ(RLLockObject(s, 9).record, nullptr);

  // A bitmap piece used once is freed; the brush stays.
  RLUnlockObject(s, 6);
  // The slot survives its block: the id is still known, but the memory is gone.
  EXPECT_EQ(RLFindSlot(s, 6, false)->pointer, nullptr);
  RLUnlockObject(s, 8);
  EXPECT_NE(RLFindSlot(s, 8, false)->pointer, nullptr);
  // The flags are back to bare presence, so the unlock left no trace of the lock.
  EXPECT_EQ(RLFindSlot(s, 8, false)->flags, kSlotPresent);

  // With the keep flag its use count goes back to 1.
  RLDEVICE* kept = OpenStore(Layer(3, 100, 50, 800, 2, kLayerKeepLists));
  ASSERT_EQ(Feed(kept, BitmapBlock(6, kBlockBitmap, 1, d, bits)), 0);
  ASSERT_NE(RLLockObject(kept, 6).record, nullptr);
  RLUnlockObject(kept, 6);
  RPLOBJSLOT* slot = RLFindSlot(kept, 6, false);
  ASSERT_NE(slot->pointer, nullptr);
  // The use count sits at offset 6 of the record. Restoring it lets the same piece be used again
  // when the lists are kept.
  EXPECT_EQ(rl::Get16(slot->pointer + 6), 1);
}

TEST_F(Store, ModuleRenderTypesAreStableHandles) {
  const uint32_t a = RLModuleRenderType(u"RASTX.DLL");
  // Handles lie above the built-in render types, so a module cannot be mistaken for one of them.
  EXPECT_GT(a, kRenderLastInternal);
  EXPECT_EQ(RLModuleRenderType(u"RASTX.DLL"), a);
  EXPECT_NE(RLModuleRenderType(u"OTHER.DLL"), a);
  EXPECT_EQ(RLModuleRenderType(u""), 0u);
  EXPECT_EQ(RLModuleRenderType(nullptr), 0u);
}

}  // namespace
