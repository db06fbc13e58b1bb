// The page recorder: opening a layer, ids, brushes, glyph batches, and the
// page index of a saved layer.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "comsvc/cs_memory.h"
#include "engine/spoolfil.h"
#include "render/band_sink.h"
#include "render/page_recorder.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

// Zero-initialised, so a fresh brush carries id 0 and serial 0 until RecordBrush writes both into
// it.
RBPHYSBRUSH Brush(uint16_t style, uint32_t colour, uint16_t hatch = 0) {
  RBPHYSBRUSH b{};
  b.style = style;
  b.colour = colour;
  b.hatch = hatch;
  return b;
}

class PageRecording : public RenderTest {};

TEST_F(PageRecording, OpenChecksGeometryAndRenderTypes) {
  // With neither device nor context the call opens nothing and answers with the number of bytes an
  // RBDEVICE takes.
  EXPECT_EQ(RBOpenPage(nullptr, nullptr, 0, nullptr, nullptr), static_cast<int32_t>(sizeof(RBDEVICE)));
  RBDEVICE d{};
  // Three bands, the first two 100 rows high and the last 50, so band 2 starts at row 200.
  PAGESTUFFtag p = Layer(3, 100, 50);
  EXPECT_EQ(RBOpenPage(&d, nullptr, 0, nullptr, &dc), kRPErrArgument);
  EXPECT_EQ(RBOpenPage(&d, &p, 0, nullptr, nullptr), kRPErrArgument);
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  EXPECT_EQ(RBClosePage(&d, &dc), 0);
  EXPECT_EQ(RBClosePage(&d, &dc), kRPErrArgument);  // the recorder is gone

  struct Case {
    uint16_t length;
    uint32_t type;
    int32_t status;
  };
  const uint32_t module = RLModuleRenderType(u"RASTX.DLL");
  // 250 is the longest page accepted. Of the plain type numbers tried here 0 and 14 pass, while 1,
  // 13 and 16 are refused; a type derived from a module name passes too.
  for (const Case& c : {Case{250, 0, 0}, Case{251, 0, kRPErrArgument}, Case{250, 14, 0}, Case{250, 13, kRPErrRenderType},
                        Case{250, 16, kRPErrRenderType}, Case{250, 1, kRPErrRenderType},
                        Case{250, module, 0}}) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.type);
    // Cleared for each case so that an error from the previous one cannot show up in this one's
    // results.
    dc.lastError = 0;
    p = Layer(3, 100, 50);
    p.pageLength = c.length;
    EXPECT_EQ(RBOpenPage(&d, &p, c.type, nullptr, &dc), c.status);
    // Closing after a refused open hands back the status of that open, not a generic argument
    // error.
    EXPECT_EQ(RBClosePage(&d, &dc), c.status);
  }
}

TEST_F(PageRecording, BandBudgetFollowsTheBandCount) {
  // The budget is 530264 / (bands + 1), truncated and then held between 100 and 64974. Three bands
  // give 132566, which is capped; 10000 bands give 53 and 5302 give 99, both raised to 100.
  for (auto [bands, budget] : {std::pair<uint16_t, uint32_t>{1, 64974}, {3, 132566}, {10000, 100}, {5302, 100}}) {
    SCOPED_TRACE(bands);
    RBDEVICE d{};
    PAGESTUFFtag p = Layer(bands, 1, 1);
    ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
    EXPECT_EQ(d.recorder->bandBudget, std::min<uint32_t>(budget, 64974));
    RBClosePage(&d, &dc);
  }
  // 530264 / 5301 = 100.03: the quotient itself.
  RBDEVICE d{};
  PAGESTUFFtag p = Layer(5300, 1, 1);
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  EXPECT_EQ(d.recorder->bandBudget, 100);
  p = Layer(2000, 1, 1);
  RBClosePage(&d, &dc);
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  // 2001 * 265 is 530265, one more than the dividend, so truncation gives 264 where rounding would
  // give 265.
  EXPECT_EQ(d.recorder->bandBudget, 264);  // 530264 / 2001
  RBClosePage(&d, &dc);
}

TEST_F(PageRecording, BrushesAreWrittenOncePerPageAndSolidsNever) {
  RLDEVICE* store = OpenStore(Layer(3, 100, 50));
  PAGESTUFFtag p = Layer(3, 100, 50);
  RBDEVICE d{};
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  RBPHYSBRUSH solid = Brush(0, 0x7F123456);
  // A solid brush needs no block: the return value is its colour with the top byte forced to 0xFF,
  // in place of an id.
  EXPECT_EQ(d.recorder->RecordBrush(reinterpret_cast<uint8_t*>(&solid)), 0xFF123456u);
  RBPHYSBRUSH hatched = Brush(2, 0x00AABBCC, 3);
  hatched.word8 = 0x11111111, hatched.word12 = 0x22222222;
  const uint32_t id = d.recorder->RecordBrush(reinterpret_cast<uint8_t*>(&hatched));
  EXPECT_EQ(id, 2u);  // id 1 went to the glyph batch
  // The brush remembers its id and the page's serial, so recording it again on the same page
  // returns the id without writing a second block.
  EXPECT_EQ(d.recorder->RecordBrush(reinterpret_cast<uint8_t*>(&hatched)), id);
  // The unary plus makes a temporary, so EXPECT_EQ does not bind a reference to the structure's
  // field.
  EXPECT_EQ(+hatched.id, id);
  EXPECT_EQ(+hatched.serial, static_cast<uint32_t>(d.recorder->serial));
  RBClosePage(&d, &dc);
  const StoreImage first = Snapshot(store);
  ASSERT_EQ(first.objects.size(), 1u);
  EXPECT_EQ(first.objects.at(2), BrushBlock(2, 3, 2, 0x00AABBCC, 3, 0x11111111, 0x22222222));

  // The next page has another serial: the brush is written again there.
  RLDEVICE* next = OpenStore(Layer(3, 100, 50));
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  // Ids start over with each page, so 2 comes back whether or not the brush was rewritten; the
  // object count of the second store is what proves the rewrite.
  EXPECT_EQ(d.recorder->RecordBrush(reinterpret_cast<uint8_t*>(&hatched)), 2u);
  RBClosePage(&d, &dc);
  EXPECT_EQ(Snapshot(next).objects.size(), 1u);
}

TEST_F(PageRecording, The256thGlyphStartsANewBatch) {
  RLDEVICE* store = OpenStore(Layer(3, 100, 50));
  PAGESTUFFtag p = Layer(3, 100, 50);
  RBDEVICE d{};
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  // The same batch object serves the whole page. When it starts over, its id changes but this
  // pointer stays good.
  GlyphBatch* batch = d.recorder->batch;
  const int32_t first_id = batch->id();
  for (int i = 1; i <= 256; ++i) {
    CSMemBlock* h = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(RBPAAlloc(&dc, &h, &bits, kMemGeneral, 4), 0);
    static_cast<uint8_t*>(bits)[0] = static_cast<uint8_t>(i);
    // The result is the glyph's one-based number within its batch, so the 256th call yields 1
    // again. A row 8 pixels wide takes 4 bytes here.
    const uint8_t n = batch->AddGlyph(h, static_cast<uint8_t*>(bits), 8, 1);
    EXPECT_EQ(n, i <= 255 ? i : 1);
  }
  EXPECT_GT(batch->id(), first_id);
  RBClosePage(&d, &dc);
  const StoreImage image = Snapshot(store);
  // The full batch and the one holding just the last glyph, which is still open when the page
  // closes.
  ASSERT_EQ(image.objects.size(), 2u);
  const Bytes& full = image.objects.at(static_cast<uint32_t>(first_id));
  EXPECT_EQ(rl::Get16(full.data() + 12), 255);
  // A 14-byte header, a 2-byte offset for each glyph, then 4 bytes of height and width plus 4
  // bytes of bits per glyph: 14 + 510 + 2040 = 2564.
  EXPECT_EQ(full.size(), 14u + 2 * 255 + 255 * (4 + 4));
  // The stored value is 1016, although the glyph begins 254 * 8 = 2032 bytes after the offset
  // table; it is not a plain byte distance.
  EXPECT_EQ(rl::Get16(full.data() + 14 + 2 * 254), 254 * 4);  // offset of the last glyph
  const uint8_t* last = full.data() + 14 + 2 * 255 + 254 * 4 + 4 * 254;
  EXPECT_EQ(rl::Get16(last), 1);       // height
  EXPECT_EQ(rl::Get16(last + 2), 8);   // width
  EXPECT_EQ(last[4], 255);
}

// A glyph that brings the batch's bytes exactly to the band budget still
// joins it; four bytes more start a new batch.
TEST_F(PageRecording, AGlyphReachingTheBudgetStaysInTheBatch) {
  // At 32 pixels a row takes 4 bytes. The first glyph brings the sum to 14 + 32476 + 4 = 32494;
  // 8120 rows add 32480 and reach 64974 exactly, 8121 rows reach 64978.
  for (const auto& [height, number] : {std::pair<uint16_t, int>{8120, 2}, {8121, 1}}) {
    OpenStore(Layer(3, 100, 50));
    PAGESTUFFtag p = Layer(3, 100, 50);  // budget 64974
    RBDEVICE d{};
    ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
    ASSERT_EQ(d.recorder->bandBudget, 64974);
    GlyphBatch* batch = d.recorder->batch;
    uint8_t n = 0;
    // 14 header bytes + 32476 + 4, then the second glyph's bits.
    for (const uint16_t h : {uint16_t{8119}, height}) {
      CSMemBlock* block = nullptr;
      void* bits = nullptr;
      ASSERT_EQ(RBPAAlloc(&dc, &block, &bits, kMemGeneral, 4u * h), 0);
      n = batch->AddGlyph(block, static_cast<uint8_t*>(bits), 32, h);
    }
    EXPECT_EQ(n, number) << height;
    RBClosePage(&d, &dc);
  }
}

TEST_F(PageRecording, PageSerialsDifferAcrossThreads) {
  constexpr int kEach = 200;
  std::vector<int32_t> a, b;
  auto open_many = [&](std::vector<int32_t>* out) {
    // Each thread has its own pool and context, so the page serials are what the two threads
    // contend for.
    CSMemCollection pool;
    DeviceContext c;
    c.callerWord = 1;
    c.pool1 = c.pool2 = &pool;
    for (int i = 0; i < kEach; ++i) {
      PAGESTUFFtag p = Layer(1, 10, 10);
      RBDEVICE d{};
      RBOpenPage(&d, &p, 0, nullptr, &c);
      // Read before the close, which destroys the recorder.
      out->push_back(d.recorder->serial);
      RBClosePage(&d, &c);
    }
  };
  std::thread t1(open_many, &a), t2(open_many, &b);
  t1.join();
  t2.join();
  std::set<int32_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // A serial handed out twice would collapse in the set and leave fewer than 400.
  EXPECT_EQ(all.size(), size_t{2 * kEach});
  // Zero must stay unused, because a brush that has not been recorded yet carries serial 0 and
  // must not seem to belong to a page.
  EXPECT_EQ(all.count(0), 0u);
}

class SavedRecording : public RenderTest {
 protected:
  // Draws the same thing into a layer: a rectangle on bands 0 and 2 and
  // n hatched brushes.
  static void Draw(RBDEVICE& d, int brushes) {
    PageRecorder* rec = d.recorder;
    // Sinks are numbered from 0, but rectangles use page coordinates in the order top, left,
    // bottom, right; row 205 is therefore the sixth row of band 2.
    rec->GetBandSink(0)->FillRect(5, 5, 10, 20);
    rec->GetBandSink(2)->FillRect(205, 5, 210, 20);
    for (int i = 0; i < brushes; ++i) {
      // A new brush each time round, so no id is remembered and every pass writes a block.
      RBPHYSBRUSH b = Brush(2, static_cast<uint32_t>(i), 1);
      rec->RecordBrush(reinterpret_cast<uint8_t*>(&b));
    }
  }
};

TEST_F(SavedRecording, AFullIndexBlockAndASecondLoadLikeTheLiveStream) {
  // Just enough brushes to fill one index block and spill a single entry into a second.
  constexpr int kBrushes = 6552;
  // Live: straight into a store.
  RLDEVICE* live = OpenStore(Layer(3, 100, 50));
  PAGESTUFFtag p = Layer(3, 100, 50);
  RBDEVICE d{};
  ASSERT_EQ(RBOpenPage(&d, &p, 0, nullptr, &dc), 0);
  Draw(d, kBrushes);
  ASSERT_EQ(RBClosePage(&d, &dc), 0);
  EXPECT_EQ(p.indexSize, 0);
  const StoreImage expected = Snapshot(live);
  ASSERT_EQ(expected.objects.size(), size_t{kBrushes});
  // Detaches the live store so that the next recording goes to the spool file.
  page.black = nullptr;

  // Saved: into the front-end spool file, with a page index.
  SpoolFile* f = OpenSpoolFile();
  PAGESTUFFtag saved = Layer(3, 100, 50, 800, 1, kLayerSpooled);
  ASSERT_EQ(RBOpenPage(&d, &saved, 0, nullptr, &dc), 0);
  // The trailer has 10 fixed bytes and 6 per band, 28 here. Its size is known at the open, its
  // offset not before the close.
  EXPECT_EQ(saved.indexSize, 10 + 6 * 3);
  Draw(d, kBrushes);
  ASSERT_EQ(RBClosePage(&d, &dc), 0);
  ASSERT_NE(saved.indexOffset, 0u);
  const uint32_t file_size = static_cast<uint32_t>(SFGetSize(f));
  EXPECT_EQ(saved.indexOffset + saved.indexSize, file_size);  // the trailer ends the layer
  EXPECT_EQ(page.recordLength, file_size);

  ReopenForBackEnd();
  Bytes trailer(saved.indexSize);
  ASSERT_EQ(SFReadBytes(dc.spoolFile, static_cast<int32_t>(saved.indexOffset), saved.indexSize, trailer.data()),
            saved.indexSize);
  EXPECT_EQ(rl::Get32(trailer.data()), static_cast<uint32_t>(kBrushes + 3 + 1));  // last id: with the spare batch id
  EXPECT_EQ(rl::Get16(trailer.data() + 4), 1);  // the second index block holds one entry
  Bytes second(20);
  // Offsets are stored complemented, which leaves 0 free to mean "none". The trailer points to the
  // last index block and each block links back to the one before, so the chain is walked
  // backwards.
  ASSERT_EQ(SFReadBytes(dc.spoolFile, static_cast<int32_t>(~rl::Get32(trailer.data() + 6)), 20, second.data()), 20);
  EXPECT_EQ(rl::Get32(second.data()), 2u);
  Bytes first(10);
  ASSERT_EQ(SFReadBytes(dc.spoolFile, static_cast<int32_t>(~rl::Get32(second.data() + 4)), 10, first.data()), 10);
  EXPECT_EQ(rl::Get32(first.data()), 1u);
  // A zero link ends the chain.
  EXPECT_EQ(rl::Get32(first.data() + 4), 0u);
  EXPECT_EQ(rl::Get16(first.data() + 8), kIndexBlockEntries);
  EXPECT_EQ(rl::Get32(trailer.data() + 10 + 6), 0u);  // band 1 has no list

  RLDEVICE* loaded = OpenStore(Layer(3, 100, 50));
  // Only the trailer is handed over; the lists and brushes must be found through it for the
  // snapshot to match the live one.
  ASSERT_EQ(RLSpoolBlock(loaded, trailer.data(), static_cast<uint16_t>(trailer.size()), 0), 0);
  EXPECT_EQ(Snapshot(loaded), expected);
}

TEST_F(SavedRecording, ListsWithoutObjectsAndUndrawnLayers) {
  OpenSpoolFile();
  PAGESTUFFtag saved = Layer(3, 100, 50, 800, 1, kLayerSpooled);
  RBDEVICE d{};
  ASSERT_EQ(RBOpenPage(&d, &saved, 0, nullptr, &dc), 0);
  ASSERT_EQ(RBClosePage(&d, &dc), 0);
  EXPECT_EQ(saved.indexOffset, 0u);  // nothing drawn: no index
  EXPECT_EQ(page.recordLength, 0u);

  ASSERT_EQ(RBOpenPage(&d, &saved, 0, nullptr, &dc), 0);
  // One pixel on row 100, the first row of band 1.
  d.recorder->GetBandSink(1)->FillRect(100, 0, 101, 1);
  ASSERT_EQ(RBClosePage(&d, &dc), 0);
  ReopenForBackEnd();
  Bytes trailer(saved.indexSize);
  ASSERT_EQ(SFReadBytes(dc.spoolFile, static_cast<int32_t>(saved.indexOffset), saved.indexSize, trailer.data()),
            saved.indexSize);
  EXPECT_EQ(rl::Get16(trailer.data() + 4), 0);
  // No objects were recorded, so there is no index block to point to.
  EXPECT_EQ(rl::Get32(trailer.data() + 6), 0u);
  // Offset 0 is stored as 0xFFFFFFFF, which keeps it distinct from the 0 of a band without a list.
  EXPECT_EQ(~rl::Get32(trailer.data() + 10 + 6), 0u);  // band 1's list is the first block written
}

TEST_F(SavedRecording, APageIndexBeyond16BitsIsRefused) {
  OpenSpoolFile();
  // 10 + 6 * 10921 = 65536, one too many for a 16-bit size; 10920 bands need 65530 and fit.
  PAGESTUFFtag saved = Layer(10921, 1, 1, 800, 1, kLayerSpooled);
  RBDEVICE d{};
  EXPECT_EQ(RBOpenPage(&d, &saved, 0, nullptr, &dc), kRPErrArgument);
  RBClosePage(&d, &dc);
  dc.lastError = 0;
  saved = Layer(10920, 1, 1, 800, 1, kLayerSpooled);
  EXPECT_EQ(RBOpenPage(&d, &saved, 0, nullptr, &dc), 0);
  EXPECT_EQ(saved.indexSize, 10 + 6 * 10920);
  RBClosePage(&d, &dc);
}

}  // namespace
