// How the printed page draws a drop: round and wider than its cell, so
// that drops of passes that land half a cell apart leave no paper between
// them, with the ink of a solid area as dark as the drop model makes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/printer/sweep_columns.h"
#include "platform/printer/sweep_command.h"
#include "platform/printer/tests/stream_bytes.h"
#include "platform/printer/tests/png_pixels.h"

namespace {

using namespace stream_bytes;
namespace fs = std::filesystem;

using png_pixels::ReadPng;

class Picture {
 public:
  explicit Picture(const printer::PrintedPage& page, const printer::PageLook& look = {}) {
    const fs::path file = fs::temp_directory_path() / ("drop-footprint-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(printer::WritePagePng(page, file, look));
    rgb_ = ReadPng(file, &width_, &height_);
    fs::remove(file);
  }
  // Red, green and blue of a dot.
  std::vector<int> At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb_[3 * (size_t{y} * width_ + x)];
    return {p[0], p[1], p[2]};
  }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::vector<uint8_t> rgb_;
  uint32_t width_ = 0, height_ = 0;
};

TEST(DropFootprint, ADropCoversItsCellAndTheDotsAroundItAsFarAsItReaches) {
  using Rows = std::vector<std::vector<int32_t>>;  // dy, from, to
  auto rows = [](int32_t dot, int32_t pitch, double across) {
    Rows out;
    for (const printer::FootprintRow& r : printer::Footprint(dot, pitch, across)) out.push_back({r.dy, r.from, r.to});
    return out;
  };
  // A 300-dpi colour drop, 3.2 grid dots across: its two by two cell and
  // one dot beyond each side, round (no corners).
  EXPECT_EQ(rows(2, 2, printer::kColourDropAcross), (Rows{{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}, {2, 0, 1}}));
  // A 600-dpi black drop, 1.6 across, covers its one dot; a 300-dpi black
  // data dot its two.
  EXPECT_EQ(rows(1, 1, printer::kBlackDropAcross), (Rows{{0, 0, 0}}));
  EXPECT_EQ(rows(2, 1, printer::kBlackDropAcross), (Rows{{0, 0, 1}}));
  // A drop smaller than its cell still covers the cell.
  EXPECT_EQ(rows(3, 2, 0.5), (Rows{{0, 0, 2}, {1, 0, 2}}));
}

// A hand-made page whose cyan drops (300-dpi cells) land at the given cell
// origins, each once: the cell planes and the origins as the printer keeps
// them.
printer::PrintedPage CyanDrops(int32_t width, int32_t height, const std::vector<std::pair<int32_t, int32_t>>& origins) {
  printer::PrintedPage page;
  for (auto& plane : page.planes) plane.width = width, plane.height = height;
  printer::InkPlane& cells = page.planes[1];
  printer::DropOrigins drops;
  drops.dot = drops.pitch = 2;
  for (auto& plane : drops.counts) plane.width = width, plane.height = height;
  auto set = [&](printer::InkPlane& p, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    p.rows.resize(static_cast<size_t>(height));
    auto& row = p.rows[static_cast<size_t>(y)];
    row.resize(p.Stride(), 0);
    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  for (auto [x, y] : origins) {
    set(drops.counts[0], x, y);
    for (int32_t dy = 0; dy < 2; ++dy)
      for (int32_t dx = 0; dx < 2; ++dx) set(cells, x + dx, y + dy);
  }
  page.drops[1].push_back(drops);
  return page;
}

// A solid area of one drop a cell has the colour the drop model gives one
// drop on every dot, as when each drop was drawn as its cell; an isolated
// drop lays the same ink as its cell did, spread over its footprint.
TEST(DropFootprint, ASolidAreaKeepsItsColourAndADropItsInk) {
  std::vector<std::pair<int32_t, int32_t>> lattice;
  for (int32_t y = 0; y < 24; y += 2)
    for (int32_t x = 0; x < 24; x += 2) lattice.emplace_back(x, y);
  const printer::DropModel model = printer::DropModel::Default();
  const int one_drop = static_cast<int>((1 - model.inks[1][0].Ink()) * 255 + 0.5);
  const Picture solid(CyanDrops(24, 24, lattice));
  for (uint32_t y = 4; y < 20; ++y)
    for (uint32_t x = 4; x < 20; ++x) ASSERT_EQ(solid.At(x, y), (std::vector<int>{one_drop, 255, 255})) << x << "," << y;

  const Picture lone(CyanDrops(12, 12, {{4, 4}}));
  int taken = 0, inked = 0;
  for (uint32_t y = 0; y < lone.height(); ++y)
    for (uint32_t x = 0; x < lone.width(); ++x) {
      taken += 255 - lone.At(x, y)[0];
      inked += lone.At(x, y)[0] < 255 ? 1 : 0;
    }
  EXPECT_EQ(inked, 12);
  EXPECT_NEAR(taken, 4 * (255 - one_drop), 6);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Cyan drops of the odd columns (nozzle 1) and the even columns (nozzle 2)
// of a 300-dpi sweep up the carriage from `start` at paper position
// `paper`, at the given cell origins (page dots, a page without margins):
// the data frame and the print-sweep command, which previews `next`.
struct Motion {
  uint8_t direction = 0, pens = 0;
  int32_t paper = 0;
  int16_t start = 0, end = 0;
  uint16_t speed = 0, move = 0;
};
constexpr int16_t kSpan = 64;  // two data bytes and the two blank ones

Bytes CyanSweep(int32_t paper, int16_t start, const std::vector<std::pair<int32_t, int32_t>>& drops, const Motion& next) {
  Bytes p;
  Put16(p, 1);
  p.push_back(2);     // up the carriage
  p.push_back(0xE);   // the colour pens
  const size_t length_at = p.size();
  Put32(p, 0);        // data length, set below
  Put32(p, 0);
  Put32(p, 0);
  Put32(p, static_cast<uint32_t>(paper));
  Put16(p, 18000);
  Put16(p, static_cast<uint16_t>(start));
  Put16(p, static_cast<uint16_t>(start + kSpan));
  Put16(p, 12000);
  Put16(p, 1800);
  p.push_back(1);
  p.push_back(0);
  p.push_back(next.direction);
  p.push_back(next.pens);
  Put32(p, static_cast<uint32_t>(next.paper));
  Put16(p, static_cast<uint16_t>(next.start));
  Put16(p, static_cast<uint16_t>(next.end));
  Put16(p, next.speed);
  Put16(p, next.move);
  p.push_back(8);
  p.push_back(6);
  for (int column = 0; column < 6; ++column) {
    for (uint16_t v : {300, 1, 1, 1, 1}) Put16(p, v);
    Put16(p, static_cast<uint16_t>(start));
    Put16(p, static_cast<uint16_t>(start + kSpan));
    p.push_back(0);
    p.push_back(0);
  }
  printer::ScpCommand c;
  c.code = 384;
  c.params = p;
  printer::SweepCommand sweep;
  EXPECT_EQ(printer::ReadSweepCommand(c, printer::HeadLayout{}, &sweep), "");
  // Each step's byte: nozzle 1 (odd column) or 2 (even column) of the cyan
  // pen, its eight 300-dpi dots from the column's place on the page.
  const printer::HeadLayout head;
  Bytes data;
  size_t placed = 0;
  for (const printer::ColumnStep& step : printer::ColumnSteps(sweep)) {
    const printer::SweepColumn& col = sweep.columns[static_cast<size_t>(step.column)];
    uint8_t byte = 0;
    if (step.data && col.pen == 1) {
      const int32_t y = paper + (col.odd ? 1 : 2) * 2 + head.vertical_offset[1];
      const int32_t x = step.position + head.column_offset[static_cast<size_t>(col.number)];
      for (int bit = 0; bit < 8; ++bit)
        if (std::find(drops.begin(), drops.end(), std::make_pair(x + 2 * bit, y)) != drops.end())
          byte |= static_cast<uint8_t>(0x80 >> bit), ++placed;
    }
    const Bytes code = printer::CanonicalColumn(&byte, 1);
    data.insert(data.end(), code.begin(), code.end());
  }
  EXPECT_EQ(placed, drops.size()) << "the sweep cannot fire every drop asked of it";
  for (int i = 0; i < 4; ++i) p[length_at + static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (24 - 8 * i));
  return Cat({Frame(0, data), Command(384, 7, 1, static_cast<uint32_t>(data.size()), p)});
}

Bytes Move(uint8_t kind) {
  Bytes params = {kind, 1};
  Put16(params, 1800);
  return Command(385, 7, kind == 2 || kind == 5 ? 2 : 1, 0, params);
}

// Two passes land half a cell apart, as the multi-pass modes' odd paper
// positions and shifted edges put them: four drops around a dot that no
// drop's cell covers. On paper the drops run into that dot.
TEST(DropFootprint, DropsOfPassesHalfACellApartLeaveNoPaperBetweenThem) {
  // The first sweep (even position, even carriage) fires cells at (0, 0)
  // and (2, 2) from its start; the second, one row lower and one dot
  // right, cells at (3, 1) and (1, 3) from its. Dots (2, 1) and (1, 2) lie
  // in none.
  const int16_t start = 200;
  const int32_t x0 = start + printer::HeadLayout{}.column_offset[2], y0 = 2 + 370;
  const std::vector<std::pair<int32_t, int32_t>> even = {{x0, y0}, {x0 + 2, y0 + 2}};
  const std::vector<std::pair<int32_t, int32_t>> odd = {{x0 + 3, y0 + 1}, {x0 + 1, y0 + 3}};
  const Motion second{2, 0xE, 1, start + 1, start + 1 + kSpan, 12000, 1800};
  const Bytes stream = Cat({Move(1), CyanSweep(0, start, even, second), CyanSweep(1, start + 1, odd, {}), Move(2), Move(5)});
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  const printer::PrintedPage& page = run.pages[0];
  // The cells: 16 dots, two of them twice, the would-be holes not among
  // them.
  EXPECT_EQ(page.planes[1].CountDots(), 14u);
  EXPECT_FALSE(page.planes[1].Dot(x0 + 2, y0 + 1));
  EXPECT_FALSE(page.planes[1].Dot(x0 + 1, y0 + 2));
  ASSERT_EQ(page.drops[1].size(), 1u);
  EXPECT_EQ(page.drops[1][0].counts[0].CountDots(), 4u);

  const Picture picture(page);
  for (int32_t y = y0; y < y0 + 4; ++y)
    for (int32_t x = x0; x < x0 + 4; ++x)
      EXPECT_LT(picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))[0], 255) << "paper at " << x << "," << y;
  // Paper stays paper where no drop reaches.
  EXPECT_EQ(picture.At(static_cast<uint32_t>(x0 - 3), static_cast<uint32_t>(y0)), (std::vector<int>{255, 255, 255}));
}

// The ink view draws one ink as the page does, in grey.
TEST(DropFootprint, TheInkViewDrawsTheFootprints) {
  const printer::PrintedPage page = CyanDrops(12, 12, {{4, 4}});
  const fs::path file = fs::temp_directory_path() / ("drop-ink-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(printer::WriteInkPng(page, 1, file));
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> rgb = ReadPng(file, &w, &h);
  fs::remove(file);
  ASSERT_EQ(rgb.size(), 12u * 12u * 3u);
  int inked = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) inked += rgb[i] < 255 ? 1 : 0;
  EXPECT_EQ(inked, 12);
  EXPECT_LT(rgb[3 * (3 * 12 + 4)], 255);  // the rim above the cell
  EXPECT_FALSE(printer::WriteInkPng(page, 4, file));
}

}  // namespace
