// Every print mode fires every dot of a solid page through exactly the
// passes its masks give. A page of solid black with two bands of solid
// colour (one at the top of the form, one entered from a black-only band)
// goes through the SCP device of each print mode; the simulated printer
// reads the stream and names each sweep's paper position and the drops it
// fired. The check holds them against the pass masks, pass tables, pass
// counts and head advances of each mode, typed below from the design of
// the print modes: nothing comes from the engine's own tables, so a
// mistyped mask, table or advance there fails here. It reads no picture:
// how big a drop is drawn does not change what it sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/device/scp_device.h"
#include "engine/device/sweep_mode.h"
#include "engine/device/tests/device_fixture.h"
#include "platform/png/png_reader.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"

namespace {

using engine_test::SlotOf;

// A set of pass masks: `rows` rows of `bytes` bytes each, row after row, a
// set bit letting its dot through; anchored to the page (mask row = the
// data row modulo rows, mask byte = the data byte modulo bytes).
struct MaskSet {
  int rows;
  int bytes;
  std::vector<std::vector<uint8_t>> masks;

  bool Bit(int pass, int32_t x, int32_t row) const {
    const std::vector<uint8_t>& m = masks[static_cast<size_t>(pass)];
    const uint8_t b = m[static_cast<size_t>((row % rows) * bytes + (x / 8) % bytes)];
    return ((b >> (7 - x % 8)) & 1) != 0;
  }
};

const MaskSet kFull{1, 1, {{0xff}, {0xff}}};
const MaskSet kTwoPassPair{4, 1, {{0xaa, 0xaa, 0x55, 0x55}, {0x55, 0x55, 0xaa, 0xaa}}};
const MaskSet kTwoPass2x24{2, 3, {{0xb6, 0xdb, 0x6d, 0x49, 0x24, 0x92}, {0x49, 0x24, 0x92, 0xb6, 0xdb, 0x6d}}};
const MaskSet kThreePass{6,
                         3,
                         {{0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x49, 0x24, 0x92, 0x49, 0x24, 0x92, 0x24, 0x92, 0x49,
                           0x24, 0x92, 0x49},
                          {0x49, 0x24, 0x92, 0x49, 0x24, 0x92, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49, 0x92, 0x49, 0x24,
                           0x92, 0x49, 0x24},
                          {0x24, 0x92, 0x49, 0x24, 0x92, 0x49, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x49, 0x24, 0x92,
                           0x49, 0x24, 0x92}}};
const MaskSet kFourPass{4,
                        1,
                        {{0xcc, 0xcc, 0x21, 0x21}, {0x84, 0x84, 0x33, 0x33}, {0x33, 0x33, 0xc0, 0x0c},
                         {0x03, 0x30, 0xcc, 0xcc}}};
const MaskSet k25{4,
                  1,
                  {{0x88, 0x88, 0x22, 0x22}, {0x11, 0x11, 0x44, 0x44}, {0x22, 0x22, 0x88, 0x88},
                   {0x44, 0x44, 0x11, 0x11}}};
const MaskSet k50{4,
                  1,
                  {{0x66, 0x66, 0x99, 0x99}, {0x66, 0x66, 0x99, 0x99}, {0x99, 0x99, 0x66, 0x66},
                   {0x99, 0x99, 0x66, 0x66}}};
const MaskSet k75{4,
                  1,
                  {{0xee, 0xee, 0xbb, 0xbb}, {0x77, 0x77, 0xdd, 0xdd}, {0xbb, 0xbb, 0xee, 0xee},
                   {0xdd, 0xdd, 0x77, 0x77}}};
const MaskSet k12_5{8,
                    1,
                    {{0x88, 0x00, 0x22, 0x00, 0x00, 0x88, 0x22, 0x00},
                     {0x44, 0x00, 0x11, 0x00, 0x00, 0x44, 0x11, 0x00},
                     {0x00, 0x11, 0x00, 0x44, 0x11, 0x00, 0x00, 0x44},
                     {0x00, 0x22, 0x00, 0x88, 0x22, 0x00, 0x00, 0x88},
                     {0x22, 0x00, 0x88, 0x00, 0x00, 0x22, 0x88, 0x00},
                     {0x11, 0x00, 0x44, 0x00, 0x00, 0x11, 0x44, 0x00},
                     {0x00, 0x44, 0x00, 0x11, 0x44, 0x00, 0x00, 0x11},
                     {0x00, 0x88, 0x00, 0x22, 0x88, 0x00, 0x00, 0x22}}};
const std::vector<uint8_t> k25a = {0x88, 0x11, 0x22, 0x44, 0x11, 0x88, 0x22, 0x44};
const std::vector<uint8_t> k25b = {0x44, 0x22, 0x11, 0x88, 0x22, 0x44, 0x11, 0x88};
const std::vector<uint8_t> k25c = {0x22, 0x44, 0x88, 0x11, 0x44, 0x22, 0x88, 0x11};
const std::vector<uint8_t> k25d = {0x11, 0x88, 0x44, 0x22, 0x88, 0x11, 0x44, 0x22};
const MaskSet k25Eight{8, 1, {k25a, k25b, k25a, k25b, k25c, k25d, k25c, k25d}};
const std::vector<uint8_t> k50even = {0xaa, 0x55, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55};
const std::vector<uint8_t> k50odd = {0x55, 0xaa, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa};
const MaskSet k50Eight{8, 1, {k50even, k50odd, k50even, k50odd, k50even, k50odd, k50even, k50odd}};

// A print mode as the page sees it. Black: its masks (none: one pass that
// fires every dot), passes, the nozzles of its black-only sweeps and their
// advance. Colour: two bits a pixel, or one (one unmasked pass); the masks
// of the first bit, the second and both; passes; the shift of each pass's
// ink edges, in grid dots; the advances of the combined sweeps, by turns
// (none: not fixed).
struct Mode {
  const char* name;
  const MaskSet* black;
  int black_passes;
  int32_t k_first, k_last, k_advance;
  bool two_bit;
  std::array<const MaskSet*, 3> colour;
  int colour_passes;
  std::vector<int32_t> pass_table;
  std::vector<int32_t> colour_advances;
};

// On the engine's write-only link the black nozzles run 9..292.
const Mode kQuick{"quick", nullptr, 1, 9, 264, 256, false, {}, 1, {0}, {}};
const Mode kNormal{"normal",  &kTwoPassPair, 2, 9, 264, 128, true, {&kTwoPass2x24, &kFull, &kFull},
                   2,         {0, 0},        {64}};
const Mode kNormalOnePass{"normal, one black pass", nullptr, 1, 9, 200, 192, true, {&kTwoPass2x24, &kFull, &kFull},
                          2,
                          {0, 0},
                          {64}};
const Mode kThreePassMode{"three-pass", &kThreePass, 3, 9, 200, 64, true, {&k25, &k50, &k75},
                          4,
                          {0, 1, 1, 0},
                          {33, 31}};
const Mode kFine{"fine", &kThreePass, 3, 25, 120, 32, true, {&k12_5, &k25Eight, &k50Eight},
                 8,      {0, 0, 1, 1, 0, 0, 1, 1}, {17, 15}};
const Mode kFourPassMode{"four-pass", &kFourPass, 4, 9, 136, 32, true, {&k12_5, &k25Eight, &k50Eight},
                         8,
                         {0, 0, 1, 1, 0, 0, 1, 1},
                         {17, 15}};

// Every cell of the table of media classes and qualities that prints, and
// the one-pass normal mode: what any model prints on any media.
struct Cell {
  int32_t media_class;
  int32_t quality;
  int32_t one_pass;
  const Mode* mode;
};
const Cell kCells[] = {
    {0, 0, 0, &kThreePassMode}, {0, 1, 0, &kNormal},        {0, 1, 1, &kNormalOnePass}, {0, 2, 0, &kQuick},
    {2, 0, 0, &kFine},          {2, 1, 0, &kThreePassMode}, {2, 2, 0, &kThreePassMode}, {3, 0, 0, &kFourPassMode},
    {3, 1, 0, &kFine},          {3, 2, 0, &kThreePassMode}, {4, 0, 0, &kFine},          {4, 1, 0, &kFine},
    {4, 2, 0, &kThreePassMode}, {5, 0, 0, &kFourPassMode},  {5, 1, 0, &kFine},          {5, 2, 0, &kThreePassMode},
    {6, 0, 0, &kFourPassMode},  {6, 1, 0, &kFine},          {6, 2, 0, &kThreePassMode}, {7, 0, 0, &kFourPassMode},
    {7, 1, 0, &kFine},          {7, 2, 0, &kThreePassMode},
};

// The page: 384 grid dots of solid black on every row; solid colour in two
// bands of 300-dpi rows, the first at the top of the form, the second
// after a black-only band; its 192 pixels at levels 1, 2 and 3 in three
// stripes of 64.
constexpr int32_t kDots = 384;
constexpr int32_t kPixels = kDots / 2;
constexpr int32_t kRows = 800;  // 300-dpi rows
constexpr int32_t kBands[2][2] = {{0, 160}, {560, 720}};
constexpr int32_t kLeftMargin = 300;  // units of 2400 dpi
constexpr int32_t kTopMargin = 600;

bool Coloured(int32_t row) {
  for (const auto& b : kBands)
    if (row >= b[0] && row < b[1]) return true;
  return false;
}
int Level(int32_t pixel) { return 1 + pixel / 64; }

// Whether the mode's pass `pass` fires the colour pixel.
bool ColourBit(const Mode& m, int pass, int32_t pixel, int32_t row) {
  if (!m.two_bit) return true;
  const int level = Level(pixel);
  bool bit = false;
  if (level & 1) bit = bit || m.colour[0]->Bit(pass, pixel, row);
  if (level & 2) bit = bit || m.colour[1]->Bit(pass, pixel, row);
  if (level == 3) bit = bit || m.colour[2]->Bit(pass, pixel, row);
  return bit;
}
bool BlackBit(const Mode& m, int pass, int32_t x, int32_t y) { return m.black == nullptr || m.black->Bit(pass, x, y); }

// What the printer fired, sweep by sweep, and what it should have.
class PassCheck {
 public:
  explicit PassCheck(const Mode& m) : m_(m) {
    for (auto& ink : colour_) ink.assign(static_cast<size_t>(kRows * kPixels), 0);
    black_.assign(static_cast<size_t>(2 * kRows * kDots), 0);
    colour_sweeps_.assign(kRows, 0);
    black_sweeps_.assign(2 * kRows, 0);
  }

  void Take(const printer::TakenSweep& s) {
    const int32_t pos = s.command.motion.paper_position;
    const bool colour = s.command.motion.pen_bits == 0xE;
    const printer::SweepColumn& col = s.command.columns.front();
    Sweep sweep{colour, pos, static_cast<int32_t>(col.first_nozzle),
                static_cast<int32_t>(col.first_nozzle + 2 * col.nozzles - 1), -1, INT32_MAX, INT32_MIN, {}};
    std::set<int32_t> rows;
    for (const printer::FiredDrop& d : s.drops) {
      if (colour) {
        // A colour drop's cell is two grid dots wide and high; the pass
        // lands it one row lower at an odd paper position, and its pass
        // table may shift it one dot right.
        const int32_t shift = d.x & 1, row = d.y >> 1, pixel = d.x >> 1;
        if (sweep.shift < 0) sweep.shift = shift;
        if (d.pen < 1 || d.dot != 2 || d.pitch != 2 || shift != sweep.shift || (d.y & 1) != (pos & 1) ||
            pixel < 0 || pixel >= kPixels || row < 0 || row >= kRows) {
          if (faults_++ < 5)
            ADD_FAILURE() << "colour drop at " << d.x << ", " << d.y << " (pen " << d.pen << ", cell " << d.dot << "x"
                          << d.pitch << ") of the sweep at paper position " << pos;
          continue;
        }
        ++colour_[static_cast<size_t>(d.pen - 1)][static_cast<size_t>(row * kPixels + pixel)];
        rows.insert(row);
      } else {
        if (d.pen != 0 || d.dot != 1 || d.x < 0 || d.x >= kDots || d.y < 0 || d.y >= 2 * kRows) {
          if (faults_++ < 5)
            ADD_FAILURE() << "black drop at " << d.x << ", " << d.y << " of the sweep at paper position " << pos;
          continue;
        }
        ++black_[static_cast<size_t>(d.y * kDots + d.x)];
        rows.insert(d.y);
      }
    }
    for (int32_t r : rows) ++(colour ? colour_sweeps_ : black_sweeps_)[static_cast<size_t>(r)];
    if (!rows.empty()) sweep.low = *rows.begin(), sweep.high = *rows.rbegin();
    sweep.passes = Passes(s, colour, rows);
    if (sweep.passes.empty() && faults_++ < 5)
      ADD_FAILURE() << (colour ? "colour" : "black") << " sweep at paper position " << pos
                    << " fires through no mask of the mode" << (colour ? " with its edges' shift" : "");
    sweeps_.push_back(std::move(sweep));
  }

  void Finish() {
    ExpectDots();
    ExpectPassesPerRow();
    ExpectAdvances();
  }

 private:
  struct Sweep {
    bool colour;
    int32_t pos;
    int32_t first_nozzle, last_nozzle;
    int32_t shift;
    int32_t low, high;       // the rows it fired on (colour: 300-dpi rows)
    std::vector<int> passes;  // the passes whose masks it fired through
  };

  // The passes of the mode whose masks give exactly the sweep's drops on
  // the rows it fired on (cyan stands for the three inks, which the page
  // inks alike), with the shift its pass table gives that pass.
  std::vector<int> Passes(const printer::TakenSweep& s, bool colour, const std::set<int32_t>& rows) const {
    std::vector<int> passes;
    if (rows.empty()) return passes;
    const int n = colour ? m_.colour_passes : m_.black_passes;
    std::vector<uint8_t> fired;
    const int32_t width = colour ? kPixels : kDots;
    const int32_t low = *rows.begin();
    fired.assign(static_cast<size_t>((*rows.rbegin() - low + 1) * width), 0);
    for (const printer::FiredDrop& d : s.drops) {
      if (colour ? d.pen != 1 : d.pen != 0) continue;
      const int32_t x = colour ? d.x >> 1 : d.x, y = colour ? d.y >> 1 : d.y;
      if (x >= 0 && x < width && y >= low && y <= *rows.rbegin()) fired[static_cast<size_t>((y - low) * width + x)] = 1;
    }
    const int32_t shift = colour ? s.drops.front().x & 1 : 0;
    for (int p = 0; p < n; ++p) {
      if (colour && m_.pass_table[static_cast<size_t>(p)] != shift) continue;
      bool all = true;
      for (int32_t y : rows) {
        if (colour && !Coloured(y)) {
          all = false;
          break;
        }
        for (int32_t x = 0; all && x < width; ++x)
          all = fired[static_cast<size_t>((y - low) * width + x)] == (colour ? ColourBit(m_, p, x, y) : BlackBit(m_, p, x, y));
        if (!all) break;
      }
      if (all) passes.push_back(p);
    }
    return passes;
  }

  // Each dot took one drop from each pass whose mask holds it.
  void ExpectDots() {
    for (size_t ink = 0; ink < 3; ++ink) {
      int wrong = 0;
      for (int32_t r = 0; r < kRows && wrong < 5; ++r) {
        for (int32_t c = 0; c < kPixels && wrong < 5; ++c) {
          int want = 0;
          if (Coloured(r))
            for (int p = 0; p < m_.colour_passes; ++p) want += ColourBit(m_, p, c, r) ? 1 : 0;
          const int got = colour_[ink][static_cast<size_t>(r * kPixels + c)];
          if (got != want && wrong++ < 5)
            ADD_FAILURE() << "ink " << ink + 1 << " pixel " << c << " (level " << Level(c) << ") of row " << r << ": "
                          << got << " drops, its masks give " << want;
        }
      }
    }
    int wrong = 0;
    for (int32_t y = 0; y < 2 * kRows && wrong < 5; ++y) {
      for (int32_t x = 0; x < kDots && wrong < 5; ++x) {
        int want = 0;
        for (int p = 0; p < m_.black_passes; ++p) want += BlackBit(m_, p, x, y) ? 1 : 0;
        const int got = black_[static_cast<size_t>(y * kDots + x)];
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << "black dot " << x << " of row " << y << ": " << got << " drops, its masks give " << want;
      }
    }
  }

  // Each row lies under the mode's pass count of sweeps of each pen.
  void ExpectPassesPerRow() {
    int wrong = 0;
    for (int32_t r = 0; r < kRows && wrong < 5; ++r) {
      const int want = Coloured(r) ? m_.colour_passes : 0;
      if (colour_sweeps_[static_cast<size_t>(r)] != want && wrong++ < 5)
        ADD_FAILURE() << "colour row " << r << " lies under " << static_cast<int>(colour_sweeps_[static_cast<size_t>(r)])
                      << " sweeps that fire, not " << want;
    }
    for (int32_t y = 0; y < 2 * kRows && wrong < 5; ++y)
      if (black_sweeps_[static_cast<size_t>(y)] != m_.black_passes && wrong++ < 5)
        ADD_FAILURE() << "black row " << y << " lies under " << static_cast<int>(black_sweeps_[static_cast<size_t>(y)])
                      << " sweeps that fire, not " << m_.black_passes;
  }

  // Black-only sweeps over their whole nozzle range advance the head by A;
  // combined sweeps over the whole colour pen by the mode's advances by
  // turns, each pass's edges shifted as its pass table says.
  void ExpectAdvances() {
    const Sweep* last_black = nullptr;
    const Sweep* last_colour = nullptr;
    int32_t last_advance = 0;
    size_t black_steps = 0, colour_steps = 0;
    for (const Sweep& s : sweeps_) {
      if (!s.colour) {
        const bool whole = s.first_nozzle == m_.k_first && s.last_nozzle == m_.k_last;
        const bool black_only = s.low >= 2 * kBands[0][1] && s.high < 2 * kBands[1][0];
        if (whole && black_only && last_black != nullptr) {
          ++black_steps;
          EXPECT_EQ(s.pos - last_black->pos, m_.k_advance) << "black-only sweep at paper position " << s.pos;
        }
        last_black = whole && black_only ? &s : nullptr;
        continue;
      }
      const bool whole = s.first_nozzle == 1 && s.last_nozzle == 64;
      if (whole && last_colour != nullptr && !m_.colour_advances.empty() && s.pos - last_colour->pos < 100) {
        const int32_t advance = s.pos - last_colour->pos;
        ++colour_steps;
        const auto& a = m_.colour_advances;
        EXPECT_TRUE(std::find(a.begin(), a.end(), advance) != a.end())
            << "combined sweep at paper position " << s.pos << " advances " << advance;
        if (a.size() == 2 && last_advance != 0) {
          EXPECT_NE(advance, last_advance) << "combined sweep at paper position " << s.pos << " advances as the one before";
        }
        last_advance = advance;
      } else {
        last_advance = 0;
      }
      last_colour = whole ? &s : nullptr;
    }
    EXPECT_GE(black_steps, 1u) << "the black-only band has too few whole sweeps to see the advance";
    if (!m_.colour_advances.empty()) {
      EXPECT_GE(colour_steps, 4u) << "too few whole combined sweeps to see the advance";
    }
  }

  const Mode& m_;
  std::array<std::vector<uint8_t>, 3> colour_;
  std::vector<uint8_t> black_;
  std::vector<uint8_t> colour_sweeps_, black_sweeps_;
  std::vector<Sweep> sweeps_;
  int faults_ = 0;
};

class PassCoverage : public engine_test::DeviceTest {
 protected:
  // The page through the device in the cell's mode; the printer's reading
  // checked sweep by sweep.
  void PrintAndCheck(const Cell& cell) {
    const Mode& m = *cell.mode;
    SCPPageFormat format;
    format.paper_height = 11 * 2400;
    format.left_margin = format.right_margin = kLeftMargin;
    format.paper_width = kDots * 4 + 2 * kLeftMargin;
    format.top_margin = kTopMargin;
    format.bottom_margin = 600;
    log_->stream.clear();
    ASSERT_EQ(device_->StartJob(), 0);
    device_->StartPage(format, cell.media_class, cell.quality, cell.one_pass, kPageOptionNormal);
    ASSERT_NE(device_->SetGraphicsMode({kRasterBlackAndColour, 600, 600, 1, 300, 300, uint8_t(m.two_bit ? 2 : 1)}), 0);
    const std::vector<uint8_t> black(kDots / 8, 0xff), none(kPixels / 8, 0);
    std::array<std::vector<uint8_t>, 2> bits;  // first and second bit of the colour rows
    for (int bit = 0; bit < 2; ++bit) {
      bits[static_cast<size_t>(bit)].assign(kPixels / 8, 0);
      for (int32_t c = 0; c < kPixels; ++c)
        if (((m.two_bit ? Level(c) : 1) >> bit) & 1) bits[static_cast<size_t>(bit)][static_cast<size_t>(c / 8)] |= uint8_t(0x80 >> (c % 8));
    }
    for (int32_t r = 0; r < kRows; ++r) {
      const bool colour = Coloured(r);
      std::vector<RowSlot> slots = {SlotOf(black), SlotOf(black)};
      for (int ink = 0; ink < 3; ++ink) {
        slots.push_back(SlotOf(colour ? bits[0] : none));
        if (m.two_bit) slots.push_back(SlotOf(colour ? bits[1] : none));
      }
      ASSERT_EQ(device_->SendRow(slots, cell.one_pass), 0) << "row " << r;
    }
    device_->EndPage();
    device_->EndJob();

    PassCheck check(m);
    printer::PrintSettings settings;
    settings.left_margin = kLeftMargin / 4;
    settings.top_margin = kTopMargin / 4;
    settings.on_sweep = [&](const printer::TakenSweep& s) { check.Take(s); };
    const std::vector<uint8_t>& stream = log_->stream;
    const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), settings);
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_TRUE(run.pages[0].ended);
    EXPECT_EQ(run.pages[0].dots_off_page, 0u);
    check.Finish();
    ExpectCovered(run.pages[0]);
  }

  // On paper the colour drops cover every dot of the solid bands: the page
  // drawn with black drops that leave the paper as it is, no dot inside a
  // band keeps the paper's red, green or blue.
  void ExpectCovered(const printer::PrintedPage& page) {
    printer::PageLook look;
    look.drops.inks[0] = {};
    for (printer::DropLook& d : look.drops.inks[0]) d = {0, 0};
    const auto png = root() / "printed.png";
    ASSERT_TRUE(printer::WritePagePng(page, png, look));
    pngio::PngReader picture;
    ASSERT_TRUE(picture.Open(png, pngio::PngReader::Format::kRgb));
    std::vector<uint8_t> row(picture.row_bytes());
    int uncovered = 0;
    for (int32_t y = 0; y < static_cast<int32_t>(picture.height()) && uncovered < 5; ++y) {
      ASSERT_TRUE(picture.ReadRow(row.data()));
      if (y < 1 || !Coloured((y - 1) / 2) || !Coloured((y + 1) / 2)) continue;  // the bands' edges
      for (int32_t x = 1; x < kDots - 1 && uncovered < 5; ++x)
        for (int ink = 0; ink < 3; ++ink)
          if (row[static_cast<size_t>(3 * x + ink)] == 255 && uncovered++ < 5)
            ADD_FAILURE() << "paper shows through ink " << ink + 1 << " at dot " << x << " of row " << y;
    }
  }
};

TEST_F(PassCoverage, EveryModeFiresEveryDotThroughItsMasks) {
  for (const Cell& cell : kCells) {
    SCOPED_TRACE(::testing::Message() << cell.mode->name << ": media class " << cell.media_class << ", quality "
                                      << cell.quality << (cell.one_pass ? ", one-pass flag" : ""));
    PrintAndCheck(cell);
  }
}

}  // namespace
