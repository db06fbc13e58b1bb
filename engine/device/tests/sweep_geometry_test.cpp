/*
 * Pins the arithmetic that takes a print sweep from page dots to a command for the printer.
 * PenLayout shifts page dots to carriage positions for eight nozzle columns, two to a pen.
 * SweepGeometry gives the pens' columns their spans, phases and order, then hands out data and
 * blank columns one call at a time. SweepItem fills the command and its ink records with matching
 * spans, and picks a direction from where the previous sweep comes to rest. Direction 2 runs
 * towards higher positions, direction 1 towards lower ones.
 */
#include "engine/device/sweep_geometry.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/sweep_item.h"

namespace {

using Column = std::tuple<int32_t, int32_t, int32_t>;  // kind, column, position

// Drains the generator until it reports the end. The limit turns a sweep that never finishes into
// an overlong list, which a test can reject, instead of a hang.
std::vector<Column> Columns(SweepGeometry& g, size_t limit = 1000) {
  std::vector<Column> out;
  for (;;) {
    int32_t column = -1, position = -1;
    const auto kind = g.NextColumn(&column, &position);
    if (kind == SweepGeometry::kFinished) break;
    out.emplace_back(kind, column, position);
    if (out.size() > limit) break;
  }
  return out;
}

// The columns of one slot, in the order they came.
std::vector<Column> Of(const std::vector<Column>& all, int32_t column) {
  std::vector<Column> out;
  for (const Column& c : all)
    if (std::get<1>(c) == column) out.push_back(c);
  return out;
}

// Ten data bytes, page dots 96..175: the black pen at 600 dpi.
SweepPen BlackPen() {
  SweepPen pen;
  pen.pen = 0;
  pen.resolution = 600;
  pen.left = 96;
  pen.right = 175;
  pen.first_nozzle = 1;
  pen.last_nozzle = 300;
  pen.rows = {0, 0, 299, 1};
  return pen;
}

// Four data bytes of 300-dpi colour, page dots 96..158, pens 1-3.
std::vector<SweepPen> ColourPens() {
  std::vector<SweepPen> pens;
  for (int32_t p = 1; p <= 3; ++p) {
    SweepPen pen;
    pen.pen = p;
    pen.resolution = 300;
    pen.left = 96;
    // The last 300-dpi dot starts at 158, as a dot is two page dots wide: (158 - 96) / 2 + 1 = 32
    // dots, four bytes of 16 page dots each.
    pen.right = 158;
    pen.first_nozzle = 1;
    pen.last_nozzle = 64;
    pen.rows = {static_cast<uint8_t>(p), 0, 126, 2};
    pens.push_back(pen);
  }
  return pens;
}

// What one column should yield: its data bytes at page positions `step` apart, negative when the
// sweep runs down, then two blank columns at position 0.
std::vector<Column> DataThenBlanks(int32_t column, int32_t from, int32_t step, int bytes) {
  std::vector<Column> out;
  for (int i = 0; i < bytes; ++i) out.emplace_back(SweepGeometry::kDataColumn, column, from + i * step);
  out.emplace_back(SweepGeometry::kBlankColumn, column, 0);
  out.emplace_back(SweepGeometry::kBlankColumn, column, 0);
  return out;
}

TEST(PenLayout, ConversionsAndAlignment) {
  PenLayout layout;
  layout.SetMargins(100, 50);
  EXPECT_EQ(layout.ColumnPosition(10, 0), 10 + 100 + 183);
  EXPECT_EQ(layout.ColumnPosition(10, 6), 10 + 100 - 571);
  // ColumnOffset is the way back: added to a carriage position it gives the page dot, hence the
  // signs opposite to ColumnPosition.
  EXPECT_EQ(layout.ColumnOffset(6), 571 - 100);
  EXPECT_EQ(layout.HeadPositionFor(1000, 0, 10), 1000 + 50 - 10 - 241);
  // Colour nozzles lie two rows apart, so nozzle 10 counts 20 here, where the black pen above
  // counts 10.
  EXPECT_EQ(layout.HeadPositionFor(1000, 2, 10), 1000 + 50 - 20 - 370);
  EXPECT_EQ(layout.RowUnderNozzle(layout.HeadPositionFor(1000, 2, 10), 2, 10), 1000);
  EXPECT_EQ(layout.NozzleOverRow(layout.HeadPositionFor(1000, 2, 10), 1000, 2), 10);
  EXPECT_EQ(layout.NozzleOverRow(layout.HeadPositionFor(1000, 2, 10), 1001, 2), 10) << "rows between nozzles";

  // Alignment moves the black pen and black column 1 only.
  layout.SetAlignment(-3, 2);
  EXPECT_EQ(layout.HeadPositionFor(1000, 0, 10), 1000 + 50 - 3 - 10 - 241);
  EXPECT_EQ(layout.HeadPositionFor(1000, 1, 10), 1000 + 50 - 20 - 370);
  EXPECT_EQ(layout.RowUnderNozzle(layout.HeadPositionFor(77, 0, 5), 0, 5), 77);
  EXPECT_EQ(layout.ColumnPosition(10, 1), 10 + 100 + 281 + 2);
  EXPECT_EQ(layout.ColumnOffset(1), -281 - 100 - 2);
  EXPECT_EQ(layout.ColumnPosition(10, 0), 10 + 100 + 183);
  EXPECT_EQ(layout.ColumnPosition(layout.ColumnOffset(1) + 7, 1), 7);
}

TEST(SweepGeometry, BlackSweepIncreasing) {
  PenLayout layout;
  const SweepPen pen = BlackPen();
  SweepGeometry g(layout, 2, 20, 600, std::span(&pen, 1));
  // Column 0 covers carriage 279..367 (the end extended by two bytes),
  // column 1 377..465; column 1 is 98 dots on: phase 6.
  EXPECT_EQ(g.used_columns(), 2);
  // The span ends where the second blank byte starts: 96 + 183 = 279, then eleven steps of 8 give
  // 367.
  EXPECT_EQ(g.slot(0).first, 279);
  EXPECT_EQ(g.slot(0).last, 367);
  EXPECT_EQ(g.slot(1).first, 377);
  EXPECT_EQ(g.slot(1).last, 465);
  EXPECT_EQ(g.leftmost(), 0);
  EXPECT_EQ(g.rightmost(), 1);
  EXPECT_EQ(g.reference(), 279);
  EXPECT_EQ(g.finishing(), 1);
  // A phase is the reference minus the slot's start, modulo the byte width: for column 1, 279 -
  // 377 = -98, which is 6 modulo 8.
  EXPECT_EQ(g.slot(0).phase, 0);
  EXPECT_EQ(g.slot(1).phase, 6);
  EXPECT_EQ(std::vector<uint8_t>(g.order().begin(), g.order().end()), (std::vector<uint8_t>{0, 1}));

  std::vector<Column> expected = DataThenBlanks(0, 96, 8, 10);
  const auto second = DataThenBlanks(1, 96, 8, 10);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Columns(g), expected);
  int32_t c, p;
  EXPECT_EQ(g.NextColumn(&c, &p), SweepGeometry::kFinished);
}

TEST(SweepGeometry, BlackSweepDecreasing) {
  PenLayout layout;
  const SweepPen pen = BlackPen();
  SweepGeometry g(layout, 1, 20, 600, std::span(&pen, 1));
  // The start is extended by two bytes: column 0 270..358, column 1
  // 368..456; the reference is column 1's last.
  EXPECT_EQ(g.slot(0).first, 270);
  EXPECT_EQ(g.slot(0).last, 358);
  EXPECT_EQ(g.slot(1).first, 368);
  EXPECT_EQ(g.slot(1).last, 456);
  EXPECT_EQ(g.reference(), 456);
  EXPECT_EQ(g.finishing(), 0);
  // Running down, a slot starts at its right end: 456 - 358 = 98, which is 2 modulo 8.
  EXPECT_EQ(g.slot(0).phase, 2);
  EXPECT_EQ(g.slot(1).phase, 0);
  EXPECT_EQ(std::vector<uint8_t>(g.order().begin(), g.order().end()), (std::vector<uint8_t>{1, 0}));

  // Positions name a byte's left dot in either direction, so the first byte, dots 168 to 175,
  // comes as 168.
  std::vector<Column> expected = DataThenBlanks(1, 168, -8, 10);
  const auto second = DataThenBlanks(0, 168, -8, 10);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Columns(g), expected);
}

TEST(SweepGeometry, EqualPhasesPutColumnOneFirst) {
  PenLayout layout;
  layout.SetAlignment(0, -2);  // column 1 now 96 dots after column 0
  const SweepPen pen = BlackPen();
  SweepGeometry g(layout, 2, 20, 600, std::span(&pen, 1));
  // 96 dots are twelve whole bytes, so both phases come to 0 and the tie rule decides the order.
  EXPECT_EQ(g.slot(0).phase, g.slot(1).phase);
  EXPECT_EQ(std::vector<uint8_t>(g.order().begin(), g.order().end()), (std::vector<uint8_t>{1, 0}));
  const auto columns = Columns(g);
  EXPECT_EQ(Of(columns, 1), DataThenBlanks(1, 96, 8, 10));
  EXPECT_EQ(Of(columns, 0), DataThenBlanks(0, 96, 8, 10));
}

TEST(SweepGeometry, ThreeColourPensInterleave) {
  PenLayout layout;
  layout.SetMargins(600, 0);
  const auto pens = ColourPens();
  SweepGeometry g(layout, 2, 20, 600, pens);
  EXPECT_EQ(g.used_columns(), 6);
  // Firsts 241 (c2), 257 (c3), 183 (c4), 199 (c5), 125 (c6), 141 (c7);
  // byte width 16, phases from the leftmost first, 125.
  EXPECT_EQ(g.leftmost(), 6);
  EXPECT_EQ(g.rightmost(), 3);
  const uint8_t phases[8] = {50, 50, 12, 12, 6, 6, 0, 0};
  for (int c = 2; c < 8; ++c) EXPECT_EQ(g.slot(c).phase, phases[c]) << c;
  // The order follows how soon after the reference a column's byte comes up: phase 0 at once,
  // phase 12 after 4 dots, phase 6 after 10. In a tie the odd column goes first.
  EXPECT_EQ(std::vector<uint8_t>(g.order().begin(), g.order().end()), (std::vector<uint8_t>{7, 6, 3, 2, 5, 4}));

  const auto columns = Columns(g);
  ASSERT_EQ(columns.size(), 36u);
  // Column 6 leads, one byte (16 dots) ahead of column 7.
  EXPECT_EQ(columns[0], Column(0, 6, 96));
  // At carriage position 141 column 7 meets its first byte and column 6 its second, at 112; the
  // order puts 7 ahead.
  EXPECT_EQ(columns[1], Column(0, 7, 96));
  EXPECT_EQ(columns[2], Column(0, 6, 112));
  for (int c = 2; c < 8; ++c) EXPECT_EQ(Of(columns, c), DataThenBlanks(c, 96, 16, 4)) << c;
  EXPECT_EQ(std::get<1>(columns.back()), 3) << "the finishing slot ends the sweep";
}

TEST(SweepGeometry, UnusableSpansStillFinish) {
  PenLayout layout;
  SweepPen pen = BlackPen();
  pen.right = 170;  // not a whole number of bytes: no position meets the end
  SweepGeometry g(layout, 2, 20, 600, std::span(&pen, 1));
  const auto columns = Columns(g);
  EXPECT_LT(columns.size(), 1000u);
  SweepPen bad = BlackPen();
  bad.pen = 4;
  SweepGeometry none(layout, 2, 20, 600, std::span(&bad, 1));
  EXPECT_EQ(none.used_columns(), 0);
  EXPECT_TRUE(Columns(none).empty());
}

std::unique_ptr<SweepItem> MakeSweep(const PenLayout& layout, std::span<const SweepPen> pens, int32_t rule,
                                     int32_t speed = 20, int32_t position = 1000) {
  auto record = std::make_unique<SweepRecord>(nullptr, speed, rule, position, std::span<const RowWindow>{}, pens);
  // Summarize has to run before the record is moved into the item, which leaves this pointer null.
  const SweepSummary summary = record->Summarize();
  return SweepItem::Sweep(std::move(record), summary, &layout, 600, 1, 1800);
}

TEST(SweepItem, FillsTheBlackPrintSweepCommand) {
  PenLayout layout;
  const SweepPen pen = BlackPen();
  for (int32_t direction : {2, 1, 3}) {
    SCOPED_TRACE(direction);
    auto item = MakeSweep(layout, std::span(&pen, 1), direction);
    ASSERT_TRUE(item->FillCommand());
    const SCPSweepCommand& c = item->command();
    EXPECT_EQ(c.version, 1);
    EXPECT_EQ(c.direction, direction == 3 ? 0 : direction);
    EXPECT_EQ(c.pen_bits, 1);
    EXPECT_EQ(c.data_length, 0u);
    EXPECT_EQ(c.delay_ms, 0u);
    EXPECT_EQ(c.wait_ms, 0u);
    EXPECT_EQ(c.paper_position, 1000u);
    EXPECT_EQ(c.resolution_x30, 18000);
    EXPECT_EQ(c.speed, 12000);
    EXPECT_EQ(c.move_distance, 1800);
    EXPECT_EQ(c.move_value, 1);
    EXPECT_EQ(c.columns, 8);
    EXPECT_EQ(c.next_direction, 0);
    ASSERT_EQ(item->inks().size(), 2u);
    // The odd column's record comes first whichever way the sweep runs. The 300 nozzles split into
    // 150 for each column.
    const SCPInkRecord& odd = item->inks()[0];
    const SCPInkRecord& even = item->inks()[1];
    EXPECT_EQ(odd.resolution, 600);
    EXPECT_EQ(odd.nozzle_count, 150);
    EXPECT_EQ(odd.first_nozzle, 1);
    EXPECT_EQ(odd.one, 1);
    EXPECT_EQ(odd.nozzle_count_again, 150);
    if (direction == 2) {
      EXPECT_EQ(c.start, 279);
      // The command's end takes in the whole last blank byte, 465 being only where it starts.
      EXPECT_EQ(c.end, 465 + 8);
      EXPECT_EQ(std::tuple(odd.start, odd.end, odd.phase), std::tuple(377, 473, 6));
      EXPECT_EQ(std::tuple(even.start, even.end, even.phase), std::tuple(279, 375, 0));
    } else if (direction == 1) {
      // Running down, the extra byte falls on the left, so the start moves instead of the end.
      EXPECT_EQ(c.start, 270 - 8);
      EXPECT_EQ(c.end, 456);
      EXPECT_EQ(std::tuple(odd.start, odd.end, odd.phase), std::tuple(360, 456, 0));
      EXPECT_EQ(std::tuple(even.start, even.end, even.phase), std::tuple(262, 358, 2));
    } else {
      // Rule 3 leaves the direction open until ChooseDirection, so there is no span to give yet.
      EXPECT_EQ(c.start, 0xFFFF);
      EXPECT_EQ(c.end, 0xFFFF);
      EXPECT_EQ(odd.start, 0xFFFF);
    }
  }
}

TEST(SweepItem, FillsTheColourPrintSweepCommand) {
  PenLayout layout;
  layout.SetMargins(600, 0);
  auto pens = ColourPens();
  pens[1].first_nozzle = 2;  // an even first nozzle counts from the odd one before it
  auto item = MakeSweep(layout, pens, 2);
  ASSERT_TRUE(item->FillCommand());
  // One bit for each pen, 1 << pen number, so pens 1 to 3 give 14.
  EXPECT_EQ(item->command().pen_bits, 2 | 4 | 8);
  EXPECT_EQ(item->command().start, 125);
  EXPECT_EQ(item->command().end, 337 + 16);
  using Ink = std::tuple<int, int, int, int, int>;  // first nozzle, count, start, end, phase
  std::vector<Ink> inks;
  for (const SCPInkRecord& r : item->inks()) {
    EXPECT_EQ(r.resolution, 300);
    inks.emplace_back(r.first_nozzle, r.nozzle_count, r.start, r.end, r.phase);
  }
  // Columns 3, 2, 5, 4, 7, 6.
  EXPECT_EQ(inks, (std::vector<Ink>{{1, 32, 257, 353, 12},
                                    {1, 32, 241, 337, 12},
                                    {1, 32, 199, 295, 6},
                                    {1, 32, 183, 279, 6},
                                    {1, 32, 141, 237, 0},
                                    {1, 32, 125, 221, 0}}));
}

TEST(SweepItem, DirectionOfTheNextSweep) {
  PenLayout layout;
  const SweepPen black = BlackPen();
  auto current = MakeSweep(layout, std::span(&black, 1), 2);
  ASSERT_TRUE(current->FillCommand());
  // The carriage comes to rest at end 473 + 20 x 19 = 853. A three-pen
  // sweep would start from the left at L - 571 - 380 and from the right at
  // R - 439 + 380: with L + R = 2716 both lie 804 away.
  auto colour = ColourPens();
  for (SweepPen& p : colour) p.left = 1000, p.right = 1716;
  EXPECT_EQ(MakeSweep(layout, colour, 3)->ChooseDirection(*current), 1) << "ties go to direction 1";
  for (SweepPen& p : colour) p.right = 1717;  // the left start is nearer
  EXPECT_EQ(MakeSweep(layout, colour, 3)->ChooseDirection(*current), 2);
  for (SweepPen& p : colour) p.left = 999, p.right = 1716;  // the right one is
  EXPECT_EQ(MakeSweep(layout, colour, 3)->ChooseDirection(*current), 1);
  // A black sweep starts at L + 183 - 380 or R + 281 + 380.
  SweepPen near_left = BlackPen();
  // The left start is 1000 + 183 - 380 = 803, 50 away from 853; the right one is 1761, 908 away.
  near_left.left = 1000, near_left.right = 1100;
  EXPECT_EQ(MakeSweep(layout, std::span(&near_left, 1), 3)->ChooseDirection(*current), 2);
  SweepPen near_right = BlackPen();
  // Now the right start is 100 + 281 + 380 = 761, 92 away, and the left one is -197, 1050 away.
  near_right.left = 0, near_right.right = 100;
  EXPECT_EQ(MakeSweep(layout, std::span(&near_right, 1), 3)->ChooseDirection(*current), 1);

  // Rules 4, 5 and 1 do not go by distance. This pen's starts are -101 and 836, so the nearer one
  // would mean direction 1, yet rule 4 gives 2 after a sweep in direction 2, and rule 5 gives 1.
  EXPECT_EQ(MakeSweep(layout, std::span(&black, 1), 4)->ChooseDirection(*current), 2);
  EXPECT_EQ(MakeSweep(layout, std::span(&black, 1), 5)->ChooseDirection(*current), 1);
  EXPECT_EQ(MakeSweep(layout, std::span(&black, 1), 1)->ChooseDirection(*current), 1);
  auto next = MakeSweep(layout, std::span(&black, 1), 5);
  next->ChooseDirection(*current);
  // The item was made with rule 5, so the summary shows 1 only if the choice is written back into
  // it.
  EXPECT_EQ(next->summary()->direction, 1) << "the summary carries the choice";
}

}  // namespace
