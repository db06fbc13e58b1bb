// The executor, seen through recording slots.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"
#include "render/testing/rl_sinks.h"

namespace {

using namespace rptest;

std::vector<std::string> g_log;
std::vector<SliceLine> g_lines;

std::string Rop(const RLRENDERER* r) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", r->play.rop);
  return b;
}
int16_t Fill(RLRENDERER* r, uint16_t w, uint16_t h) {
  g_log.push_back("fill " + std::to_string(r->play.row) + " " + std::to_string(r->play.column) + " " +
                  std::to_string(w) + "x" + std::to_string(h) + " rop " + Rop(r) + " brush " +
                  std::to_string(r->play.brushId));
  return 0;
}
int16_t Blit(RLRENDERER* r) {
  g_log.push_back("blit " + std::to_string(r->play.bitmapId));
  return 0;
}
int16_t Scaled(RLRENDERER* r, uint16_t factor) {
  g_log.push_back("scaled " + std::to_string(r->play.bitmapId) + " x" + std::to_string(factor));
  return 0;
}
int16_t Object(RLRENDERER* r) {
  g_log.push_back("object " + std::to_string(r->play.stretchedId));
  return 0;
}
void Glyphs(RLRENDERER*, uint8_t op, const RLGLYPHSTEP* g, uint16_t n) {
  std::string line = "glyphs " + std::to_string(op);
  for (uint16_t i = 0; i < n; ++i)
    line += " (" + std::to_string(g[i].row) + " " + std::to_string(g[i].column) + " " + std::to_string(g[i].index) + ")";
  g_log.push_back(line);
}
void Line(RLRENDERER* r) {
  g_log.push_back("line");
  g_lines.push_back(*r->play.line);
}
void Styled(RLRENDERER* r) {
  g_log.push_back("styled");
  g_lines.push_back(*r->play.line);
}
int16_t Realise(RLRENDERER* r) {
  g_log.push_back("realise " + std::to_string(r->play.brushId) + " fg " + std::to_string(r->play.foreground));
  return 0;
}

class Executor : public RenderTest {
 protected:
  // A store of 3 bands of 100 rows (800 columns) with recording slots.
  RLDEVICE* Open(uint8_t flags = 0) {
    g_log.clear();
    g_lines.clear();
    store_ = OpenStore(Layer(3, 100, 50, 800, 1, flags));
    RLRENDERER* r = store_->renderer;
    r->slots.fill = Fill;
    r->slots.blit = Blit;
    r->slots.scaledBlit = Scaled;
    r->slots.drawBitmapObject = Object;
    r->slots.glyphRun = Glyphs;
    r->slots.line = Line;
    r->slots.styledLine = Styled;
    r->slots.brushRealize = Realise;
    band_.width = 800, band_.height = 100, band_.widthBytes = 100, band_.planes = 1, band_.bitsPixel = 1;
    band_.bits = pixels_;
    return store_;
  }
  int32_t Play(const Bytes& body, const std::vector<Bytes>& objects = {}, uint16_t band = 1) {
    for (const Bytes& o : objects) EXPECT_EQ(Feed(store_, o), 0);
    EXPECT_EQ(Feed(store_, BandBlock(1000 + band, band - 1, static_cast<int16_t>(100 * (band - 1)),
                                     static_cast<int16_t>(100 * (band - 1) + 99), body)),
              0);
    return RLRenderRPL(store_, band, &band_, 0, 99);
  }
  bool Locked(uint32_t id) { return RLFindSlot(store_, id, false)->flags & kSlotLocked; }

  RLDEVICE* store_ = nullptr;
  DEVBITMAP band_{};
  uint8_t pixels_[100 * 100] = {};
};

TEST_F(Executor, ALoneEndDrawsNothing) {
  Open();
  EXPECT_EQ(Play(BandList().EndList().bytes()), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_NE(store_->renderer, nullptr);
}

TEST_F(Executor, UnassignedOpcodesEndTheBandAndCloseTheRenderer) {
  for (uint8_t op : {23, 104, 6, 255}) {
    SCOPED_TRACE(op);
    Open();
    EXPECT_EQ(Play(BandList().Rop(0x00).Rect(1, 1).Raw(Bytes{op}).Rect(2, 2).EndList().bytes()), kRPErrBlock);
    EXPECT_EQ(store_->renderer, nullptr);
    EXPECT_EQ(g_log.size(), 1u);  // what came before stays drawn
  }
  // Cut operands and lists without an end are malformed too.
  Open();
  EXPECT_EQ(Play(Bytes{16, 1, 2}), kRPErrBlock);
  Open();
  EXPECT_EQ(Play(BandList().Rop(0x00).Rect(1, 1).bytes()), kRPErrBlock);
  EXPECT_EQ(g_log, (std::vector<std::string>{"fill 0 0 1x1 rop 00 brush 0"}));
  // The executor's own answer, before the store makes it -1620.
  Open();
  Bytes list(sizeof(RPLBANDHDR), 0);
  const Bytes body = BandList().Raw(Bytes{23}).EndList().bytes();
  list.insert(list.end(), body.begin(), body.end());
  RLResetPlayState(store_->renderer);
  EXPECT_EQ(RLExecute(store_->renderer, list.data(), static_cast<uint32_t>(list.size())), kRPErrRenderList);
}

TEST_F(Executor, SolidIdsNeedNoStore) {
  Open();
  const Bytes brush = BrushBlock(5, 3, 2, 0x123456, 1);
  EXPECT_EQ(Play(BandList().Select(0xFFFFFFFF).Rect(3, 4).Select(5).Rect(1, 1).EndList().bytes(), {brush}), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"realise 4294967295 fg 0", "fill 0 0 4x3 rop CC brush 4294967295",
                                             "realise 5 fg 0", "fill 0 0 1x1 rop CC brush 5"}));
  EXPECT_FALSE(Locked(5));  // released at the end of the band
}

TEST_F(Executor, SelectionsReleaseWhatTheyReplace) {
  Open();
  const std::vector<Bytes> objects = {GlyphBatchBlock(7, 3, {{1, 8, Bytes(4)}}), GlyphBatchBlock(8, 3, {{1, 8, Bytes(4)}}),
                                      BrushBlock(9, 3, 2, 0, 0)};
  bool first_locked_after_second = true;
  EXPECT_EQ(Play(BandList().Select(7).Glyph(0).Select(8).GlyphBy(1, 2, 0).Select(9).EndList().bytes(), objects), 0);
  first_locked_after_second = Locked(7);
  EXPECT_FALSE(first_locked_after_second);
  EXPECT_FALSE(Locked(8));
  EXPECT_EQ(g_log[0], "glyphs 96 (0 0 0)");
  EXPECT_EQ(g_log[1], "glyphs 98 (1 2 0)");
  // A glyph number beyond its batch is left to the glyph slot, which
  // draws nothing for it.
  Open();
  EXPECT_EQ(Play(BandList().Select(7).Glyph(1).EndList().bytes(), {objects[0]}), 0);
}

TEST_F(Executor, BitmapsUnderTheirRasterOperation) {
  Open();
  BitmapDesc d{0, 4, 16, 1, 1, 4, {}};
  const Bytes bitmap = BitmapBlock(7, kBlockBitmap, 1, d, Bytes(16, 0xFF));
  EXPECT_EQ(Play(BandList().Rop(0xAA).Select(7).Bitmap(2).EndList().bytes(), {bitmap}), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(RLFindSlot(store_, 7, false)->pointer, nullptr);  // used once: let go and freed

  Open();
  const Bytes brush = BrushBlock(8, 3, 2, 0, 0);
  EXPECT_EQ(Play(BandList().Select(8).Rop(0xF0).Select(7).Bitmap(3).EndList().bytes(), {bitmap, brush}), 0);
  // 0xF0 fills the object's rectangle, whatever the factor.
  EXPECT_EQ(g_log[1], "fill 0 0 16x4 rop F0 brush 8");
  EXPECT_EQ(g_log.size(), 2u);

  Open();
  EXPECT_EQ(Play(BandList().Select(7).Bitmap(1).Select(7).Bitmap(2).EndList().bytes(),
                 {BitmapBlock(7, kBlockBitmap, 2, d, Bytes(16, 0xFF))}),
            0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"blit 7", "scaled 7 x2"}));
  // An object whose rows would pass its record is refused.
  Open();
  Bytes bad = BitmapBlock(7, kBlockBitmap, 1, d, Bytes(16, 0xFF));
  rl::Put16(bad.data() + 14, 400);
  EXPECT_EQ(Play(BandList().Select(7).Bitmap(1).EndList().bytes(), {bad}), kRPErrBlock);
}

TEST_F(Executor, LinesFromThePosition) {
  Open();
  EXPECT_EQ(Play(BandList().Row(5).Col(10).LineTo(5, 4).LineTo(5, 10).Pen(1).LineTo(5, 4).EndList().bytes()), 0);
  ASSERT_EQ(g_lines.size(), 3u);
  std::vector<int> columns;
  for (auto& p : SlicePixels(g_lines[0])) columns.push_back(p.first);
  EXPECT_EQ(columns, (std::vector<int>{4, 5, 6, 7, 8, 9}));
  columns.clear();
  for (auto& p : SlicePixels(g_lines[2])) columns.push_back(p.first);
  EXPECT_EQ(columns, (std::vector<int>{10, 9, 8, 7, 6, 5}));
  EXPECT_EQ(g_log[2], "styled");
  // 36 draws from the position and leaves it; 32 moves it.
  Open();
  EXPECT_EQ(Play(BandList()
                     .Select(0xFF000000)
                     .Row(20)
                     .Col(30)
                     .Slice({0x99, 0, 0, 0, 0, 5, 0, 0, 5, 0})
                     .Rect(1, 1)
                     .LineTo(40, 50)
                     .Rect(1, 1)
                     .EndList()
                     .bytes()),
            0);
  EXPECT_EQ(g_log[2], "fill 20 30 1x1 rop CC brush 4278190080");
  EXPECT_EQ(g_log[4], "fill 40 50 1x1 rop CC brush 4278190080");
  EXPECT_EQ(g_lines[0].x0, 30);
  EXPECT_EQ(g_lines[0].x1, 35);
  EXPECT_EQ(g_lines[0].runStepX, 1);
  EXPECT_EQ(g_lines[0].firstRun, 5);
}

// Poly-lines draw from the position point by point, absolute (33) or by
// signed deltas (35), and leave the position at their last point; the end
// column moves absolutely (4) or by a signed delta (5).
TEST_F(Executor, PolyLinesAndEndColumnsMoveFromThePosition) {
  Open();
  EXPECT_EQ(Play(BandList()
                     .Row(10)
                     .Col(20)
                     .PolyLineBy({{3, -2}, {-5, 4}})
                     .PolyLine({{30, 40}, {12, 41}})
                     .Select(0xFF000000)
                     .Rect(1, 1)
                     .End(60)
                     .EndBy(-7)
                     .Span()
                     .EndBy(5)
                     .Span()
                     .EndList()
                     .bytes()),
            0);
  struct Segment {
    int16_t x0, y0, x1, y1;
  };
  // The slice line runs left to right, so a segment may come reversed.
  const Segment want[] = {{18, 13, 20, 10}, {18, 13, 22, 8}, {22, 8, 40, 30}, {40, 30, 41, 12}};
  ASSERT_EQ(g_lines.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_lines[i].x0, want[i].x0);
    EXPECT_EQ(g_lines[i].y0, want[i].y0);
    EXPECT_EQ(g_lines[i].x1, want[i].x1);
    EXPECT_EQ(g_lines[i].y1, want[i].y1);
  }
  ASSERT_EQ(g_log.size(), 8u) << testing::PrintToString(g_log);  // four lines, the brush, three fills
  EXPECT_EQ(g_log[5], "fill 12 41 1x1 rop CC brush 4278190080");
  EXPECT_EQ(g_log[6], "fill 12 41 12x1 rop CC brush 4278190080");  // 60 - 7 - 41
  EXPECT_EQ(g_log[7], "fill 13 41 17x1 rop CC brush 4278190080");
}

TEST_F(Executor, ColoursChangeTheBrushKey) {
  Open();
  const Bytes brush = BrushBlock(5, 3, 2, 0, 0);
  EXPECT_EQ(Play(BandList().Select(5).Colors(2, 0x10, 0xFFFFFF).Rect(1, 1).Select(5).Select(5).EndList().bytes(),
                 {brush}),
            0);
  // Selected, recoloured (nothing realised), selected again: realised anew
  // for the new colours; the third selection finds it in the cache.
  std::vector<std::string> realised;
  for (auto& l : g_log)
    if (l.rfind("realise", 0) == 0) realised.push_back(l);
  EXPECT_EQ(realised, (std::vector<std::string>{"realise 5 fg 0", "realise 5 fg 16"}));
}

TEST_F(Executor, DashListsConsumeTheirOperandsEvenWithoutMemory) {
  Open();
  CSMemCollection tiny(4);
  dc.pool1 = &tiny;
  EXPECT_EQ(Play(BandList().Dashes(9, {1, 2, 3}).Rect(1, 1).EndList().bytes()), 0);
  dc.pool1 = general.get();
  EXPECT_EQ(dc.lastError, 0);
  EXPECT_EQ(store_->renderer->play.dashes, nullptr);
  EXPECT_TRUE(g_log.empty());  // the rectangle has no brush (rop CC is no fill of its own)
}

TEST_F(Executor, FillsWithoutABrush) {
  Open();
  EXPECT_EQ(Play(BandList().Rop(0x00).Rect(1, 2).Rop(0x55).Rect(1, 2).Rop(0xFF).Rect(1, 2).Rop(0xAA).Rect(1, 2)
                     .Rop(0xF0).Rect(3, 3).Rect(4, 4).EndList().bytes()),
            0);
  EXPECT_EQ(g_log.size(), 4u);  // the 0xF0 fill wants a brush: the band ends there
  EXPECT_NE(store_->renderer, nullptr);
}

TEST_F(Executor, SpansAndRunsKeepThePosition) {
  Open();
  EXPECT_EQ(Play(BandList().Select(0xFF000000).Row(10).Col(20).End(30).Spans({{1, 2, 5}, {3, 4, 4}})
                     .Span().SpanBy(2, -1).GlyphRun({{0, 0, 0}}).EndList().bytes()),
            0);
  EXPECT_EQ(g_log[1], "fill 1 2 3x1 rop CC brush 4278190080");
  EXPECT_EQ(g_log[2], "fill 3 4 0x1 rop CC brush 4278190080");
  EXPECT_EQ(g_log[3], "fill 10 20 10x1 rop CC brush 4278190080");  // back where the run began
  EXPECT_EQ(g_log[4], "fill 11 22 7x1 rop CC brush 4278190080");
  EXPECT_EQ(g_log.size(), 5u);  // the glyph run has no batch: the band ends
}

TEST_F(Executor, TheBandListStartsAtRowZeroFromColumnZeroToColumn100) {
  Open();
  EXPECT_EQ(Play(BandList().Rop(0x00).Span().EndList().bytes()), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"fill 0 0 100x1 rop 00 brush 0"}));
}

TEST_F(Executor, ContinuationsReleaseTheBandList) {
  Open();
  const Bytes rest = BandBlock(50, 0, 0, 99, BandList().Rect(2, 2).EndList().bytes(), kBlockContinuation);
  EXPECT_EQ(Play(BandList().Select(0xFF000000).Rect(1, 1).Select(50).bytes(), {rest}), 0);
  EXPECT_EQ(g_log.back(), "fill 0 0 2x2 rop CC brush 4278190080");
  EXPECT_EQ(store_->bands[0].pointer, nullptr);  // the list's own block went when the continuation was followed
  EXPECT_FALSE(Locked(50));
  // A continuation of another band is refused.
  Open();
  const Bytes other = BandBlock(51, 2, 200, 249, BandList().EndList().bytes(), kBlockContinuation);
  EXPECT_EQ(Play(BandList().Select(51).bytes(), {other}), kRPErrBlock);
  // With the keep flag the list stays.
  Open(kLayerKeepLists);
  EXPECT_EQ(Play(BandList().Select(50).bytes(), {rest}), 0);
  EXPECT_NE(store_->bands[0].pointer, nullptr);
}

// A slot that throws ends the band under the fault guard: nothing leaves
// the library, the band is no longer in use and the objects it held are let
// go. Memory that cannot be had fails the band as -1612 does (the renderer
// closes); any other fault answers the result so far.
TEST_F(Executor, ASlotThatThrowsEndsTheBandAndLetsGoOfItsObjects) {
  struct Case {
    const char* what;
    RLFillSlot fill;
    int32_t result;
    bool renderer_open;
  };
  const Case cases[] = {
      {"no memory", [](RLRENDERER*, uint16_t, uint16_t) -> int16_t { throw std::bad_alloc(); }, kRPErrBlock, false},
      {"a fault", [](RLRENDERER*, uint16_t, uint16_t) -> int16_t { throw std::out_of_range("fill"); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(kLayerKeepLists);
    store_->renderer->slots.fill = c.fill;
    const std::vector<Bytes> objects = {GlyphBatchBlock(7, 3, {{1, 8, Bytes(4)}}), BrushBlock(9, 3, 2, 0, 0)};
    int32_t result = 1;
    EXPECT_NO_THROW(result = Play(BandList().Select(7).Select(9).Rect(1, 1).Rect(2, 2).EndList().bytes(), objects));
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(Locked(7));
    EXPECT_FALSE(Locked(9));
    EXPECT_EQ(store_->bands[0].flags & kBandInUse, 0);
    EXPECT_EQ(store_->renderer != nullptr, c.renderer_open);
  }
}

TEST_F(Executor, TheFirstBandBitmapIsChecked) {
  struct Case {
    const char* what;
    void (*spoil)(DEVBITMAP&);
  };
  const Case cases[] = {
      {"narrower than the band", [](DEVBITMAP& b) { b.width = 799; }},
      {"fewer rows", [](DEVBITMAP& b) { b.height = 99; }},
      {"odd row bytes", [](DEVBITMAP& b) { b.widthBytes = 101; }},
      {"two planes", [](DEVBITMAP& b) { b.planes = 2; }},
      {"another format", [](DEVBITMAP& b) { b.bitsPixel = 8; }},
      {"segmented", [](DEVBITMAP& b) { b.segmentIndex = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    c.spoil(band_);
    EXPECT_EQ(Play(BandList().EndList().bytes()), kRPErrBlock);
    EXPECT_NE(store_->renderer, nullptr);  // stays open
  }
}

}  // namespace
