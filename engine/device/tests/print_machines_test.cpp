// Drives a print mode's machine over a synthetic page as the raster
// sweeper does (a poll after every ten rows and at the page end; each
// sweep's rows consumed once its data has gone) and prints every sweep the
// way the sweep sender reads it: each pen's source bound to its rows, byte
// column by byte column. What lands on the paper is counted per dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/device/machine_node.h"
#include "engine/device/pass_mask.h"
#include "engine/device/pen_layout.h"
#include "engine/device/plane_source.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"
#include "platform/win/clock.h"

namespace {

// A page of 600-dpi black rows and 300-dpi 2-bit colour rows, two inches
// wide. Colour level per pixel: 0 none, 1 first bit, 2 second bit, 3 both.
struct SyntheticPage {
  static constexpr int kBlackBytes = 150;  // 1200 dots
  static constexpr int kColourBytes = 75;  // 600 dots
  int32_t colour_rows = 0;                 // 300-dpi rows; black has twice as many
  std::vector<std::vector<uint8_t>> black;                  // [grid row][byte]
  std::array<std::vector<std::vector<uint8_t>>, 3> first;   // [colour][colour row][byte]
  std::array<std::vector<std::vector<uint8_t>>, 3> second;

  explicit SyntheticPage(int32_t rows);
  int32_t grid_rows() const { return 2 * colour_rows; }
  // Inks grid rows [from, to) of black with a pattern that differs by row.
  void Black(int32_t from, int32_t to);
  // Inks colour rows [from, to) (300 dpi) of every colour, all levels.
  void Colour(int32_t from, int32_t to);
  bool HasColour() const;
};

struct SweepSeen {
  int32_t position = 0;
  int32_t speed = 0;
  int32_t rule = 0;
  std::vector<SweepPen> pens;
  std::string state;  // the machine's state after the poll that gave it
};

PageValues PaperFor(const SyntheticPage& page);

class PagePrinter {
 public:
  PagePrinter(ModeBuilder builder, int32_t link, bool one_pass, const SyntheticPage& page);

  // Feeds every row (colour format, or the black-only format when the page
  // has no colour) and polls to the end.
  void Print();

  const SweepMode& mode() const { return *mode_; }
  const MachineParameters& parameters() const { return mode_->parameters().front(); }
  const std::vector<SweepSeen>& sweeps() const { return sweeps_; }
  // Consecutive distinct states the machine stood in after each poll.
  const std::vector<std::string>& trace() const { return trace_; }
  bool ended() const { return mode_->current() == nullptr; }

  // Every stored row of every plane in exactly one finished window.
  void ExpectEveryRowFinishedOnce() const;
  // Black: nothing printed without ink, every inked dot as often as the
  // black masks give it over a cycle of P_K passes (once without masks or
  // in a full-height pass); each inked row in P_K passes or one full-height
  // pass.
  void ExpectBlackPrintedAsInput(std::span<const PassMask> masks) const;
  // Colour: per dot as many drops as the colour masks give its level over
  // a cycle of P_M passes; each inked row in P_M passes.
  void ExpectColourDropsMatchMasks(std::span<const PassMask> first, std::span<const PassMask> second,
                                   std::span<const PassMask> both) const;

 private:
  void Drain();
  void PrintPen(const SweepPen& pen);

  win::ManualClock clock_;  // a full ring's wait runs on it
  const SyntheticPage& page_;
  RasterStore store_{nullptr};
  PenLayout layout_;
  std::unique_ptr<SweepMode> mode_;
  std::vector<SweepSeen> sweeps_;
  std::vector<std::string> trace_;
  std::map<uint8_t, std::multiset<int32_t>> finished_;
  // Drops per dot: black [grid row][dot]; colour [c][colour row][dot].
  std::vector<std::vector<uint8_t>> black_drops_;
  std::array<std::vector<std::vector<uint8_t>>, 3> colour_drops_;
  std::vector<int> black_masked_passes_;  // per grid row
  std::vector<int> black_full_passes_;
  std::array<std::vector<int>, 3> colour_passes_;  // per colour row
};


SyntheticPage::SyntheticPage(int32_t rows) : colour_rows(rows) {
  black.assign(grid_rows(), std::vector<uint8_t>(kBlackBytes, 0));
  for (int c = 0; c < 3; ++c) {
    first[c].assign(rows, std::vector<uint8_t>(kColourBytes, 0));
    second[c].assign(rows, std::vector<uint8_t>(kColourBytes, 0));
  }
}

void SyntheticPage::Black(int32_t from, int32_t to) {
  for (int32_t r = from; r < to && r < grid_rows(); ++r) {
    auto& row = black[r];
    // A solid run, a patterned run and a stray dot, moving with the row.
    for (int b = 10; b < 40; ++b) row[b] = 0xFF;
    for (int b = 50; b < 120; ++b) row[b] = static_cast<uint8_t>(0x5A ^ (r * 7 + b));
    row[(r * 13) % kBlackBytes] |= 0x10;
  }
}

void SyntheticPage::Colour(int32_t from, int32_t to) {
  for (int32_t r = from; r < to && r < colour_rows; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Every level in every row: first bit only, second bit only, both.
      for (int b = 5 + c; b < 60; ++b) {
        const uint8_t pattern = static_cast<uint8_t>((r * 5 + b * 3 + c) & 0xFF);
        switch ((b + r) % 3) {
          case 0: first[c][r][b] = pattern; break;
          case 1: second[c][r][b] = pattern; break;
          default: first[c][r][b] = pattern; second[c][r][b] = static_cast<uint8_t>(pattern | 0x81); break;
        }
      }
    }
  }
}

bool SyntheticPage::HasColour() const {
  for (int c = 0; c < 3; ++c) {
    for (int32_t r = 0; r < colour_rows; ++r) {
      for (int b = 0; b < kColourBytes; ++b) {
        if (first[c][r][b] != 0 || second[c][r][b] != 0) return true;
      }
    }
  }
  return false;
}

PageValues PaperFor(const SyntheticPage& page) {
  PageValues v;
  v.resolution = (2400u << 16) | 2400u;
  v.paper_height = static_cast<uint32_t>(page.grid_rows()) * 4;  // the page ends with its rows
  v.paper_width = 2 * 2400;
  return v;
}

PagePrinter::PagePrinter(ModeBuilder builder, int32_t link, bool one_pass, const SyntheticPage& page)
    : page_(page) {
  mode_ = builder({600, 600, one_pass, PaperFor(page), link, &store_, &layout_});
  black_drops_.assign(page.grid_rows(), std::vector<uint8_t>(SyntheticPage::kBlackBytes * 8, 0));
  black_masked_passes_.assign(page.grid_rows(), 0);
  black_full_passes_.assign(page.grid_rows(), 0);
  for (int c = 0; c < 3; ++c) {
    colour_drops_[c].assign(page.colour_rows, std::vector<uint8_t>(SyntheticPage::kColourBytes * 8, 0));
    colour_passes_[c].assign(page.colour_rows, 0);
  }
}

RowSlot Slot(const std::vector<uint8_t>& bytes) {
  RowSlot slot;
  slot.data = bytes.data();
  slot.length = static_cast<uint16_t>(bytes.size());
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  size_t last = bytes.size();
  while (last > first && bytes[last - 1] == 0) --last;
  slot.first = static_cast<uint16_t>(first < bytes.size() ? first : 0);
  slot.count = static_cast<uint16_t>(last - first);
  return slot;
}

void PagePrinter::Print() {
  ASSERT_NE(mode_, nullptr);
  const bool colour = page_.HasColour();
  const RasterFormat format = colour ? RasterFormat{kRasterBlackAndColour, 600, 600, 1, 300, 300, 2}
                                     : RasterFormat{kRasterBlackOnly, 600, 600, 1, 0, 0, 0};
  ASSERT_TRUE(mode_->SelectFormat(format));
  ASSERT_NE(mode_->current(), nullptr) << "no machine";
  ASSERT_NE(dynamic_cast<const MachineState*>(mode_->current()), nullptr);
  store_.Configure(mode_->ListA(), mode_->ListB(), mode_->RowRatio());
  ASSERT_NE(store_.AllocateRings(*mode_->Layout()), 0);
  store_.SetPageComplete(false);
  store_.ResetRows();
  int n = 0;
  auto poll = [&] {
    if (++n % 10 == 0) Drain();
  };
  if (colour) {
    // One incoming row: two black rows, then each colour's first and second bit.
    for (int32_t r = 0; r < page_.colour_rows; ++r) {
      std::vector<RowSlot> slots{Slot(page_.black[2 * r]), Slot(page_.black[2 * r + 1])};
      for (int c = 0; c < 3; ++c) {
        slots.push_back(Slot(page_.first[c][r]));
        slots.push_back(Slot(page_.second[c][r]));
      }
      ASSERT_EQ(store_.AddRow(slots), kRasterStoreOk) << "row " << r;
      poll();
    }
  } else {
    for (int32_t r = 0; r < page_.grid_rows(); ++r) {
      ASSERT_EQ(store_.AddRow(std::vector<RowSlot>{Slot(page_.black[r])}), kRasterStoreOk) << "row " << r;
      poll();
    }
  }
  store_.SetPageComplete(true);
  Drain();
}

void PagePrinter::Drain() {
  // A machine that stops giving sweeps while rows wait ends the loop: the
  // row counts below then show what it left.
  while (auto record = mode_->NextSweep(store_, layout_)) {
    SweepSeen seen;
    seen.position = record->paper_position();
    seen.speed = record->speed();
    seen.rule = record->direction_rule();
    seen.pens.assign(record->pens().begin(), record->pens().end());
    const auto* state = dynamic_cast<const MachineState*>(mode_->current());
    seen.state = state != nullptr ? state->name() : "";
    if (trace_.empty() || trace_.back() != seen.state) trace_.push_back(seen.state);
    for (const RowWindow& w : record->plane_windows()) {
      for (int32_t r = w.first; r <= w.last; r += w.step) finished_[w.plane].insert(r);
    }
    for (const SweepPen& pen : record->pens()) PrintPen(pen);
    sweeps_.push_back(std::move(seen));
    record->Consume(&store_);
  }
  const auto* state = dynamic_cast<const MachineState*>(mode_->current());
  const std::string name = state != nullptr ? state->name() : "";
  if (trace_.empty() || trace_.back() != name) trace_.push_back(name);
}

bool InSet(const PlaneSourceSet* set, const PlaneSourceBase* source) {
  for (uint16_t i = 0; set != nullptr && i < set->Count(); ++i) {
    if (set->At(i) == source) return true;
  }
  return false;
}

void PagePrinter::PrintPen(const SweepPen& pen) {
  if (pen.source == nullptr || pen.rows.RowCount() == 0) return;
  auto bound = pen.source->Bind(pen.rows);
  const bool black = pen.pen == 0;
  const int bytes = black ? SyntheticPage::kBlackBytes : SyntheticPage::kColourBytes;
  const int dots_per_byte = black ? 8 : 16;
  std::vector<uint8_t> column(pen.rows.RowCount());
  for (int j = 0; j < bytes; ++j) {
    ASSERT_EQ(bound->Produce(j * dots_per_byte, column), column.size());
    int i = 0;
    for (int32_t r = pen.rows.first; r <= pen.rows.last; r += pen.rows.step, ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        if ((column[i] & (0x80 >> bit)) == 0) continue;
        if (black) {
          ++black_drops_.at(r).at(j * 8 + bit);
        } else {
          ++colour_drops_.at(pen.pen - 1).at(r / 2).at(j * 8 + bit);
        }
      }
    }
  }
  for (int32_t r = pen.rows.first; r <= pen.rows.last; r += pen.rows.step) {
    if (!black) {
      ++colour_passes_.at(pen.pen - 1).at(r / 2);
    } else if (InSet(parameters().black_set, pen.source)) {
      ++black_masked_passes_.at(r);
    } else {
      ++black_full_passes_.at(r);
    }
  }
}

void PagePrinter::ExpectEveryRowFinishedOnce() const {
  const bool colour = page_.HasColour();
  for (uint8_t plane : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(::testing::Message() << "plane " << int{plane});
    std::multiset<int32_t> expected;
    if (plane == 0) {
      for (int32_t r = 0; r < page_.grid_rows(); ++r) expected.insert(r);
    } else {
      // The black-only format stores a blank colour row for every other
      // black row.
      const int32_t stored = colour ? page_.colour_rows : page_.grid_rows() / 2;
      for (int32_t r = 0; r < stored; ++r) expected.insert(2 * r);
    }
    const auto it = finished_.find(plane);
    const std::multiset<int32_t> got = it != finished_.end() ? it->second : std::multiset<int32_t>{};
    EXPECT_EQ(got.size(), expected.size());
    std::vector<int32_t> missing;
    std::vector<int32_t> twice;
    for (int32_t r : expected) {
      if (got.count(r) == 0 && missing.size() < 8) missing.push_back(r);
      if (got.count(r) > 1 && twice.size() < 8) twice.push_back(r);
    }
    EXPECT_TRUE(missing.empty()) << "first rows never finished: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(twice.empty()) << "rows finished twice: " << ::testing::PrintToString(twice);
  }
}

void PagePrinter::ExpectBlackPrintedAsInput(std::span<const PassMask> masks) const {
  const MachineParameters& p = parameters();
  int bad_rows = 0;
  for (int32_t r = 0; r < page_.grid_rows() && bad_rows < 5; ++r) {
    const int masked = black_masked_passes_[r];
    const int full = black_full_passes_[r];
    bool inked = false;
    int first_wrong = -1;
    int expected_at_wrong = 0;
    for (int x = 0; x < SyntheticPage::kBlackBytes * 8; ++x) {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      const bool ink = (page_.black[r][x / 8] & bit) != 0;
      inked |= ink;
      // A row printed in masked passes takes each mask of the cycle once;
      // without masks (or in a full-height pass) every dot prints once.
      int expected = ink ? 1 : 0;
      if (ink && full == 0 && !masks.empty()) {
        expected = 0;
        for (const PassMask& m : masks) {
          expected += (m.bits[(r % m.rows) * m.bytes_per_row + (x / 8) % m.bytes_per_row] & bit) != 0 ? 1 : 0;
        }
      }
      if (black_drops_[r][x] != expected && first_wrong < 0) {
        first_wrong = x;
        expected_at_wrong = expected;
      }
    }
    const bool passes_ok = !inked || (masked == p.p_k && full == 0) || (masked == 0 && full == 1);
    if (first_wrong >= 0 || !passes_ok) {
      ++bad_rows;
      ADD_FAILURE() << "black grid row " << r << (inked ? " (inked)" : " (blank)") << ": masked passes " << masked
                    << ", full passes " << full << "; first wrong dot " << first_wrong << " with "
                    << (first_wrong >= 0 ? int{black_drops_[r][first_wrong]} : 0) << " drops, masks give "
                    << expected_at_wrong;
    }
  }
}

void PagePrinter::ExpectColourDropsMatchMasks(std::span<const PassMask> first, std::span<const PassMask> second,
                                              std::span<const PassMask> both) const {
  const MachineParameters& p = parameters();
  const size_t cycle = std::min({first.size(), second.size(), both.size()});
  ASSERT_EQ(cycle, p.p_m);
  int bad = 0;
  for (int c = 0; c < 3; ++c) {
    for (int32_t r = 0; r < page_.colour_rows && bad < 5; ++r) {
      bool inked = false;
      for (int x = 0; x < SyntheticPage::kColourBytes * 8 && bad < 5; ++x) {
        const int byte = x / 8;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        const int level = ((page_.first[c][r][byte] & bit) ? 1 : 0) + ((page_.second[c][r][byte] & bit) ? 2 : 0);
        inked |= level != 0;
        int expected = 0;
        for (size_t i = 0; i < cycle && level != 0; ++i) {
          auto mask_bit = [&](const PassMask& m) {
            return (m.bits[(r % m.rows) * m.bytes_per_row + byte % m.bytes_per_row] & bit) != 0;
          };
          const bool on = level == 1   ? mask_bit(first[i])
                          : level == 2 ? mask_bit(second[i])
                                       : mask_bit(first[i]) || mask_bit(second[i]) || mask_bit(both[i]);
          expected += on ? 1 : 0;
        }
        if (colour_drops_[c][r][x] != expected) {
          ++bad;
          ADD_FAILURE() << "colour " << c + 1 << " row " << r << " dot " << x << " level " << level << ": drops "
                        << int{colour_drops_[c][r][x]} << ", masks give " << expected << ", passes "
                        << colour_passes_[c][r];
        }
      }
      if (inked && colour_passes_[c][r] != p.p_m && bad < 5) {
        ++bad;
        ADD_FAILURE() << "colour " << c + 1 << " row " << r << ": " << colour_passes_[c][r] << " passes, mode asks "
                      << int{p.p_m};
      }
    }
  }
}

// The modes whose machines these tests drive, with the colour masks of
// their paired sources.
struct ModeCase {
  const char* name;
  ModeBuilder builder;
  bool one_pass;
  std::span<const PassMask> black;
  std::span<const PassMask> first, second, both;
};

const ModeCase kModes[] = {
    {"normal", BuildNormalMode, false, pass_masks::kTwoPassPair, pass_masks::kTwoPass2x24Pair, pass_masks::kNormalColourFull,
     pass_masks::kNormalColourFull},
    {"normal one-pass", BuildNormalMode, true, {}, pass_masks::kTwoPass2x24Pair, pass_masks::kNormalColourFull,
     pass_masks::kNormalColourFull},
    {"three-pass", BuildThreePassMode, false, pass_masks::kThreePass, pass_masks::kQuarter, pass_masks::kHalf, pass_masks::kThreeQuarter},
    {"fine", BuildFineMode, false, pass_masks::kThreePass, pass_masks::kEighth, pass_masks::kQuarterEightPass, pass_masks::kHalfEightPass},
    {"four-pass", BuildFourPassMode, false, pass_masks::kFourPass, pass_masks::kEighth, pass_masks::kQuarterEightPass,
     pass_masks::kHalfEightPass},
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " > ") + x;
  return s;
}

void ExpectPrinted(const ModeCase& m, int32_t link, const SyntheticPage& page) {
  PagePrinter printer(m.builder, link, m.one_pass, page);
  printer.Print();
  SCOPED_TRACE(::testing::Message() << m.name << (link == kLinkWriteOnly ? ", write-only" : ", with replies")
                                    << "; states: " << Join(printer.trace()));
  EXPECT_TRUE(printer.ended());
  printer.ExpectEveryRowFinishedOnce();
  printer.ExpectBlackPrintedAsInput(m.black);
  printer.ExpectColourDropsMatchMasks(m.first, m.second, m.both);
}

TEST(PrintMachines, Smoke) {
  SyntheticPage page(600);
  page.Black(40, 900);
  page.Colour(200, 300);
  for (const ModeCase& m : kModes) {
    for (int32_t link : {kLinkWithReplies, kLinkWriteOnly}) ExpectPrinted(m, link, page);
  }
}

}  // namespace
