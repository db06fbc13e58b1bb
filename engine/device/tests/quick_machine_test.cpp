#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"

namespace {

PageValues Page() {
  PageValues page;
  page.resolution = (2400u << 16) | 2400u;
  page.paper_height = 11 * 2400;
  page.paper_width = 2 * 2400;  // two inches: small rows
  return page;
}

// Feeds a synthetic page through the quick mode as the raster sweeper
// would (a poll after every ten rows and at the page end; each sweep's
// rows consumed once sent) and records what the sweeps cover.
struct QuickPage {
  RasterStore store{nullptr};
  PenLayout layout;
  std::unique_ptr<SweepMode> mode;
  std::map<uint8_t, std::multiset<int32_t>> finished;  // plane -> finished grid rows
  std::map<uint8_t, std::multiset<int32_t>> printed;   // plane -> rows printed by a pen
  int sweeps = 0;
  int black_sweeps = 0;
  int colour_sweeps = 0;
  std::vector<int32_t> first_pen_order;  // 0 black, 1 colour, per inked sweep

  explicit QuickPage(int32_t link) {
    mode = BuildQuickMode({600, 600, false, Page(), link, &store, &layout});
  }

  void Select(const RasterFormat& format) {
    ASSERT_TRUE(mode->SelectFormat(format));
    store.Configure(mode->ListA(), mode->ListB(), mode->RowRatio());
    ASSERT_NE(store.AllocateRings(*mode->Layout()), 0);
    store.SetPageComplete(false);
  }

  void Drain() {
    while (auto record = mode->NextSweep(store, layout)) {
      ++sweeps;
      for (const RowWindow& w : record->plane_windows()) {
        for (int32_t r = w.first; r <= w.last; r += w.step) finished[w.plane].insert(r);
      }
      for (const SweepPen& pen : record->pens()) {
        for (int32_t r = pen.rows.first; r <= pen.rows.last; r += pen.rows.step) printed[pen.pen].insert(r);
      }
      if (!record->pens().empty()) {
        first_pen_order.push_back(record->pens()[0].pen == 0 ? 0 : 1);
        (record->pens()[0].pen == 0 ? black_sweeps : colour_sweeps)++;
      }
      record->Consume(&store);
    }
  }

  // rows: per incoming row, one byte vector per slot of list A.
  void Feed(const std::vector<std::vector<std::vector<uint8_t>>>& rows) {
    int n = 0;
    for (const auto& row : rows) {
      std::vector<RowSlot> slots;
      for (const auto& bytes : row) {
        RowSlot slot;
        slot.data = bytes.data();
        slot.length = static_cast<uint16_t>(bytes.size());
        size_t first = 0;
        while (first < bytes.size() && bytes[first] == 0) ++first;
        size_t last = bytes.size();
        while (last > first && bytes[last - 1] == 0) --last;
        slot.first = static_cast<uint16_t>(first < bytes.size() ? first : 0);
        slot.count = static_cast<uint16_t>(last - first);
        slots.push_back(slot);
      }
      ASSERT_EQ(store.AddRow(slots), kRasterStoreOk);
      if (++n % 10 == 0) Drain();
    }
    store.SetPageComplete(true);
    Drain();
  }
};

std::vector<uint8_t> Bytes(size_t width, bool ink) {
  std::vector<uint8_t> b(width, 0);
  if (ink) b[width / 3] = 0x81;
  return b;
}

// Each stored row of every plane is finished exactly once; every inked row
// is printed exactly once (one pass).
// Rows count in grid rows: an incoming row stands for `ratio` of them, of
// which a plane stores every `step`th.
void ExpectEveryRowOnce(const QuickPage& page, uint8_t plane, int32_t rows, int32_t ratio, int32_t step,
                        const std::set<int32_t>& inked) {
  SCOPED_TRACE(::testing::Message() << "plane " << int{plane});
  const auto finished = page.finished.count(plane) ? page.finished.at(plane) : std::multiset<int32_t>{};
  std::multiset<int32_t> expected;
  for (int32_t r = 0; r < rows * ratio; r += step) expected.insert(r);
  EXPECT_EQ(finished, expected);
  const auto printed = page.printed.count(plane) ? page.printed.at(plane) : std::multiset<int32_t>{};
  for (int32_t r : inked) {
    for (int32_t g = r * ratio; g < (r + 1) * ratio; g += step) EXPECT_EQ(printed.count(g), 1u) << "grid row " << g;
  }
}

TEST(QuickMachine, BlackAndColourRowsAreEachFinishedOnceInOnePass) {
  for (int32_t link : {kLinkWithReplies, kLinkWriteOnly}) {
    SCOPED_TRACE(link);
    QuickPage page(link);
    page.Select({kRasterBlackAndColour, 300, 300, 1, 300, 300, 1});
    constexpr int32_t kRows = 700;  // 1400 grid rows
    std::set<int32_t> black_ink;
    std::set<int32_t> colour_ink;
    std::vector<std::vector<std::vector<uint8_t>>> rows;
    for (int32_t r = 0; r < kRows; ++r) {
      const bool black = r >= 40 && r % 7 != 0;       // a blank band on top
      const bool colour = r >= 100 && r < 500 && r % 5 != 0;
      if (black) black_ink.insert(r);
      if (colour) colour_ink.insert(r);
      rows.push_back({Bytes(75, black), Bytes(75, colour), Bytes(75, colour), Bytes(75, false)});
    }
    page.Feed(rows);
    ExpectEveryRowOnce(page, 0, kRows, 2, 1, black_ink);
    ExpectEveryRowOnce(page, 1, kRows, 2, 2, colour_ink);
    ExpectEveryRowOnce(page, 2, kRows, 2, 2, colour_ink);
    ExpectEveryRowOnce(page, 3, kRows, 2, 2, {});
    EXPECT_GT(page.black_sweeps, 0);
    EXPECT_GT(page.colour_sweeps, 0);
    EXPECT_EQ(page.mode->current(), nullptr);  // "End of page" fired
  }
}

TEST(QuickMachine, ABlackOnlyPagePrintsFullBlackSweepsAndEnds) {
  QuickPage page(kLinkWithReplies);
  page.Select({kRasterBlackOnly, 600, 600, 1, 0, 0, 0});
  constexpr int32_t kRows = 1000;
  std::set<int32_t> ink;
  std::vector<std::vector<std::vector<uint8_t>>> rows;
  for (int32_t r = 0; r < kRows; ++r) {
    const bool black = r >= 10;
    if (black) ink.insert(r);
    rows.push_back({Bytes(150, black)});
  }
  page.Feed(rows);
  ExpectEveryRowOnce(page, 0, kRows, 1, 1, ink);
  EXPECT_EQ(page.colour_sweeps, 0);
  // 990 inked rows in sweeps of at most 300.
  EXPECT_GE(page.black_sweeps, 4);
  EXPECT_EQ(page.mode->current(), nullptr);
}

}  // namespace
