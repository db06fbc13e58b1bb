/*
 * Checks the print mode builders, the table that picks among them and the format selection of a
 * built mode. Each builder is called with the same letter page, a raster store and a pen layout,
 * and the parameters it produces are compared with rows of literal numbers. The table test covers
 * the grid of media class and quality, then looks modes up through it. The last test drives single
 * modes through successive SelectFormat calls, where each call replaces the selection the previous
 * one left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/device/mode_arena.h"
#include "engine/device/pen_layout.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"

namespace {

// Lengths are in units of 1/2400 inch, so the width of 8.5 inches is 20400. The two 600-unit side
// margins leave 19200, which is the 8 * 2400 printable width that the format test expects.
PageValues LetterPage() {
  PageValues page;
  // Two 16-bit values share one word, high half first. The unsigned literals matter: 2400 << 16
  // fits 32 unsigned bits but would overflow a signed int.
  page.resolution = (2400u << 16) | 2400u;
  page.paper_height = 11 * 2400;
  page.paper_width = 8 * 2400 + 1200;
  page.side_margins = (600u << 16) | 600u;
  page.vertical_margins = (1200u << 16) | 0u;
  return page;
}

// One row of expectations, filled by position, so reordering or inserting a field silently shifts
// the numbers of every row.
struct Expected {
  const char* name;
  ModeBuilder builder;
  bool one_pass;
  int32_t link;
  // In every row the range b to c spans p_k * n_k and the range e to f spans p_c * n_c. Fine, for
  // example, has 25 to 120, which is 96 = 3 * 32, and 73 to 120, which is 48 = 3 * 16. A changed
  // pass count therefore needs its range changed too.
  uint16_t first, last, a, b, c, d, e, f;
  uint8_t p_k;
  uint16_t n_k;
  uint8_t p_c;
  uint16_t n_c;
  uint8_t p_m;
  uint16_t n_m;
  // Holds the full depth; the test subtracts 20 before comparing, so 457 stands for a stored 437.
  uint16_t black_depth;
  int32_t black_speed, black_rule, colour_speed, colour_rule, full_speed;
  // Source counts equal the pass counts p_k and p_m of the same row.
  uint16_t black_sources, colour_sources;
};

// Both link kinds of every builder (the quick mode's first build).
const Expected kModes[] = {
    {"quick", BuildQuickMode, false, kLinkWithReplies, 1, 300, 300, 1, 300, 128, 1, 128, 1, 300, 1, 128, 1, 64, 161,
     25, 3, 25, 3, 20, 1, 1},
    {"quick write-only", BuildQuickMode, false, kLinkWriteOnly, 1, 300, 256, 9, 264, 128, 9, 136, 1, 256, 1, 128, 1,
     64, 161, 25, 3, 25, 3, 20, 1, 1},
    {"normal two-pass", BuildNormalMode, false, kLinkWithReplies, 1, 300, 128, 1, 256, 64, 1, 128, 2, 128, 2, 64, 2,
     32, 457, 20, 2, 20, 1, 15, 2, 2},
    {"normal two-pass write-only", BuildNormalMode, false, kLinkWriteOnly, 9, 292, 128, 9, 264, 64, 9, 136, 2, 128,
     2, 64, 2, 32, 457, 20, 2, 20, 1, 15, 2, 2},
    {"normal one-pass", BuildNormalMode, true, kLinkWithReplies, 1, 300, 192, 1, 192, 64, 1, 64, 1, 192, 1, 64, 2, 32,
     457, 20, 2, 20, 1, 15, 1, 2},
    {"normal one-pass write-only", BuildNormalMode, true, kLinkWriteOnly, 9, 292, 192, 9, 200, 64, 9, 72, 1, 192, 1,
     64, 2, 32, 457, 20, 2, 20, 1, 15, 1, 2},
    {"three-pass", BuildThreePassMode, false, kLinkWithReplies, 1, 300, 64, 9, 200, 32, 9, 104, 3, 64, 3, 32, 4, 16,
     457, 20, 2, 20, 1, 15, 3, 4},
    {"three-pass write-only", BuildThreePassMode, false, kLinkWriteOnly, 9, 292, 64, 9, 200, 32, 9, 104, 3, 64, 3, 32,
     4, 16, 457, 20, 2, 20, 1, 15, 3, 4},
    {"fine", BuildFineMode, false, kLinkWithReplies, 1, 300, 32, 25, 120, 16, 73, 120, 3, 32, 3, 16, 8, 8, 457, 20, 2,
     20, 1, 15, 3, 8},
    {"fine write-only", BuildFineMode, false, kLinkWriteOnly, 9, 292, 32, 25, 120, 16, 73, 120, 3, 32, 3, 16, 8, 8,
     457, 20, 2, 20, 1, 15, 3, 8},
    {"four-pass", BuildFourPassMode, false, kLinkWithReplies, 1, 300, 32, 9, 136, 16, 57, 120, 4, 32, 4, 16, 8, 8, 457,
     20, 2, 20, 1, 15, 4, 8},
    {"four-pass write-only", BuildFourPassMode, false, kLinkWriteOnly, 9, 292, 32, 9, 136, 16, 57, 120, 4, 32, 4, 16,
     8, 8, 457, 20, 2, 20, 1, 15, 4, 8},
};

// The store and layout outlive every mode built in the loop. A failed ASSERT leaves the whole
// test, so later rows go unchecked, while a failed EXPECT lets the loop go on.
TEST(PrintModes, EveryBuilderHasItsTabulatedParameters) {
  RasterStore store(nullptr);
  PenLayout layout;
  for (const Expected& x : kModes) {
    // Adds the row's name to any failure below, which would otherwise show only the field.
    SCOPED_TRACE(x.name);
    auto mode = x.builder({600, 600, x.one_pass, LetterPage(), x.link, &store, &layout});
    ASSERT_NE(mode, nullptr);
    ASSERT_FALSE(mode->parameters().empty());
    // Only the first parameter set is compared with the row; further sets count only in the pass
    // table total at the end.
    const MachineParameters& p = mode->parameters()[0];
    EXPECT_EQ(p.first, x.first);
    EXPECT_EQ(p.last, x.last);
    EXPECT_EQ(p.a, x.a);
    EXPECT_EQ(p.b, x.b);
    EXPECT_EQ(p.c, x.c);
    EXPECT_EQ(p.d, x.d);
    EXPECT_EQ(p.e, x.e);
    EXPECT_EQ(p.f, x.f);
    EXPECT_EQ(p.p_k, x.p_k);
    EXPECT_EQ(p.n_k, x.n_k);
    EXPECT_EQ(p.p_c, x.p_c);
    EXPECT_EQ(p.n_c, x.n_c);
    EXPECT_EQ(p.p_m, x.p_m);
    EXPECT_EQ(p.n_m, x.n_m);
    EXPECT_EQ(p.g, 1);
    EXPECT_EQ(p.h, 64);
    EXPECT_EQ(p.black_depth_less_20, x.black_depth - 20);
    EXPECT_EQ(p.pens[kPenKOnly].speed, x.black_speed);
    EXPECT_EQ(p.pens[kPenKOnly].direction_rule, x.black_rule);
    EXPECT_EQ(p.pens[kPenColour].speed, x.colour_speed);
    EXPECT_EQ(p.pens[kPenColour].direction_rule, x.colour_rule);
    EXPECT_EQ(p.pens[kPenFullBlack].speed, x.full_speed);
    EXPECT_EQ(p.pens[kPenFullBlack].direction_rule, 3);
    EXPECT_EQ(p.pens[kPenFullBlack].first_nozzle, x.first);
    EXPECT_EQ(p.pens[kPenFullBlack].last_nozzle, x.last);
    // The per-pass figures must agree in two places, the set's own n_ fields and its pen records.
    EXPECT_EQ(p.pens[kPenKOnly].per_pass, x.n_k);
    EXPECT_EQ(p.pens[kPenBlackOfColour].per_pass, x.n_c);
    EXPECT_EQ(p.pens[kPenColour].per_pass, x.n_m);
    ASSERT_NE(p.black_set, nullptr);
    EXPECT_EQ(p.black_set->Count(), x.black_sources);
    for (PlaneSourceSet* set : p.colour_sets) {
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->Count(), x.colour_sources);
    }
    ASSERT_NE(p.mark, nullptr);
    EXPECT_EQ(*p.mark, -10000);
    // Six pass tables belong to each parameter set, so a mode with two sets must own twelve.
    EXPECT_EQ(mode->arena()->PassTableCount(), 6 * static_cast<int>(mode->parameters().size()));
  }
}

TEST(PrintModes, TheTableChoosesByMediaAndQualityAndPrintsUnbuiltMediaAsPlainPaper) {
  PrintModeTable table(nullptr);
  const ModeBuilder T = BuildThreePassMode, N = BuildNormalMode, Q = BuildQuickMode, F = BuildFineMode,
                    P = BuildFourPassMode, X = NoPrintMode;
  // Media class by row, print quality 0, 1, 2 by column.
  const ModeBuilder cells[12][3] = {{T, N, Q}, {X, X, X}, {F, T, T}, {P, F, T}, {F, F, T}, {P, F, T},
                                    {P, F, T}, {P, F, T}, {X, X, X}, {X, X, X}, {X, X, X}, {X, X, X}};
  // Builders are compared as function pointers, so an unbuilt class must yield NoPrintMode itself,
  // not null.
  for (int media = 0; media < 12; ++media)
    for (int quality = 0; quality < 3; ++quality)
      EXPECT_EQ(table.Builder(media, quality), cells[media][quality]) << "class " << media << ", quality " << quality;
  // The first index past either end is out of range: classes run from 0 to 11 and qualities from 0
  // to 2.
  EXPECT_EQ(table.Builder(12, 1), NoPrintMode);
  EXPECT_EQ(table.Builder(0, 3), NoPrintMode);

  auto store = table.CreateRasterStore();
  PenLayout layout;
  // Class 8 (real media) has no builder of its own: it prints as class 0.
  auto mode = table.Lookup(8, 2, LetterPage(), false, 0, kLinkWithReplies, store.get(), &layout);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->entry_count(), 4);  // the quick mode's two builds
  // The fallback to class 0 covers media only; a quality outside the grid gives a null mode.
  EXPECT_EQ(table.Lookup(0, 3, LetterPage(), false, 0, kLinkWithReplies, store.get(), &layout), nullptr);
}

TEST(PrintModes, SelectFormatForBlackOnlyColourAndMixedPages) {
  RasterStore store(nullptr);
  PenLayout layout;
  auto mode = BuildNormalMode({600, 600, false, LetterPage(), kLinkWithReplies, &store, &layout});
  ASSERT_EQ(mode->entry_count(), 3);

  // A black-only page: its colour fields are zero.
  ASSERT_TRUE(mode->SelectFormat({kRasterBlackOnly, 600, 600, 1, 0, 0, 0}));
  // Compares addresses: the selection must be the mode's own entry, not an equal copy.
  EXPECT_EQ(mode->Selected(), &mode->entry(0));
  EXPECT_EQ(mode->RowRatio(), 1);
  // Index 0 appears as often as the row ratio: once here, twice in the colour lists below, where
  // the ratio is 2.
  EXPECT_EQ(std::vector<uint8_t>(mode->ListA().begin(), mode->ListA().end()), (std::vector<uint8_t>{0, 7}));
  EXPECT_EQ(std::vector<uint8_t>(mode->ListB().begin(), mode->ListB().end()),
            (std::vector<uint8_t>{1, 4, 2, 5, 3, 6, 7, 7}));
  ASSERT_NE(mode->Layout(), nullptr);
  EXPECT_EQ(mode->Layout()->record_count, 7);
  EXPECT_EQ(mode->Layout()->printable_width, 8 * 2400);
  EXPECT_EQ(mode->current(), mode->entry(0).machine);

  // 2-bit colour with black.
  ASSERT_TRUE(mode->SelectFormat({kRasterBlackAndColour, 600, 600, 1, 300, 300, 2}));
  EXPECT_EQ(mode->Selected(), &mode->entry(1));
  // 600-dpi black over 300-dpi colour gives two black rows for each colour row.
  EXPECT_EQ(mode->RowRatio(), 2);
  EXPECT_EQ(std::vector<uint8_t>(mode->ListA().begin(), mode->ListA().end()),
            (std::vector<uint8_t>{0, 0, 1, 4, 2, 5, 3, 6, 7}));

  // 1-bit colour: the rows go to the second-bit rings.
  ASSERT_TRUE(mode->SelectFormat({kRasterBlackAndColour, 600, 600, 1, 300, 300, 1}));
  EXPECT_EQ(mode->Selected(), &mode->entry(2));
  EXPECT_EQ(std::vector<uint8_t>(mode->ListB().begin(), mode->ListB().end()), (std::vector<uint8_t>{1, 2, 3, 7}));

  // Nothing matches: no entry, no machine, no sweeps.
  EXPECT_FALSE(mode->SelectFormat({kRasterBlackAndColour, 600, 600, 1, 300, 300, 4}));
  // The previous call had selected entry 2, so these checks also prove that a failed match clears
  // the old selection.
  EXPECT_EQ(mode->Selected(), nullptr);
  EXPECT_EQ(mode->Layout(), nullptr);
  EXPECT_EQ(mode->NextSweep(store, layout), nullptr);

  // The quick mode: 300- and 600-dpi black rows.
  auto quick = BuildQuickMode({600, 600, false, LetterPage(), kLinkWithReplies, &store, &layout});
  ASSERT_TRUE(quick->SelectFormat({kRasterBlackOnly, 300, 300, 1, 0, 0, 0}));
  // The ratio is 2 although the page has no colour rows, so it can't be computed from the black
  // and colour resolutions of the format alone.
  EXPECT_EQ(quick->RowRatio(), 2);
  EXPECT_NE(quick->current(), nullptr);
  ASSERT_TRUE(quick->SelectFormat({kRasterBlackAndColour, 600, 600, 1, 300, 300, 1}));
  // The last of the quick mode's four entries.
  EXPECT_EQ(quick->Selected(), &quick->entry(3));
  EXPECT_EQ(std::vector<uint8_t>(quick->ListA().begin(), quick->ListA().end()),
            (std::vector<uint8_t>{0, 0, 1, 2, 3, 7}));
}

}  // namespace
