// The engine stand-in on its own: pages played band by band through a
// small driver, path interiors by their fill rules, clip enumeration and
// the engine's own text drawing, each against hand-worked pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kgre/clip.h"
#include "platform/kgre/font.h"
#include "platform/kgre/path.h"
#include "platform/kgre/player.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/tests/modules/test_driver.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"
#include "platform/win/root.h"

namespace kgre {
// Readable failures.
inline std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
inline std::ostream& operator<<(std::ostream& o, const Point& p) { return o << "(" << p.x << "," << p.y << ")"; }
}  // namespace kgre

namespace {

namespace fs = std::filesystem;
using kgre::Point;
using kgre::Rect;
using kgretest::kBandHeight;

class Banding : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    fs::copy_file(testing_support::TestBinDir() / "libkgre_test_driver.so", win::DriversDir() / "libkgretestdrv.so");
    driver_ = kgre::PrinterDriver::Load(u"KGRETESTDRV");
    ASSERT_TRUE(driver_);
    state_ = reinterpret_cast<TestDriverStateFn>(win::Module::Find(u"KGRETESTDRV")->Symbol("TestDriverState"))();
    *state_ = {};
    device_ = std::make_unique<kgre::PrinterDevice>(*driver_, nullptr);
    ASSERT_TRUE(device_->Enable(nullptr));
  }
  void TearDown() override {
    device_.reset();
    driver_.reset();
    RootTest::TearDown();
  }
  std::vector<Point> BandsOf(const char* name) const {
    std::vector<Point> out;
    for (const auto& c : state_->calls)
      if (std::string(c.name) == name) out.push_back(c.band);
    return out;
  }

  std::unique_ptr<kgre::PrinterDriver> driver_;
  std::unique_ptr<kgre::PrinterDevice> device_;
  kgretest::DriverState* state_ = nullptr;
};

// Every band gets every operation, moved by the band's origin; an
// operation without a clip gets the band's own bounds.
TEST_F(Banding, EachBandSeesThePageMovedByItsOrigin) {
  kgre::Page page;
  kgre::BitBltOp whole;
  whole.target = Rect{10, 20, 30, 36};
  kgre::BitBltOp clipped;
  clipped.target = Rect{0, 0, 64, 40};
  clipped.clip = kgre::RectClip({5, 18, 60, 22});
  page.ops = {whole, clipped};
  ASSERT_TRUE(device_->PlayPage(page));
  const std::vector<Point> bands{{0, 0}, {0, 16}, {0, 32}};
  ASSERT_EQ(device_->bands().size(), 1u);
  EXPECT_EQ(device_->bands()[0], bands);
  ASSERT_EQ(state_->calls.size(), 6u);
  for (size_t b = 0; b < bands.size(); ++b) {
    SCOPED_TRACE(b);
    const int32_t dy = int32_t(b) * kBandHeight;
    const kgretest::DriverCall& w = state_->calls[2 * b];
    const kgretest::DriverCall& c = state_->calls[2 * b + 1];
    EXPECT_EQ(w.band, bands[b]);
    EXPECT_EQ(w.target, (Rect{10, 20 - dy, 30, 36 - dy}));
    EXPECT_EQ(w.clip, (Rect{0, 0, kgretest::kPageWidth, kBandHeight}));
    EXPECT_EQ(c.target, (Rect{0, -dy, 64, 40 - dy}));
    EXPECT_EQ(c.clip, (Rect{5, 18 - dy, 60, 22 - dy}));
  }
}

// A fill the driver refuses is painted as the path's interior, in band
// coordinates.
TEST_F(Banding, ARefusedFillIsPaintedAsItsInterior) {
  kgre::FillPathOp fill;
  fill.path = kgre::MakePath({kgre::PolygonFigure({{4, 18}, {8, 18}, {8, 22}, {4, 22}}, true)});
  kgre::Page page;
  page.ops = {fill};
  ASSERT_TRUE(device_->PlayPage(page));
  EXPECT_EQ(BandsOf("FillPath"), (std::vector<Point>{{0, 0}, {0, 16}, {0, 32}}));
  bool seen = false;
  for (const auto& c : state_->calls) {
    if (std::string(c.name) != "Paint" || c.band.y != 16) continue;
    seen = true;
    EXPECT_EQ(c.pieces, (std::vector<Rect>{{4, 2, 8, 6}}));
  }
  EXPECT_TRUE(seen);
}

// A driver that never ends its bands fails the page after the limit
// instead of holding the job for ever.
TEST_F(Banding, ADriverThatNeverEndsItsBandsFailsThePage) {
  state_->endlessBands = true;
  const size_t limit = device_->BandLimit();
  EXPECT_EQ(limit, size_t(kgre::PrinterDevice::kBandPassesPerPage * (64 / kBandHeight + 2)));
  EXPECT_FALSE(device_->PlayPage(kgre::Page{{kgre::BitBltOp{}}}));
  EXPECT_EQ(device_->bands().back().size(), limit);
  EXPECT_EQ(state_->calls.size(), limit);
  // The next page plays normally.
  state_->endlessBands = false;
  EXPECT_TRUE(device_->PlayPage(kgre::Page{}));
  EXPECT_EQ(device_->bands().back().size(), 3u);
}

// The pixels of the interior as rows of '#' and '.'.
std::string Picture(const std::vector<Rect>& rects, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool in = false;
      for (const Rect& r : rects) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      out += in ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

TEST(PathInterior, FillRulesAndClips) {
  // Two squares that overlap in columns 3 to 5, drawn the same way round,
  // and a triangle whose slanted edge takes the pixels whose centres lie
  // inside.
  const kgre::Path squares = kgre::MakePath({kgre::PolygonFigure({{0, 0}, {6, 0}, {6, 3}, {0, 3}}, true),
                                             kgre::PolygonFigure({{3, 1}, {9, 1}, {9, 4}, {3, 4}}, true)});
  EXPECT_EQ(Picture(kgre::PathInterior(squares, kgre::kFillAlternate, nullptr), 10, 5),
            "######....\n"
            "###...###.\n"
            "###...###.\n"
            "...######.\n"
            "..........\n");
  EXPECT_EQ(Picture(kgre::PathInterior(squares, kgre::kFillWinding, nullptr), 10, 5),
            "######....\n"
            "#########.\n"
            "#########.\n"
            "...######.\n"
            "..........\n");
  const kgre::Clip clip = kgre::RectClip({2, 1, 8, 3});
  EXPECT_EQ(Picture(kgre::PathInterior(squares, kgre::kFillWinding, &clip), 10, 5),
            "..........\n"
            "..######..\n"
            "..######..\n"
            "..........\n"
            "..........\n");
  const kgre::Path triangle = kgre::MakePath({kgre::PolygonFigure({{0, 0}, {8, 0}, {0, 4}}, true)});
  EXPECT_EQ(Picture(kgre::PathInterior(triangle, kgre::kFillAlternate, nullptr), 10, 5),
            "#######...\n"
            "#####.....\n"
            "###.......\n"
            "#.........\n"
            "..........\n");
}

TEST(ClipEnumeration, RecordsOfACountAndRectangles) {
  kgre::Clip clip = kgre::ComplexClip({{0, 0, 4, 2}, {1, 2, 3, 5}, {6, 0, 8, 1}});
  EXPECT_EQ(clip.bounds, (Rect{0, 0, 8, 5}));
  EXPECT_EQ(kgre::ClipEnumStart(&clip, kgre::kTrue, kgre::kEnumRectangles, kgre::kEnumAnyOrder, 2), 0xFFFFFFFFu);
  EXPECT_EQ(kgre::ClipEnumStart(&clip, kgre::kTrue, kgre::kEnumRectangles, kgre::kEnumAnyOrder, 10), 3u);
  // Room for two rectangles: two, then one.
  uint8_t area[4 + 2 * 16];
  EXPECT_EQ(kgre::ClipEnum(&clip, sizeof area, area), kgre::kTrue);
  uint32_t count;
  int32_t r[8];
  std::memcpy(&count, area, 4);
  std::memcpy(r, area + 4, sizeof r);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::vector<int32_t>(r, r + 8), (std::vector<int32_t>{0, 0, 4, 2, 1, 2, 3, 5}));
  EXPECT_EQ(kgre::ClipEnum(&clip, sizeof area, area), kgre::kFalse);
  std::memcpy(&count, area, 4);
  std::memcpy(r, area + 4, 16);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{6, 0, 8, 1}));
  EXPECT_EQ(kgre::ClipEnum(&clip, 3, area), kgre::kFalse) << "no room for the count";
  // A rectangle clip enumerates its bounds; pixels are tested half-open.
  kgre::Clip rect = kgre::RectClip({2, 3, 5, 7});
  EXPECT_EQ(kgre::ClipEnumStart(&rect, kgre::kTrue, kgre::kEnumRectangles, kgre::kEnumAnyOrder, 1), 1u);
  EXPECT_TRUE(kgre::ClipContains(&rect, 2, 3));
  EXPECT_FALSE(kgre::ClipContains(&rect, 5, 3));
  EXPECT_FALSE(kgre::ClipContains(&rect, 2, 7));
  EXPECT_TRUE(kgre::ClipContains(&clip, 2, 4));
  EXPECT_FALSE(kgre::ClipContains(&clip, 5, 0));
  EXPECT_TRUE(kgre::ClipContains(nullptr, -100, -100));
}

// The engine's text: the opaque rectangle in the opaque colour, then each
// glyph's cell (the background split evenly) one pixel inside, in the
// foreground colour; both cut to the clip; rows in the surface's order.
TEST(EngineText, GlyphCellsOnePixelInsideTheirShareOfTheBackground) {
  for (uint16_t flags : {uint16_t{kgre::kBmfTopDown}, uint16_t{0}}) {
    SCOPED_TRACE(flags);
    kgre::Surface* s = kgre::EngCreateBitmap({24, 6}, 0, kgre::kBmf1Bpp, flags, nullptr);
    ASSERT_NE(s, nullptr);
    kgre::TextString str;
    str.glyph_count = 2;
    str.background = {2, 0, 22, 6};
    kgre::Brush black, white;
    black.solid_color = 0x000000;
    white.solid_color = 0xFFFFFF;
    Rect opaque{0, 1, 24, 6};
    kgre::Clip clip = kgre::RectClip({0, 0, 18, 6});
    ASSERT_EQ(kgre::EngTextOut(s, &str, nullptr, &clip, nullptr, &opaque, &black, &white, nullptr, 0x0D0D),
              kgre::kTrue);
    std::string picture;
    for (int y = 0; y < 6; ++y) {
      const uint8_t* row = s->scan0 + int64_t(y) * s->delta;
      for (int x = 0; x < 24; ++x) picture += (row[x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
      picture += '\n';
    }
    EXPECT_EQ(picture,
              "########################\n"
              "...########..###########\n"
              "...########..###########\n"
              "...########..###########\n"
              "...########..###########\n"
              "..................######\n");
    // Memory order: a bottom-up surface keeps its last row first.
    const auto* first = static_cast<const uint8_t*>(s->bits);
    EXPECT_EQ(first[0], flags ? 0x00 : 0xFF);
    kgre::EngDeleteSurface(s);
  }
}

}  // namespace
