// The sweep machines of every print mode, at the level of sweep records.
// PagePrinter drives a print mode's machine over a synthetic page as the raster
// sweeper does (a poll after every ten rows and at the page end; each
// sweep's rows consumed once its data has gone) and prints every sweep the
// way the sweep sender reads it: each pen's source bound to its rows, byte
// column by byte column. What lands on the paper is counted per dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/device/machine_node.h"
#include "engine/device/pass_mask.h"
#include "engine/device/pen_layout.h"
#include "engine/device/plane_source.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"
#include "engine/device/tests/device_fixture.h"
#include "platform/win/clock.h"

namespace {

using engine_test::SlotOf;

// A page of 600-dpi black rows and 300-dpi 2-bit colour rows, two inches
// wide. Colour level per pixel: 0 none, 1 first bit, 2 second bit, 3 both.
struct SyntheticPage {
  static constexpr int kBlackBytes = 150;                  // 1200 dots
  static constexpr int kColourBytes = 75;                  // 600 dots
  int32_t colour_rows = 0;                                 // 300-dpi rows; black has twice as many
  std::vector<std::vector<uint8_t>> black;                 // [grid row][byte]
  std::array<std::vector<std::vector<uint8_t>>, 3> first;  // [colour][colour row][byte]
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
  // Answers the inked rows whose passes did not take each mask once.
  std::vector<int32_t> ExpectBlackPrintedAsInput(std::span<const PassMask> masks) const;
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
  // The masks (their places in the source sets) each row was printed
  // through: black per grid row, colour per colour row.
  std::vector<std::vector<int>> black_masks_;
  std::vector<int> black_full_passes_;
  std::array<std::vector<std::vector<int>>, 3> colour_masks_;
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
          case 0:
            first[c][r][b] = pattern;
            break;
          case 1:
            second[c][r][b] = pattern;
            break;
          default:
            first[c][r][b] = pattern;
            second[c][r][b] = static_cast<uint8_t>(pattern | 0x81);
            break;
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

PagePrinter::PagePrinter(ModeBuilder builder, int32_t link, bool one_pass, const SyntheticPage& page) : page_(page) {
  mode_ = builder({600, 600, one_pass, PaperFor(page), link, &store_, &layout_});
  black_drops_.assign(page.grid_rows(), std::vector<uint8_t>(SyntheticPage::kBlackBytes * 8, 0));
  black_masks_.assign(page.grid_rows(), {});
  black_full_passes_.assign(page.grid_rows(), 0);
  for (int c = 0; c < 3; ++c) {
    colour_drops_[c].assign(page.colour_rows, std::vector<uint8_t>(SyntheticPage::kColourBytes * 8, 0));
    colour_masks_[c].assign(page.colour_rows, {});
  }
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
      std::vector<RowSlot> slots{SlotOf(page_.black[2 * r]), SlotOf(page_.black[2 * r + 1])};
      for (int c = 0; c < 3; ++c) {
        slots.push_back(SlotOf(page_.first[c][r]));
        slots.push_back(SlotOf(page_.second[c][r]));
      }
      ASSERT_EQ(store_.AddRow(slots), kRasterStoreOk) << "row " << r;
      poll();
    }
  } else {
    for (int32_t r = 0; r < page_.grid_rows(); ++r) {
      ASSERT_EQ(store_.AddRow(std::vector<RowSlot>{SlotOf(page_.black[r])}), kRasterStoreOk) << "row " << r;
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

int IndexIn(const PlaneSourceSet* set, const PlaneSourceBase* source) {
  for (uint16_t i = 0; set != nullptr && i < set->Count(); ++i) {
    if (set->At(i) == source) return i;
  }
  return -1;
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
      if (column[i] == 0) continue;
      std::vector<uint8_t>& row = black ? black_drops_.at(r) : colour_drops_.at(pen.pen - 1).at(r / 2);
      uint8_t* drops = &row.at(j * 8 + 7) - 7;
      for (int bit = 0; bit < 8; ++bit) drops[bit] += (column[i] >> (7 - bit)) & 1;
    }
  }
  const int colour_mask = black ? -1 : IndexIn(parameters().colour_sets[pen.pen - 1], pen.source);
  const int black_mask = black ? IndexIn(parameters().black_set, pen.source) : -1;
  for (int32_t r = pen.rows.first; r <= pen.rows.last; r += pen.rows.step) {
    if (!black) {
      colour_masks_.at(pen.pen - 1).at(r / 2).push_back(colour_mask);
    } else if (black_mask >= 0) {
      black_masks_.at(r).push_back(black_mask);
    } else {
      ++black_full_passes_.at(r);
    }
  }
}

// A row's passes take each mask of the cycle once.
bool EachMaskOnce(std::vector<int> used, int cycle) {
  std::sort(used.begin(), used.end());
  for (int i = 0; i < static_cast<int>(used.size()); ++i) {
    if (used[i] != i) return false;
  }
  return static_cast<int>(used.size()) == cycle;
}

bool MaskBit(const PassMask& m, int32_t row, int byte, uint8_t bit) {
  return (m.bits[(row % m.rows) * m.bytes_per_row + byte % m.bytes_per_row] & bit) != 0;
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

std::vector<int32_t> PagePrinter::ExpectBlackPrintedAsInput(std::span<const PassMask> masks) const {
  const MachineParameters& p = parameters();
  std::vector<int32_t> uneven;
  int bad_rows = 0;
  for (int32_t r = 0; r < page_.grid_rows() && bad_rows < 5; ++r) {
    const std::vector<int>& used = black_masks_[r];
    const int full = black_full_passes_[r];
    bool inked = false;
    int first_wrong = -1;
    int expected_at_wrong = 0;
    // Per byte, the byte of each pass's mask (all of it in a pass without
    // masks).
    std::vector<uint8_t> through(used.size());
    for (int byte = 0; byte < SyntheticPage::kBlackBytes; ++byte) {
      const uint8_t ink_bits = page_.black[r][byte];
      inked |= ink_bits != 0;
      for (size_t k = 0; k < used.size(); ++k) {
        const PassMask* m = masks.empty() ? nullptr : &masks[used[k]];
        through[k] = m ? m->bits[(r % m->rows) * m->bytes_per_row + byte % m->bytes_per_row] : 0xFF;
      }
      for (int b = 0; b < 8; ++b) {
        const int x = byte * 8 + b;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> b);
        // A dot prints once in a full-height pass and once in each masked
        // pass whose mask lets it through (in every pass without masks).
        int expected = 0;
        if (ink_bits & bit) {
          expected = full;
          for (const uint8_t t : through) expected += (t & bit) ? 1 : 0;
        }
        if (black_drops_[r][x] != expected && first_wrong < 0) {
          first_wrong = x;
          expected_at_wrong = expected;
        }
      }
    }
    const bool masked_ok = EachMaskOnce(used, p.p_k);
    const bool passes_ok = !inked || (full == 0 && used.size() == p.p_k) || (used.empty() && full == 1);
    if (inked && full == 0 && !masked_ok && passes_ok) uneven.push_back(r);
    if (first_wrong >= 0 || !passes_ok) {
      ++bad_rows;
      ADD_FAILURE() << "black grid row " << r << (inked ? " (inked)" : " (blank)") << ": masked passes " << used.size()
                    << ", full passes " << full << "; first wrong dot " << first_wrong << " with "
                    << (first_wrong >= 0 ? int{black_drops_[r][first_wrong]} : 0) << " drops, masks give "
                    << expected_at_wrong;
    }
  }
  return uneven;
}

void PagePrinter::ExpectColourDropsMatchMasks(std::span<const PassMask> first, std::span<const PassMask> second,
                                              std::span<const PassMask> both) const {
  const MachineParameters& p = parameters();
  ASSERT_EQ(std::min({first.size(), second.size(), both.size()}), p.p_m);
  int bad = 0;
  for (int c = 0; c < 3; ++c) {
    for (int32_t r = 0; r < page_.colour_rows && bad < 5; ++r) {
      const std::vector<int>& used = colour_masks_[c][r];
      bool inked = false;
      for (int x = 0; x < SyntheticPage::kColourBytes * 8 && bad < 5; ++x) {
        const int byte = x / 8;
        // A byte without ink at either level takes no drop.
        if (x % 8 == 0 && (page_.first[c][r][byte] | page_.second[c][r][byte]) == 0 &&
            std::all_of(&colour_drops_[c][r][x], &colour_drops_[c][r][x] + 8, [](uint8_t d) { return d == 0; })) {
          x += 7;
          continue;
        }
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        const int level = ((page_.first[c][r][byte] & bit) ? 1 : 0) + ((page_.second[c][r][byte] & bit) ? 2 : 0);
        inked |= level != 0;
        // Level 1 prints through the first-bit mask, level 2 through the
        // second-bit mask, level 3 through any of the three.
        int expected = 0;
        for (int i : used) {
          const bool on = level == 1   ? MaskBit(first[i], r, byte, bit)
                          : level == 2 ? MaskBit(second[i], r, byte, bit)
                          : level == 3 ? MaskBit(first[i], r, byte, bit) || MaskBit(second[i], r, byte, bit) ||
                                             MaskBit(both[i], r, byte, bit)
                                       : false;
          expected += on ? 1 : 0;
        }
        if (colour_drops_[c][r][x] != expected) {
          ++bad;
          ADD_FAILURE() << "colour " << c + 1 << " row " << r << " dot " << x << " level " << level << ": drops "
                        << int{colour_drops_[c][r][x]} << ", masks give " << expected;
        }
      }
      if (inked && !EachMaskOnce(used, p.p_m) && bad < 5) {
        ++bad;
        ADD_FAILURE() << "colour " << c + 1 << " row " << r << ": masks " << ::testing::PrintToString(used)
                      << ", the mode's cycle has " << int{p.p_m};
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
  // The three-pass bottom-of-page ramps as tabulated leave a gap of one
  // row between two black sweeps (K 9..100 at pos reaches a row that
  // K 9..96 at pos+3 does not), so that row's three passes repeat a mask
  // of the cycle; at most this many such rows per page.
  size_t uneven_rows_allowed = 0;
};

const ModeCase kModes[] = {
    {"normal", BuildNormalMode, false, pass_masks::kTwoPassPair, pass_masks::kTwoPass2x24Pair,
     pass_masks::kNormalColourFull, pass_masks::kNormalColourFull},
    {"normal one-pass",
     BuildNormalMode,
     true,
     {},
     pass_masks::kTwoPass2x24Pair,
     pass_masks::kNormalColourFull,
     pass_masks::kNormalColourFull},
    {"three-pass", BuildThreePassMode, false, pass_masks::kThreePass, pass_masks::kQuarter, pass_masks::kHalf,
     pass_masks::kThreeQuarter, 1},
    {"fine", BuildFineMode, false, pass_masks::kThreePass, pass_masks::kEighth, pass_masks::kQuarterEightPass,
     pass_masks::kHalfEightPass},
    {"four-pass", BuildFourPassMode, false, pass_masks::kFourPass, pass_masks::kEighth, pass_masks::kQuarterEightPass,
     pass_masks::kHalfEightPass},
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " > ") + x;
  return s;
}

// Prints the page and checks what every page must show; `more` checks
// what the caller asks of this page.
void ExpectPrinted(const ModeCase& m, int32_t link, const SyntheticPage& page,
                   const std::function<void(const PagePrinter&)>& more = {}) {
  PagePrinter printer(m.builder, link, m.one_pass, page);
  printer.Print();
  SCOPED_TRACE(::testing::Message() << m.name << (link == kLinkWriteOnly ? ", write-only" : ", with replies")
                                    << "; states: " << Join(printer.trace()));
  EXPECT_TRUE(printer.ended());
  printer.ExpectEveryRowFinishedOnce();
  const std::vector<int32_t> uneven = printer.ExpectBlackPrintedAsInput(m.black);
  EXPECT_LE(uneven.size(), m.uneven_rows_allowed)
      << "black rows whose passes repeat a mask: " << ::testing::PrintToString(uneven);
  printer.ExpectColourDropsMatchMasks(m.first, m.second, m.both);
  // Nozzles stay within the pens; on a write-only link the full-height
  // sweeps keep to 9..292 (the multi-pass tables name black nozzle 8 on
  // every link).
  const int first = link == kLinkWriteOnly ? 8 : 1;
  const int last = link == kLinkWriteOnly ? 292 : 300;
  for (const SweepSeen& s : printer.sweeps()) {
    for (const SweepPen& pen : s.pens) {
      if (pen.rows.RowCount() == 0) continue;
      const bool full_height = s.speed == 15;
      EXPECT_GE(pen.first_nozzle, pen.pen != 0  ? 1
                                  : full_height ? printer.parameters().first
                                                : first)
          << "at " << s.position;
      EXPECT_LE(pen.last_nozzle, pen.pen == 0 ? last : 64) << "at " << s.position;
    }
  }
  if (more) more(printer);
}

// The synthetic pages: 1500 colour rows (3000 grid rows, five inches).
constexpr int32_t kRows = 1500;

struct PageCase {
  const char* name;
  SyntheticPage page;
};

std::vector<PageCase> Pages() {
  std::vector<PageCase> pages;
  auto add = [&](const char* name, auto&& fill) {
    PageCase c{name, SyntheticPage(kRows)};
    fill(c.page);
    pages.push_back(std::move(c));
  };
  add("black only, with blank bands", [](SyntheticPage& p) {
    p.Black(40, 700);
    p.Black(1000, 1003);
    p.Black(1400, 2600);
  });
  add("colour at the top", [](SyntheticPage& p) {
    p.Colour(0, 120);
    p.Black(0, 3000);
  });
  add("colour in the middle", [](SyntheticPage& p) {
    p.Black(0, 3000);
    p.Colour(600, 800);
  });
  add("colour at the bottom", [](SyntheticPage& p) {
    p.Black(100, 2900);
    p.Colour(1350, 1500);
  });
  add("colour only, in bands", [](SyntheticPage& p) {
    p.Colour(200, 260);
    p.Colour(400, 401);
    p.Colour(900, 1100);
  });
  add("colour and black in separate bands", [](SyntheticPage& p) {
    p.Black(0, 500);
    p.Colour(400, 500);
    p.Black(1300, 1700);
    p.Colour(1100, 1150);
    p.Black(2400, 2410);
  });
  add("blank", [](SyntheticPage&) {});
  return pages;
}

class EveryMode : public ::testing::TestWithParam<std::tuple<int, int32_t>> {
 protected:
  const ModeCase& mode() const { return kModes[std::get<0>(GetParam())]; }
  int32_t link() const { return std::get<1>(GetParam()); }
};

TEST_P(EveryMode, PrintsEveryPageAsItsInput) {
  for (const PageCase& page : Pages()) {
    SCOPED_TRACE(page.name);
    ExpectPrinted(mode(), link(), page.page);
  }
}

// The colour band ends at every row of a stretch longer than two combined
// sweeps, so that it ends in each printing state and at each point of it.
TEST_P(EveryMode, ColourEndingAnywherePrintsAsInput) {
  std::set<std::string> left_from;
  for (int32_t end = 420; end < 420 + 70; end += 5) {
    SCOPED_TRACE(::testing::Message() << "colour rows 300.." << end);
    SyntheticPage page(800);
    page.Black(0, 1600);
    page.Colour(300, end);
    ExpectPrinted(mode(), link(), page, [&](const PagePrinter& printer) {
      const auto& t = printer.trace();
      for (size_t i = 0; i + 1 < t.size(); ++i) {
        auto combined = [](const std::string& s) { return s == "KCMY printing" || s == "KCMY Odd printing"; };
        if (combined(t[i]) && !combined(t[i + 1])) {
          left_from.insert(t[i]);
        }
      }
    });
  }
  // The multi-pass machines leave combined printing from both of its states.
  if (mode().builder != BuildNormalMode) {
    EXPECT_EQ(left_from, (std::set<std::string>{"KCMY Odd printing", "KCMY printing"}));
  } else {
    EXPECT_EQ(left_from, (std::set<std::string>{"KCMY printing"}));
  }
}

// Colour runs to the page end, which falls at every point of a stretch
// longer than two combined sweeps: the page ends in each printing state.
TEST_P(EveryMode, ColourToThePageEndPrintsAsInput) {
  std::set<std::string> left_from;
  for (int32_t rows = 560; rows < 560 + 70; rows += 5) {
    SCOPED_TRACE(::testing::Message() << rows << " rows");
    SyntheticPage page(rows);
    page.Black(0, 2 * rows);
    page.Colour(300, rows);
    ExpectPrinted(mode(), link(), page, [&](const PagePrinter& printer) {
      const auto& t = printer.trace();
      for (size_t i = 0; i + 1 < t.size(); ++i) {
        // Through "Bottom of page" to "Smart Pass", which may end the
        // machine in the same poll.
        if ((t[i] == "KCMY printing" || t[i] == "KCMY Odd printing") &&
            (t[i + 1] == "Smart Pass" || t[i + 1].empty())) {
          left_from.insert(t[i]);
        }
      }
    });
  }
  if (mode().builder != BuildNormalMode) {
    EXPECT_EQ(left_from, (std::set<std::string>{"KCMY Odd printing", "KCMY printing"}));
  } else {
    EXPECT_EQ(left_from, (std::set<std::string>{"KCMY printing"}));
  }
}

bool IsColour(const SweepSeen& s) { return !s.pens.empty() && s.pens[0].pen != 0; }

TEST_P(EveryMode, ABlackPageNeverLeavesBlackPrinting) {
  SyntheticPage page(kRows);
  page.Black(0, 1200);
  page.Black(1800, 3000);
  ExpectPrinted(mode(), link(), page, [&](const PagePrinter& printer) {
    const std::set<std::string> black_states{printer.trace().front(), "Smart Pass", "Enter shingled region",
                                             "K-only printing", ""};
    for (const std::string& s : printer.trace()) EXPECT_TRUE(black_states.count(s)) << s;
    for (const SweepSeen& s : printer.sweeps()) EXPECT_FALSE(IsColour(s));
    EXPECT_EQ(printer.trace().back(), "");
  });
}

TEST_P(EveryMode, ColourAtTheTopPrintsBeforeAnyBlack) {
  SyntheticPage page(600);
  page.Colour(0, 80);
  page.Black(0, 1200);
  ExpectPrinted(mode(), link(), page, [&](const PagePrinter& printer) {
    const auto& t = printer.trace();
    // The first polls wait in the first state for M / 10 colour rows.
    ASSERT_GE(t.size(), 3u);
    EXPECT_TRUE(t[0].starts_with("Top")) << t[0];
    EXPECT_TRUE(t[1].starts_with("CMY at TOF")) << t[1];
    const auto first_ink = std::find_if(printer.sweeps().begin(), printer.sweeps().end(),
                                        [](const SweepSeen& s) { return !s.pens.empty(); });
    ASSERT_NE(first_ink, printer.sweeps().end());
    EXPECT_TRUE(IsColour(*first_ink));
  });
}

// Combined sweeps advance the sweep mark by D (normal modes), or by D + 1
// and D - 1 in turn (multi-pass modes).
TEST_P(EveryMode, CombinedSweepsAdvanceTheMarkAsTheModeAsks) {
  SyntheticPage page(kRows);
  page.Black(0, 3000);
  page.Colour(400, 1000);
  ExpectPrinted(mode(), link(), page, [&](const PagePrinter& printer) {
    const int32_t d = printer.parameters().d;
    const bool normal = mode().builder == BuildNormalMode;
    auto combined = [](const std::string& s) { return s == "KCMY printing" || s == "KCMY Odd printing"; };
    std::vector<int32_t> steps;
    const SweepSeen* previous = nullptr;
    for (const SweepSeen& s : printer.sweeps()) {
      if (!IsColour(s)) continue;
      // A combined sweep planned in one printing state follows one planned
      // in the other (the normal modes have only one).
      if (previous != nullptr && combined(s.state) && combined(previous->state) &&
          (normal || s.state != previous->state)) {
        const int32_t advance = s.position - previous->position;
        const int32_t expected = normal ? d : s.state == "KCMY printing" ? d + 1 : d - 1;
        EXPECT_EQ(advance, expected) << s.state << " at " << s.position;
        steps.push_back(advance);
      }
      previous = &s;
    }
    // 600 colour rows: a long run of combined sweeps.
    EXPECT_GE(steps.size(), normal ? 8u : 20u);
    if (!normal) {
      for (size_t i = 1; i < steps.size(); ++i) EXPECT_NE(steps[i], steps[i - 1]) << "step " << i;
    }
  });
}

std::string ModeName(const ::testing::TestParamInfo<std::tuple<int, int32_t>>& info) {
  std::string name = kModes[std::get<0>(info.param)].name;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name + (std::get<1>(info.param) == kLinkWriteOnly ? "_write_only" : "_with_replies");
}

INSTANTIATE_TEST_SUITE_P(Machines, EveryMode,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kModes))),
                                            ::testing::Values(kLinkWithReplies, kLinkWriteOnly)),
                         ModeName);

}  // namespace

namespace {

// Each machine's states as the tables give them: every transition's label
// and target, in scan order, for every state reachable from the first.
using StateTable = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

StateTable Walk(const SweepMode& mode) {
  StateTable table;
  std::vector<const MachineState*> todo{mode.entry(0).machine};
  while (!todo.empty()) {
    const MachineState* s = todo.back();
    todo.pop_back();
    if (s == nullptr || table.count(s->name()) != 0) continue;
    auto& rows = table[s->name()];
    for (uint8_t i = 0; i < s->transition_count(); ++i) {
      rows.emplace_back(s->label(i), s->target(i) != nullptr ? s->target(i)->name() : "");
      todo.push_back(s->target(i));
    }
  }
  return table;
}

std::unique_ptr<SweepMode> Build(ModeBuilder builder, bool one_pass, RasterStore& store, PenLayout& layout) {
  return builder({600, 600, one_pass, PaperFor(SyntheticPage(10)), kLinkWithReplies, &store, &layout});
}

const char* const kTop = "Top of Form";
const char* const kSmart = "Smart Pass";
const char* const kKOnly = "K-only printing";
const char* const kKcmy = "KCMY printing";
const char* const kOdd = "KCMY Odd printing";
const char* const kShingled = "Enter shingled region";

TEST(MachineTables, NormalMachines) {
  RasterStore store(nullptr);
  PenLayout layout;
  const StateTable shared{
      {kTop, {{"Color at top of form", "CMY at TOF"}, {"Go To", kSmart}}},
      {"CMY at TOF", {{"Gobble blanks", "CMY at TOF"}, {"TOF Pass 1", "TOF to KCMY Transition"}}},
      {"TOF to KCMY Transition", {{"KCMY Sweep", kKcmy}}},
      {kSmart, {{"End of page", ""}, {"Gobble blanks", kSmart}, {"Smart Pass", kSmart}, {"Position Paper", kShingled}}},
      {kShingled, {{"KCMY Sweep", kKcmy}, {"K-only sweep", kKOnly}}},
  };
  StateTable two_pass = shared;
  two_pass[kKOnly] = {{"Flush", kSmart},
                      {"Gobble color", kKOnly},
                      {"KCMY Sweep", "KCMY special start"},
                      {"KCMY Sweep", kKcmy},
                      {"K-only Bottom of page", kSmart},
                      {"Mark Smart Pass", kKOnly},
                      {"No Data Transition", kSmart},
                      {"K-only sweep", kKOnly}};
  two_pass[kKcmy] = {{"KCMY Sweep", kKcmy},
                     {"KCMY Bottom of page", kSmart},
                     {"Gobble blanks", kKcmy},
                     {"KCMY to K", "Begin KCMY to K transition"},
                     {"KCMY Sweep", kKcmy}};
  two_pass["KCMY special start"] = {{"KCMY Sweep", kKcmy}};
  two_pass["Begin KCMY to K transition"] = {{"Gobble color", "Begin KCMY to K transition"},
                                            {"Mark Smart Pass", "Begin KCMY to K transition"},
                                            {"Flush", kSmart},
                                            {"K-only sweep", "Continue KCMY to K transition"}};
  two_pass["Continue KCMY to K transition"] = {{"Gobble color", "Continue KCMY to K transition"},
                                               {"Mark Smart Pass", "Continue KCMY to K transition"},
                                               {"Flush", kSmart},
                                               {"K-only sweep", kKOnly}};
  EXPECT_EQ(Walk(*Build(BuildNormalMode, false, store, layout)), two_pass);

  StateTable one_pass = shared;
  one_pass[kKOnly] = {
      {"Gobble blanks", kKOnly},         {"Smart Pass", kSmart},         {"KCMY Sweep", kKcmy},   {"Flush", kSmart},
      {"K-only Bottom of page", kSmart}, {"No Data Transition", kSmart}, {"K-only sweep", kKOnly}};
  one_pass[kKcmy] = {{"KCMY to K", "KCMY to K transition"}, {"KCMY Bottom of page", kSmart}, {"KCMY Sweep", kKcmy}};
  one_pass["KCMY to K transition"] = {
      {"Gobble blanks", "KCMY to K transition"}, {"Smart Pass", kSmart}, {"K-only sweep", kKOnly}};
  EXPECT_EQ(Walk(*Build(BuildNormalMode, true, store, layout)), one_pass);
}

StateTable MultiPassShared(const char* top, const char* colour_top) {
  return {
      {top, {{"Color at top of form", colour_top}, {"Go To", kSmart}}},
      {colour_top, {{"Gobble blanks", colour_top}, {"TOF Printing", kOdd}}},
      {kSmart, {{"End of page", ""}, {"Gobble blanks", kSmart}, {"Smart Pass", kSmart}, {"Position Paper", kShingled}}},
      {kShingled, {{"KCMY Sweep", kKcmy}, {"K-only sweep", kKOnly}}},
      {kKOnly,
       {{"Flush", kSmart},
        {"Gobble color", kKOnly},
        {"K to KCMY Odd Transition", kOdd},
        {"K-only Bottom of page", kSmart},
        {"Mark Smart Pass", kKOnly},
        {"No Data Transition", kSmart},
        {"K-only sweep", kKOnly}}},
  };
}

TEST(MachineTables, ThreePassMachine) {
  RasterStore store(nullptr);
  PenLayout layout;
  const char* const begin = "Begin KCMY to K transition";
  const char* const begin_odd = "Begin Odd KCMY to K transition";
  StateTable t = MultiPassShared("Top Of Form Pass", "CMY at TOF Pass");
  t[kKcmy] = {{"Flush", kSmart},        {"KCMY Sweep", kOdd}, {"KCMY Bottom of page", kSmart},
              {"Gobble blanks", kKcmy}, {"KCMY to K", begin}, {"KCMY Sweep", kOdd}};
  t[kOdd] = {{"Flush", kSmart},       {"KCMY Sweep", kKcmy},        {"KCMY Bottom of page", kSmart},
             {"Gobble blanks", kOdd}, {"Odd KCMY to K", begin_odd}, {"KCMY Sweep", kKcmy}};
  t[begin] = {{"Gobble color", begin}, {"Mark Smart Pass", begin}, {"KCMY to K Transition", kKOnly}};
  t[begin_odd] = {{"Gobble color", begin_odd}, {"Mark Smart Pass", begin_odd}, {"KCMY Odd to K Transition", kKOnly}};
  EXPECT_EQ(Walk(*Build(BuildThreePassMode, false, store, layout)), t);
}

TEST(MachineTables, FineAndFourPassMachines) {
  RasterStore store(nullptr);
  PenLayout layout;
  StateTable t = MultiPassShared(kTop, "CMY at TOF");
  t[kKcmy] = {{"Flush", kSmart},
              {"KCMY Sweep", kOdd},
              {"Gobble blanks", kKcmy},
              {"KCMY to K", "KCMY to K"},
              {"KCMY Bottom of page", kSmart},
              {"KCMY Sweep", kOdd}};
  t[kOdd] = {{"Flush", kSmart},
             {"KCMY Sweep", kKcmy},
             {"Gobble blanks", kOdd},
             {"KCMY Odd to K", "KCMY Odd to K"},
             {"KCMY Odd Bottom of page", kSmart},
             {"KCMY Sweep", kKcmy}};
  t["KCMY to K"] = {{"Gobble color", "KCMY to K"}, {"Mark Smart Pass", "KCMY to K"}, {"KCMY to K Transition", kKOnly}};
  t["KCMY Odd to K"] = {
      {"Gobble color", "KCMY Odd to K"}, {"Mark Smart Pass", "KCMY Odd to K"}, {"KCMY Odd to K Transition", kKOnly}};
  EXPECT_EQ(Walk(*Build(BuildFineMode, false, store, layout)), t);
  EXPECT_EQ(Walk(*Build(BuildFourPassMode, false, store, layout)), t);
}

}  // namespace
