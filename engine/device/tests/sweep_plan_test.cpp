// Golden sweep plans: each print mode's machine on short fixed pages, polled
// as the raster sweeper polls it, against plans worked out from the
// machine tables. A plan line is one sweep record:
//   position s<speed> r<direction rule>, each pen as pen:nozzles@rows/step,
//   then after '|' the rows it finished (plane:rows/step), and the state
//   the machine stands in after it.
// A gobble is a record without pens at position 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/machine_node.h"
#include "engine/device/pen_layout.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/raster_sweeper.h"
#include "engine/device/sweep_record.h"
#include "engine/device/scp_device.h"
#include "engine/device/tests/device_fixture.h"
#include "engine/device/tests/sweep_plan_golden.h"
#include "platform/printer/page_builder.h"
#include "platform/win/clock.h"

namespace {

using engine_test::SlotOf;

// Rows are incoming rows: two grid rows of black and one row of each
// colour. Ranges are [from, to) of grid rows (black) and incoming rows
// (colour).
struct GoldenPage {
  int32_t rows;
  std::vector<std::pair<int32_t, int32_t>> black;
  std::vector<std::pair<int32_t, int32_t>> colour;
};

bool In(const std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t r) {
  return std::any_of(ranges.begin(), ranges.end(), [r](const auto& x) { return r >= x.first && r < x.second; });
}

// Planes whose text is the same are joined: "1,2,3:text".
std::string Grouped(const std::vector<std::pair<int32_t, std::string>>& items) {
  std::string s;
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && items[i].second == text) {
      s += "," + std::to_string(items[i].first);
      continue;
    }
    if (i > 0) s += ":" + text + " ";
    s += std::to_string(items[i].first);
    text = items[i].second;
  }
  return items.empty() ? s : s + ":" + text;
}

std::string Rows(const RowWindow& w) {
  return std::to_string(w.first) + ".." + std::to_string(w.last) + "/" + std::to_string(w.step);
}

std::string Describe(const SweepRecord& record, const std::string& state) {
  std::string s = std::to_string(record.paper_position()) + " s" + std::to_string(record.speed()) + " r" +
                  std::to_string(record.direction_rule());
  std::vector<std::pair<int32_t, std::string>> pens;
  for (const SweepPen& pen : record.pens())
    pens.emplace_back(pen.pen, std::to_string(pen.first_nozzle) + ".." + std::to_string(pen.last_nozzle) + "@" +
                                   Rows(pen.rows));
  if (!pens.empty()) s += " " + Grouped(pens);
  std::vector<RowWindow> windows;
  for (const RowWindow& w : record.plane_windows())
    if (w.RowCount() > 0) windows.push_back(w);
  std::stable_sort(windows.begin(), windows.end(),
                   [](const RowWindow& a, const RowWindow& b) { return a.plane < b.plane; });
  std::vector<std::pair<int32_t, std::string>> finished;
  for (const RowWindow& w : windows) finished.emplace_back(w.plane, Rows(w));
  s += " |";
  if (!finished.empty()) s += " " + Grouped(finished);
  return s + " [" + state + "]";
}

// The plan of a page on a link of that kind; "ended" closes it when the
// machine ended.
std::vector<std::string> Plan(ModeBuilder builder, bool one_pass, const GoldenPage& page,
                              int32_t link = kLinkWriteOnly) {
  win::ManualClock clock;
  const bool quick = builder == BuildQuickMode;
  RasterStore store(nullptr);
  PenLayout layout;
  PageValues values;
  values.resolution = (2400u << 16) | 2400u;
  values.paper_height = static_cast<uint32_t>(page.rows) * 8;
  values.paper_width = 2 * 2400;
  std::unique_ptr<SweepMode> mode = builder({600, 600, one_pass, values, link, &store, &layout});
  std::vector<std::string> plan;
  if (!mode || !mode->SelectFormat({kRasterBlackAndColour, 600, 600, 1, 300, 300, quick ? uint8_t{1} : uint8_t{2}}))
    return {"no format"};
  store.Configure(mode->ListA(), mode->ListB(), mode->RowRatio());
  if (store.AllocateRings(*mode->Layout()) == 0) return {"no rings"};
  store.SetPageComplete(false);
  store.ResetRows();
  // A machine that never stops giving records is a fault of its own.
  constexpr size_t kRunaway = 5000;
  auto drain = [&] {
    while (plan.size() < kRunaway) {
      auto record = mode->NextSweep(store, layout);
      if (!record) break;
      const auto* state = dynamic_cast<const MachineState*>(mode->current());
      plan.push_back(Describe(*record, state != nullptr ? state->name() : ""));
      record->Consume(&store);
    }
  };
  std::vector<uint8_t> blank_black(150, 0), inked_black(150, 0), blank_colour(75, 0), inked_colour(75, 0);
  inked_black[10] = 0xFF;
  inked_colour[5] = 0xFF;
  for (int32_t r = 0; r < page.rows; ++r) {
    std::vector<RowSlot> slots{SlotOf(In(page.black, 2 * r) ? inked_black : blank_black),
                               SlotOf(In(page.black, 2 * r + 1) ? inked_black : blank_black)};
    const std::vector<uint8_t>& colour = In(page.colour, r) ? inked_colour : blank_colour;
    for (int c = 0; c < 3; ++c) {
      slots.push_back(SlotOf(colour));
      if (!quick) slots.push_back(SlotOf(colour));  // the second bit
    }
    if (store.AddRow(slots) != kRasterStoreOk) return {"row " + std::to_string(r) + " not stored"};
    if ((r + 1) % RasterSweeper::kPollRows == 0) drain();
  }
  store.SetPageComplete(true);
  drain();
  if (mode->current() == nullptr) plan.push_back("ended");
  return plan;
}

void ExpectPlan(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  const size_t n = std::max(got.size(), want.size());
  int wrong = 0;
  for (size_t i = 0; i < n && wrong < 5; ++i) {
    const std::string g = i < got.size() ? got[i] : "(none)";
    const std::string w = i < want.size() ? want[i] : "(none)";
    if (g != w) {
      ++wrong;
      ADD_FAILURE() << "sweep " << i << "\n  got:  " << g << "\n  want: " << w;
    }
  }
}

// The quick mode's page on the wire: its moves, and each sweep's direction,
// travel and column phases as the carriage geometry gives them. The colour
// lies right (byte 70 of the 300-dpi rows) and the black left (byte 10 of
// the 600-dpi rows), so the black sweep after the colour one starts nearer
// its right end and goes down.
class QuickPageOnTheWire : public engine_test::DeviceTest {};

TEST_F(QuickPageOnTheWire, MovesDirectionsAndColumns) {
  SCPPageFormat format;
  format.paper_height = 100 * 8;
  format.paper_width = 2 * 2400;
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(format, 0, 2, 0, 0);
  ASSERT_NE(device_->SetGraphicsMode({kRasterBlackAndColour, 600, 600, 1, 300, 300, 1}), 0);
  std::vector<uint8_t> blank_black(150, 0), inked_black(150, 0), blank_colour(75, 0), inked_colour(75, 0);
  inked_black[10] = 0xFF;
  inked_colour[70] = 0xFF;
  for (int32_t r = 0; r < 100; ++r) {
    const bool black = 2 * r >= 40 && 2 * r < 160;
    const std::vector<uint8_t>& colour = r >= 30 && r < 60 ? inked_colour : blank_colour;
    const RowSlot slots[5] = {SlotOf(black ? inked_black : blank_black), SlotOf(black ? inked_black : blank_black),
                              SlotOf(colour), SlotOf(colour), SlotOf(colour)};
    ASSERT_EQ(device_->SendRow(slots, 0), 0);
  }
  device_->EndPage();
  device_->EndJob();
  const std::vector<uint8_t> stream = log_->stream;
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
  ASSERT_TRUE(run.ok()) << run.error;
  std::vector<printer::ScpCommand> moves, sweeps;
  for (const printer::StreamItem& item : Take()) {
    if (item.type != printer::FrameType::Command) continue;
    if (item.command.code == 385) moves.push_back(item.command);
    if (item.command.code == 384) sweeps.push_back(item.command);
  }
  // Quality 2 on paper code 0: A = 600 x 4; the end feed B = 600 x 1.5.
  ASSERT_EQ(moves.size(), 3u);
  const uint32_t want_moves[3][3] = {{1, 1, 2400}, {2, 1, 2400}, {5, 1, 900}};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ((std::vector<uint32_t>{moves[i].U8(0), moves[i].U8(1), moves[i].U16(2)}),
              (std::vector<uint32_t>(want_moves[i], want_moves[i] + 3)));
  ASSERT_EQ(sweeps.size(), 2u);
  // Direction, pens, paper, carriage travel, speed, move; then the preview.
  // Direction, pens, paper, carriage travel, speed, move: the sweep's own,
  // and its preview of the next (fields 15-21).
  auto own = [](const printer::ScpCommand& c) {
    return std::vector<int32_t>{static_cast<int32_t>(c.U8(2)),  static_cast<int32_t>(c.U8(3)),
                                static_cast<int32_t>(c.U32(16)), static_cast<int16_t>(c.U16(22)),
                                static_cast<int16_t>(c.U16(24)), static_cast<int32_t>(c.U16(26)),
                                static_cast<int32_t>(c.U16(28))};
  };
  auto preview = [](const printer::ScpCommand& c) {
    return std::vector<int32_t>{static_cast<int32_t>(c.U8(32)),  static_cast<int32_t>(c.U8(33)),
                                static_cast<int32_t>(c.U32(34)), static_cast<int16_t>(c.U16(38)),
                                static_cast<int16_t>(c.U16(40)), static_cast<int32_t>(c.U16(42)),
                                static_cast<int32_t>(c.U16(44))};
  };
  auto inks = [](const printer::ScpCommand& c) {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t i = 0; i < c.U8(47); ++i) {
      const size_t r = 48 + 16 * i;
      out.push_back({static_cast<int32_t>(c.U16(r)), static_cast<int32_t>(c.U16(r + 2)),
                     static_cast<int32_t>(c.U16(r + 4)), static_cast<int16_t>(c.U16(r + 10)),
                     static_cast<int16_t>(c.U16(r + 12)), static_cast<int32_t>(c.U8(r + 14))});
    }
    return out;
  };
  // The colour sweep, the first of the page, goes up: columns 3, 2, 5, 4,
  // 7, 6 over 1120 less their offsets, 32 nozzles each from nozzle 1.
  EXPECT_EQ(own(sweeps[0]), (std::vector<int32_t>{2, 14, -312, 549, 729, 12000, 2400}));
  EXPECT_EQ(inks(sweeps[0]), (std::vector<std::vector<int32_t>>{{300, 32, 1, 681, 729, 12},
                                                                {300, 32, 1, 665, 713, 12},
                                                                {300, 32, 1, 623, 671, 6},
                                                                {300, 32, 1, 607, 655, 6},
                                                                {300, 32, 1, 565, 613, 0},
                                                                {300, 32, 1, 549, 597, 0}}));
  // The black sweep: the carriage ends at 729 + 20 x 19 = 1109, nearer the
  // black pen's right start (87 + 281 + 380) than its left (80 + 183 -
  // 380): it goes down. Nozzles 103..262 in 80 pairs.
  const std::vector<int32_t> black = {1, 1, -304, 246, 368, 12000, 2400};
  EXPECT_EQ(preview(sweeps[0]), black);
  EXPECT_EQ(own(sweeps[1]), black);
  EXPECT_EQ(preview(sweeps[1]), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(inks(sweeps[1]), (std::vector<std::vector<int32_t>>{{600, 80, 103, 344, 368, 0}, {600, 80, 103, 246, 270, 2}}));
  for (const printer::ScpCommand& c : sweeps) {
    EXPECT_EQ(c.U32(8), 0u);   // no delay on a write-only link
    EXPECT_EQ(c.U32(12), 0u);  // no dry wait at quality 2
  }
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

GoldenPage PageOf(int32_t rows, const std::vector<golden::Range>& black, const std::vector<golden::Range>& colour) {
  GoldenPage page{rows, {}, {}};
  for (const golden::Range& r : black) page.black.emplace_back(r.from, r.to);
  for (const golden::Range& r : colour) page.colour.emplace_back(r.from, r.to);
  return page;
}

TEST(SweepPlans, EveryMachineFollowsItsGoldenPlans) {
  for (const golden::Plan& g : golden::Plans()) {
    SCOPED_TRACE(g.name);
    ExpectPlan(Plan(g.builder, g.one_pass, PageOf(g.rows, g.black, g.colour)), Lines(g.plan));
  }
}

TEST(SweepPlans, OnTheLinkWithRepliesThePensReachEveryNozzle) {
  for (const golden::Plan& g : golden::RepliesPlans()) {
    SCOPED_TRACE(g.name);
    ExpectPlan(Plan(g.builder, g.one_pass, PageOf(g.rows, g.black, g.colour), kLinkWithReplies), Lines(g.plan));
  }
}

TEST(SweepPlans, HandOversKeepTheirValues) {
  for (const golden::Excerpt& g : golden::HandOvers()) {
    SCOPED_TRACE(g.name);
    const std::vector<std::string> plan = Plan(g.builder, g.one_pass, PageOf(g.rows, g.black, g.colour));
    const std::vector<std::string> want = Lines(g.plan);
    ASSERT_GE(plan.size(), g.first + want.size());
    ExpectPlan({plan.begin() + static_cast<ptrdiff_t>(g.first),
                plan.begin() + static_cast<ptrdiff_t>(g.first + want.size())},
               want);
  }
}

}  // namespace
