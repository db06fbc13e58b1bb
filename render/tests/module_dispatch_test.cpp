// A module renderer's slots, seen through a fake module that notes what it
// is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "render/line_geometry.h"
#include "render/raster_frame.h"
#include "render/rl_renderer.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"
#include "render/testing/rl_sinks.h"
#include "render/tests/modules/fake_rastx_log.h"

namespace {

using namespace rptest;
namespace fs = std::filesystem;

class ModuleDispatch : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    fs::copy_file(testing_support::TestBinDir() / "librendpipe_fake_rastx.so", win::DriversDir() / "libfakerastx.so");
    type_ = RLModuleRenderType(u"FAKERASTX.DLL");
    pixels_.assign(size_t{64} * 3 * 100, 0xFF);
    band_.width = 64, band_.height = 100, band_.widthBytes = 64, band_.planes = 3, band_.bitsPixel = 8;
    band_.bits = pixels_.data();
  }
  // Plays a body as the only band (rows 0..99), page rows first..last.
  int32_t Play(const Bytes& body, const std::vector<Bytes>& objects = {}, uint16_t first = 0, uint16_t last = 99) {
    store_ = OpenStore(Layer(1, 100, 100, 64), type_);
    if (!store_) return -1;
    log_ = static_cast<FakeLog*>(
        reinterpret_cast<void* (*)()>(win::Module::Find(u"FAKERASTX.DLL")->Symbol("RPFakeLog"))());
    log_->count = 0;
    for (const Bytes& o : objects) EXPECT_EQ(Feed(store_, o), 0);
    EXPECT_EQ(Feed(store_, BandBlock(100, 0, 0, 99, body)), 0);
    return RLRenderRPL(store_, 1, &band_, first, last);
  }
  std::vector<FakeCall> Calls() const { return {log_->calls, log_->calls + log_->count}; }
  static SliceLine LineOf(const FakeCall& c) {
    SliceLine l;
    std::memcpy(&l, c.line, sizeof c.line);
    return l;
  }

  uint32_t type_ = 0;
  RLDEVICE* store_ = nullptr;
  FakeLog* log_ = nullptr;
  DEVBITMAP band_{};
  std::vector<uint8_t> pixels_;
};

TEST_F(ModuleDispatch, LinesAreCutToTheBandInBandRows) {
  static_assert(sizeof(SliceLine) <= sizeof(FakeCall::line));
  // Rows 10..90 on rows 50..99 of the band: cut to start at row 50, sent
  // as band row 0; its pixels are those of the uncut line in the band.
  ASSERT_EQ(Play(BandList().Rop(0xF0).Row(10).LineTo(90, 40).EndList().bytes(), {}, 50, 99), 0);
  std::vector<FakeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 1);
  SliceLine whole;
  SetupSliceLine(0, 10, 40, 90, false, &whole);
  std::vector<std::pair<int, int>> expected;
  for (auto [x, y] : SlicePixels(whole))
    if (y >= 50) expected.push_back({x, y - 50});
  const SliceLine cut = LineOf(calls[0]);
  EXPECT_EQ(cut.y0, 0);
  EXPECT_EQ(SlicePixels(cut), expected);

  // Wholly above the rows wanted: not sent.
  ASSERT_EQ(Play(BandList().LineTo(40, 30).EndList().bytes(), {}, 50, 99), 0);
  EXPECT_TRUE(Calls().empty());

  // A whole band: the record as the executor built it.
  ASSERT_EQ(Play(BandList().Row(5).Col(3).LineTo(60, 20).EndList().bytes()), 0);
  calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  SliceLine same;
  SetupSliceLine(3, 5, 20, 60, false, &same);
  EXPECT_EQ(std::memcmp(calls[0].line, &same, sizeof same), 0);
}

TEST_F(ModuleDispatch, DashedLinesGoPixelByPixel) {
  ASSERT_EQ(Play(BandList().Rop(0xF0).Colors(1, 0x0000FF, 0).Dashes(4, {2, 2}).Row(3).LineTo(3, 8).EndList().bytes()),
            0);
  std::vector<int> columns;
  for (const FakeCall& c : Calls()) {
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.y, 3);
    EXPECT_EQ(c.colour, 0x0000FFu);
    columns.push_back(c.x);
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 4, 5}));
}

TEST_F(ModuleDispatch, FillsAndGlyphsAreCutAndPassedAsBlits) {
  // 5 rows at row 48 on rows 50..99: 3 rows at band row 0.
  ASSERT_EQ(Play(BandList().Select(0xFF112233).Rop(0xF0).Colors(2, 0x010203, 0x040506).Row(48).Col(7).Rect(5, 9)
                     .EndList().bytes(),
                 {}, 50, 99),
            0);
  std::vector<FakeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 2);
  EXPECT_EQ(calls[0].x, 7);
  EXPECT_EQ(calls[0].y, 0);
  EXPECT_EQ(calls[0].width, 9u);
  EXPECT_EQ(calls[0].rows, 3u);
  EXPECT_FALSE(calls[0].source);
  EXPECT_NE(calls[0].brush, nullptr);
  EXPECT_EQ(calls[0].bkMode, 2);
  EXPECT_EQ(calls[0].bkColor, 0x040506u);
  EXPECT_EQ(calls[0].textColor, 0x010203u);

  // A glyph of width 10 at column -3: its columns 3..9 at 0..6. A run of
  // three, each after its own move, and the next opcode read after them.
  const Bytes batch = GlyphBatchBlock(7, 9, {{1, 10, {0xFF, 0xC0, 0, 0}}, {2, 4, Bytes(8, 0xF0)}});
  ASSERT_EQ(Play(BandList().Select(7).Row(10).Col(-3).Glyph(0).Col(0).GlyphRun({{0, 10, 1}, {1, 12, 1}, {0, 9, 1}})
                     .Row(99).Glyph(1).Row(200).Glyph(1).Select(0xFF000000).Rect(1, 1).EndList().bytes(),
                 {batch}),
            0);
  calls = Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].x, 0);
  EXPECT_EQ(calls[0].width, 7u);
  EXPECT_EQ(calls[0].phase, 3);
  EXPECT_EQ(calls[0].rop, 0xE2);
  EXPECT_EQ(calls[0].bkMode, 2);
  EXPECT_EQ(calls[0].bkColor, 0xFFFFFFu);
  EXPECT_EQ(calls[0].textColor, 0u);
  const int columns[] = {10, 22, 31};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[1 + i].x, columns[i]);
    EXPECT_EQ(calls[1 + i].y, i ? 11 : 10);
  }
  EXPECT_EQ(calls[4].rows, 1u);  // cut at the band's last row; the glyph below it is not sent
  EXPECT_EQ(calls[5].source, false);  // the rectangle after the run
}

TEST_F(ModuleDispatch, BitmapsAreCutToTheBand) {
  // Four rows at row 48 on rows 50..99: the two rows in the band, the
  // source starting two rows down; a bitmap at the bottom row is not sent.
  BitmapDesc d{0, 4, 16, 1, 1, 4, {{0, 0, 0}, {255, 255, 255}}};
  Bytes rows;
  for (uint8_t r = 0; r < 4; ++r) rows.insert(rows.end(), {r, r, r, r});
  const Bytes bitmap = BitmapBlock(7, kBlockBitmap, 2, d, rows);
  ASSERT_EQ(Play(BandList().Select(7).Row(48).Col(5).Bitmap(1).Select(7).Row(100).Bitmap(1).EndList().bytes(),
                 {bitmap}, 50, 99),
            0);
  const std::vector<FakeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].x, 5);
  EXPECT_EQ(calls[0].y, 0);
  EXPECT_EQ(calls[0].rows, 2u);
  EXPECT_EQ(calls[0].width, 16u);
  EXPECT_EQ(calls[0].rop, 0xCC);
  ASSERT_TRUE(calls[0].source);
  EXPECT_EQ(calls[0].sourceHeight, 2);
  EXPECT_EQ(calls[0].sourceFirstByte, 2);
  EXPECT_EQ(calls[0].paletteCount, 2);
  EXPECT_EQ(calls[0].palette[3], 255);
}

}  // namespace
