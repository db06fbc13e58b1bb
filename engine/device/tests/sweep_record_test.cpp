/*
 * Exercises a sweep record through its life against a small black ring. Building a record claims
 * its finished rows, and consuming it frees them. Splitting cuts each pen's rows in two without
 * losing any, and wrapping the record in a sweep item deals one pen's rows out to its two nozzle
 * columns. The last test covers items that have nothing to print and so refuse to build geometry.
 */
#include "engine/device/sweep_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/plane_source.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_item.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<int32_t>;

// Keeps the order plane, first, last, step; the binding test indexes its expected windows by it.
Rows Of(const RowWindow& w) { return {w.plane, w.first, w.last, w.step}; }

SweepPen Pen(int32_t pen, RowWindow rows, uint16_t first_nozzle, uint16_t last_nozzle,
             const PlaneSourceBase* source = nullptr) {
  SweepPen p;
  p.pen = pen;
  p.resolution = pen == 0 ? 600 : 300;
  p.left = 0;
  p.right = 63;
  p.first_nozzle = first_nozzle;
  p.last_nozzle = last_nozzle;
  p.rows = rows;
  p.source = source;
  return p;
}

// A black ring of 32 rows; row r holds the byte r + 1.
class SweepRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const PlaneRecord record{0, 32, 600, 600, 600, 600, 1};
    ASSERT_NE(store_.AllocateRings({1, &record, 32, 2400, 600, 600}), 0);
    const uint8_t list_a[] = {0, 7}, list_b[] = {7};
    store_.Configure(list_a, list_b, 1);
    for (uint8_t r = 0; r < 24; ++r) {
      const uint8_t byte = static_cast<uint8_t>(r + 1);
      // The slot points at a loop local, so AddRow has to copy the byte before the iteration ends.
      const RowSlot slot{&byte, 1, 0, 1};
      ASSERT_EQ(store_.AddRow(std::span(&slot, 1)), 0);
    }
  }
  RasterStore store_{nullptr};
};

TEST_F(SweepRecordTest, MarksItsWindowsAndConsumesThem) {
  const RowWindow finished[] = {{0, 0, 9, 1}};
  const SweepPen pen = Pen(0, {0, 0, 9, 1}, 1, 10);
  SweepRecord record(&store_, 20, 2, 500, finished, std::span(&pen, 1));
  // Building the record has already moved the pending window past rows 0..9, but the ring still
  // holds all 24 until Consume drops ten.
  EXPECT_EQ(store_.PendingWindow(0, false).first, 10);
  EXPECT_EQ(store_.Ring(0)->held(), 24u);
  record.Consume(&store_);
  EXPECT_EQ(store_.Ring(0)->held(), 14u);

  const SweepSummary s = record.Summarize();
  EXPECT_EQ(s.speed, 20);
  EXPECT_EQ(s.direction, 2);
  EXPECT_EQ(s.paper_position, 500);
  ASSERT_EQ(s.pen_count, 1);
  EXPECT_EQ(Of(s.pens[0].rows), (Rows{0, 0, 9, 1}));
  EXPECT_FALSE(s.IsEmpty());
  SweepSummary blank = s;
  // Edges are inclusive, so a right edge one short of the left means no width at all.
  blank.pens[0].right = blank.pens[0].left - 1;
  EXPECT_TRUE(blank.IsEmpty());
  EXPECT_EQ(record.queue_rule(), kQueueAppend);
}

TEST_F(SweepRecordTest, SplitGivesTheLaterHalfThenTheEarlierHalf) {
  const RowWindow finished[] = {{0, 0, 9, 1}};
  const SweepPen pens[] = {Pen(0, {0, 0, 9, 1}, 1, 10), Pen(1, {1, 0, 18, 2}, 3, 12), Pen(2, {2, 4, 4, 2}, 7, 7)};
  SweepRecord record(&store_, 15, 3, 800, finished, pens);

  // Split keeps state: the first call returns the later half and the second the earlier one. Pen
  // 0's ten rows on nozzles 1..10 become rows 5..9 on nozzles 6..10, then rows 0..4 on nozzles
  // 1..5.
  auto later = record.Split(1);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->direction_rule(), kDirectionSame);
  EXPECT_EQ(later->speed(), 15);
  EXPECT_EQ(later->paper_position(), 800);
  ASSERT_EQ(later->plane_windows().size(), 1u);
  EXPECT_EQ(Of(later->pens()[0].rows), (Rows{0, 5, 9, 1}));
  EXPECT_EQ(later->pens()[0].first_nozzle, 6);
  EXPECT_EQ(later->pens()[0].last_nozzle, 10);
  // Ten rows at step 2 split at a row of the step: 0..8 and 10..18.
  EXPECT_EQ(Of(later->pens()[1].rows), (Rows{1, 10, 18, 2}));
  EXPECT_EQ(later->pens()[1].first_nozzle, 8);
  EXPECT_EQ(later->pens()[1].last_nozzle, 12);
  EXPECT_EQ(later->pens()[2].rows.RowCount(), 0) << "a single row stays with the earlier half";

  auto earlier = record.Split(1);
  ASSERT_NE(earlier, nullptr);
  EXPECT_EQ(earlier->direction_rule(), 1);
  // The finished windows went with the later half alone, so the two halves do not both release the
  // same rows.
  EXPECT_TRUE(earlier->plane_windows().empty());
  EXPECT_EQ(Of(earlier->pens()[0].rows), (Rows{0, 0, 4, 1}));
  EXPECT_EQ(earlier->pens()[0].first_nozzle, 1);
  EXPECT_EQ(earlier->pens()[0].last_nozzle, 5);
  EXPECT_EQ(Of(earlier->pens()[1].rows), (Rows{1, 0, 8, 2}));
  EXPECT_EQ(earlier->pens()[1].last_nozzle, 7);
  EXPECT_EQ(Of(earlier->pens()[2].rows), (Rows{2, 4, 4, 2}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(earlier->pens()[i].rows.RowCount() + later->pens()[i].rows.RowCount(), pens[i].rows.RowCount());

  // A half that overflows again splits again.
  auto quarter = later->Split(2);
  // Five rows, 5..9, do not halve evenly: the earlier part takes three (5..7) and the later two
  // (8..9).
  EXPECT_EQ(Of(quarter->pens()[0].rows), (Rows{0, 8, 9, 1}));
  EXPECT_EQ(Of(later->Split(2)->pens()[0].rows), (Rows{0, 5, 7, 1}));
}

TEST_F(SweepRecordTest, BindingSplitsEachPensRowsOverItsColumns) {
  const PlaneSource black(&store_, 0, 1);
  struct Case {
    RowWindow rows;
    uint16_t first_nozzle;
    Rows odd, even;  // columns 1 and 0
    int32_t odd_guard, even_guard;
  } cases[] = {
      {{0, 10, 20, 2}, 1, {0, 10, 18, 4}, {0, 12, 20, 4}, kGuardNone, kGuardNone},
      {{0, 10, 18, 2}, 1, {0, 10, 18, 4}, {0, 12, 16, 4}, kGuardNone, kGuardTrailing},
      {{0, 10, 18, 2}, 2, {0, 12, 16, 4}, {0, 10, 18, 4}, kGuardLeading, kGuardNone},
      {{0, 10, 20, 2}, 2, {0, 12, 20, 4}, {0, 10, 18, 4}, kGuardLeading, kGuardTrailing},
  };
  PenLayout layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_nozzle);
    // The last nozzle stays at 300 in every case; the expected windows follow from the rows and
    // the first nozzle.
    const SweepPen pen = Pen(0, c.rows, c.first_nozzle, 300, &black);
    auto record = std::make_unique<SweepRecord>(nullptr, 20, 2, 0, std::span<const RowWindow>{}, std::span(&pen, 1));
    // Summarized first, because the next statement moves the record away.
    const SweepSummary summary = record->Summarize();
    auto item = SweepItem::Sweep(std::move(record), summary, &layout, 600, 1, 1800);
    item->BindSources();
    EXPECT_EQ(Of(item->column_window(1)), c.odd);
    EXPECT_EQ(Of(item->column_window(0)), c.even);
    EXPECT_EQ(item->guard(1), c.odd_guard);
    EXPECT_EQ(item->guard(0), c.even_guard);
    // Guards are not counted: the fourth case has three rows and a guard in each column, yet the
    // largest count is 3.
    EXPECT_EQ(item->largest_row_count(), 3);
    // Each column carries as many bytes: its rows and its guard byte.
    EXPECT_EQ(item->column_window(1).RowCount() + (c.odd_guard != 0),
              item->column_window(0).RowCount() + (c.even_guard != 0));
    // The bound copies read their own rows.
    ASSERT_NE(item->source(1), nullptr);
    Bytes out(3, 0);
    // The source yields row bytes only, without the guard. In the first case column 1 gives 11,
    // 15, 19 for rows 10, 14, 18.
    const uint32_t n = item->source(1)->Produce(0, out);
    out.resize(n);
    Bytes rows;
    for (int32_t r = c.odd[1]; r <= c.odd[2]; r += c.odd[3]) rows.push_back(static_cast<uint8_t>(r + 1));
    EXPECT_EQ(out, rows);
    // One pen fills only columns 0 and 1.
    EXPECT_EQ(item->source(2), nullptr);
    item->Release();
    EXPECT_EQ(item->record(), nullptr);
    EXPECT_EQ(item->source(1), nullptr);
  }
}

TEST(SweepItemKinds, PageAndEmptyItemsCarryNoGeometry) {
  auto start = SweepItem::PageItem(kItemPageStart);
  EXPECT_EQ(start->kind(), kItemPageStart);
  EXPECT_TRUE(start->empty());
  EXPECT_FALSE(start->done());
  EXPECT_FALSE(start->BuildGeometry());
  EXPECT_FALSE(start->FillCommand());

  const SweepPen pen = Pen(0, {0, 0, 3, 1}, 1, 4);
  auto record = std::make_unique<SweepRecord>(nullptr, 20, 2, 0, std::span<const RowWindow>{}, std::span(&pen, 1));
  // The pen spans dots 0..63, so the item is empty because of how it was made, and it still keeps
  // its record.
  auto empty = SweepItem::EmptySweep(std::move(record));
  EXPECT_EQ(empty->kind(), kItemSweep);
  EXPECT_TRUE(empty->empty());
  EXPECT_NE(empty->record(), nullptr);
  EXPECT_FALSE(empty->BuildGeometry());
}

}  // namespace
