/*
 * Checks that pass masks together print every dot, that plane sources deliver the right bytes
 * through them, and that source sets step in order. Rows go into a RasterStore, a source acts as a
 * template whose Bind ties it to a window of grid rows, and Produce on the bound source writes one
 * byte column, one byte a row. The fixture supplies the store and fills it; the set tests need no
 * rows, since they look at sources without reading them.
 */
#include "engine/device/plane_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/device/pass_mask.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/raster_store.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace pm = pass_masks;

struct MaskSet {
  const char* name;
  std::span<const PassMask> masks;
  // Percent of the dots in each single mask, rounded up: a third gives 34, an eighth 13.
  uint8_t coverage;
  // True when no dot belongs to two masks of the set. Four-pass cannot be: 4 x 38 % is more than
  // the whole.
  bool disjoint;
};

const MaskSet kSets[] = {
    {"full", pm::kFull, 100, true},
    {"two-pass pair", pm::kTwoPassPair, 50, true},
    {"two-pass 2x24 pair", pm::kTwoPass2x24Pair, 50, true},
    {"three-pass", pm::kThreePass, 34, true},
    {"four-pass", pm::kFourPass, 38, false},
    {"25 %", pm::kQuarter, 25, true},
    {"50 %", pm::kHalf, 50, false},
    {"75 %", pm::kThreeQuarter, 75, false},
    {"12.5 %", pm::kEighth, 13, true},
    {"25 % eight-pass", pm::kQuarterEightPass, 25, false},
    {"50 % eight-pass", pm::kHalfEightPass, 50, false},
    {"normal colour full", pm::kNormalColourFull, 100, false},
};

TEST(PassMasks, CoverageAndTheWholeOfEachSet) {
  for (const MaskSet& set : kSets) {
    SCOPED_TRACE(set.name);
    const PassMask& first = set.masks[0];
    const size_t size = size_t{first.rows} * first.bytes_per_row;
    Bytes all(size, 0);
    bool overlap = false;
    for (const PassMask& mask : set.masks) {
      EXPECT_EQ(MaskCoverage(mask), set.coverage);
      // The loop below reads this many bytes from each mask, so a mask of another size has to stop
      // the test here.
      ASSERT_EQ(size_t{mask.rows} * mask.bytes_per_row, size);
      for (size_t i = 0; i < size; ++i) {
        // Tested before the mask is merged into the union; afterwards each of its own bits would
        // count as an overlap.
        overlap |= (all[i] & mask.bits[i]) != 0;
        all[i] |= mask.bits[i];
      }
    }
    EXPECT_EQ(all, Bytes(size, 0xFF)) << "the passes together print every dot";
    EXPECT_EQ(!overlap, set.disjoint);
  }
  EXPECT_EQ(MaskCoverage({0, 0, nullptr}), 0);
  EXPECT_EQ(Bytes(pass_tables::kThreePass, pass_tables::kThreePass + 4), (Bytes{0, 1, 1, 0}));
}

// Black at 600 dpi; colour plane 1 and its second bit, plane 4, at 300 dpi
// (two grid rows and two grid dots a data dot).
class PlaneSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const PlaneRecord records[] = {
        {0, 32, 600, 600, 600, 600, 1}, {1, 32, 300, 300, 300, 300, 1}, {4, 32, 300, 300, 300, 300, 1}};
    // Nonzero means success here, whereas AddRow answers 0 for success.
    ASSERT_NE(store_.AllocateRings({3, records, 32 * 8, 2400, 600, 600}), 0);
  }
  // Points the store's row format at one plane, then appends rows of eight equal bytes. Later
  // calls continue where the plane stopped: after two calls of 4 rows, the second call's are data
  // rows 4..7.
  void AddRows(uint8_t plane, int count, uint8_t value) {
    const Bytes row(8, value);
    const uint8_t list_a[] = {plane, 7}, list_b[] = {7};
    store_.Configure(list_a, list_b, 1);
    const RowSlot slot{row.data(), 8, 0, 8};
    for (int i = 0; i < count; ++i) ASSERT_EQ(store_.AddRow(std::span(&slot, 1)), 0);
  }
  static Bytes Produce(PlaneSourceBase& source, int32_t position, size_t rows) {
    // The 0xEE filler shows up in the result if a row is left unwritten.
    Bytes out(rows, 0xEE);
    EXPECT_EQ(source.Produce(position, out), rows);
    return out;
  }

  RasterStore store_{nullptr};
  const MaskGeometry black_{600, 600, 600, 600};
  // At half the grid's resolution a colour byte spans 16 grid dots, so byte 3 is at position 16 *
  // 3.
  const MaskGeometry colour_{600, 600, 300, 300};
};

TEST_F(PlaneSourceTest, MaskedBlackIsAnchoredToThePage) {
  AddRows(0, 13, 0xFF);
  const MaskedPlaneSource source(&store_, 0, &pm::kThreePass[0], black_);
  EXPECT_EQ(source.Coverage(), 34);
  // Rows 7..12 start at mask row 1 (7 mod 6); position 32 is byte 4, mask
  // byte 1.
  auto bound = source.Bind({0, 7, 12, 1});
  EXPECT_EQ(Produce(*bound, 32, 6), (Bytes{0x49, 0x24, 0x24, 0x92, 0x92, 0x49}));
  // Position 48 is byte 6, which wraps to mask byte 0 in a mask three bytes wide.
  EXPECT_EQ(Produce(*bound, 8 * 6, 6), (Bytes{0x92, 0x49, 0x49, 0x24, 0x24, 0x92}));
  // Every other row: mask rows 1, 3, 5.
  EXPECT_EQ(Produce(*source.Bind({0, 7, 11, 2}), 32, 3), (Bytes{0x49, 0x24, 0x92}));
}

TEST_F(PlaneSourceTest, MaskedBytesAreTheDataAndTheMask) {
  AddRows(0, 4, 0x5A);
  // The source is a temporary that is gone before Produce runs, so the bound source must not
  // depend on it.
  auto bound = MaskedPlaneSource(&store_, 0, &pm::kFourPass[2], black_).Bind({0, 0, 3, 1});
  EXPECT_EQ(Produce(*bound, 0, 4), (Bytes{0x5A & 0x33, 0x5A & 0x33, 0x5A & 0xc0, 0x5A & 0x0c}));
}

TEST_F(PlaneSourceTest, MaskedColourCountsMaskRowsInItsOwnRows) {
  AddRows(1, 11, 0xFF);  // grid rows 0..21
  // Counting in grid rows would take mask rows 2, 0, 2, 0 and give 22 88 22 88 instead.
  const MaskedPlaneSource source(&store_, 1, &pm::kQuarter[0], colour_);
  // Grid rows 14..20 are colour rows 7..10: mask rows 3, 0, 1, 2.
  EXPECT_EQ(Produce(*source.Bind({1, 14, 20, 2}), 16 * 3, 4), (Bytes{0x22, 0x88, 0x88, 0x22}));
  std::array<uint8_t, 2> planes{};
  EXPECT_EQ(source.GetPlanes(planes), 1u);
  EXPECT_EQ(planes[0], 1);
}

TEST_F(PlaneSourceTest, PairedSourcePrintsEachLevelThroughItsMasks) {
  const PairedPlaneSource source(&store_, 1, 4, &pm::kEighth[0], &pm::kEighth[1], &pm::kEighth[2], colour_);
  EXPECT_EQ(source.Coverage(), 13);
  std::array<uint8_t, 2> planes{};
  EXPECT_EQ(source.GetPlanes(planes), 2u);
  EXPECT_EQ(planes[1], 4);

  // Both bits everywhere (level 3): the union of the three masks.
  AddRows(1, 4, 0xFF);
  AddRows(4, 4, 0xFF);
  EXPECT_EQ(Produce(*source.Bind({1, 0, 6, 2}), 0, 4), (Bytes{0x88 | 0x44, 0x11, 0x22 | 0x11, 0x44}));

  // First bit F0, second bit 3C: levels 1 (C0), 2 (0C) and 3 (30); grid
  // rows 8..14 are colour rows 4..7, mask rows 4..7.
  AddRows(1, 4, 0xF0);
  AddRows(4, 4, 0x3C);
  // Each row is first bit & first mask, or second bit & second mask, or both bits (F0 & 3C = 30) &
  // third mask. The four rows come to 10, 84, 30 and 00.
  const Bytes expected = {(0xF0 & 0x00) | (0x3C & 0x00) | (0x30 & 0x11), (0xF0 & 0x88) | (0x3C & 0x44) | (0x30 & 0x00),
                          (0xF0 & 0x22) | (0x3C & 0x11) | (0x30 & 0x00), (0xF0 & 0x00) | (0x3C & 0x00) | (0x30 & 0x44)};
  EXPECT_EQ(Produce(*source.Bind({1, 8, 14, 2}), 0, 4), expected);
}

TEST_F(PlaneSourceTest, WindowsWithoutRowsOrReaders) {
  AddRows(0, 4, 0xFF);
  AddRows(1, 4, 0xFF);
  const PlaneSource unmasked(&store_, 0, 1);
  Bytes out(4, 0xEE);
  EXPECT_EQ(unmasked.Coverage(), 100);
  EXPECT_EQ(const_cast<PlaneSource&>(unmasked).Produce(0, out), 0u) << "a template is never read";
  // Each window ends before it starts, so it has no rows: Produce must answer 0 and leave the
  // output alone. The list holds raw pointers because unique_ptr cannot be moved out of an
  // initializer_list; the loop body deletes them.
  for (PlaneSourceBase* source : std::initializer_list<PlaneSourceBase*>{
           unmasked.Bind({0, 3, 2, 1}).release(),
           MaskedPlaneSource(&store_, 0, &pm::kFull[0], black_).Bind({0, 3, 2, 1}).release(),
           PairedPlaneSource(&store_, 1, 4, &pm::kFull[0], &pm::kFull[0], &pm::kFull[0], colour_)
               .Bind({1, 6, 2, 2})
               .release()}) {
    EXPECT_EQ(source->Produce(0, out), 0u);
    EXPECT_EQ(out, Bytes(4, 0xEE));
    delete source;
  }
  // A dot width that is not the ring's gives no reader: the rows read as
  // blank.
  auto wrong = PlaneSource(&store_, 0, 2).Bind({0, 0, 3, 1});
  EXPECT_FALSE(static_cast<PlaneSource&>(*wrong).has_reader());
  // Unlike an empty window, this one still answers its four rows and overwrites the filler with
  // zeros.
  EXPECT_EQ(Produce(*wrong, 0, 4), Bytes(4, 0));
  // An output shorter than the window takes what fits.
  auto bound = unmasked.Bind({0, 0, 3, 1});
  EXPECT_EQ(bound->Produce(0, std::span(out).first(2)), 2u);
  EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xEE, 0xEE}));
}

TEST(PlaneSourceSet, SetsStepThroughTheirSources) {
  RasterStore store(nullptr);
  const MaskGeometry geometry{600, 600, 600, 600};
  auto masked = MakeMaskedSet(pm::kThreePass, 0, &store, geometry);
  ASSERT_EQ(masked->Count(), 3);
  std::vector<PlaneSourceBase*> seen;
  // Four steps over three sources, so the last one shows the wrap to the first.
  for (int i = 0; i < 4; ++i) {
    seen.push_back(masked->Current());
    masked->Advance();
  }
  EXPECT_EQ(seen[0], masked->At(0));
  EXPECT_EQ(seen[2], masked->At(2));
  EXPECT_EQ(seen[3], seen[0]);

  auto paired = MakePairedSet(pm::kTwoPass2x24Pair, pm::kNormalColourFull, pm::kNormalColourFull, 2, 5, &store,
                              {600, 600, 300, 300});
  EXPECT_EQ(paired->Count(), 2);
  // The first-bit masks cover 50 % and the other two sets 100 %; the pair reports 100.
  EXPECT_EQ(paired->Current()->Coverage(), 100);
  auto eight = MakeMaskedSet(pm::kEighth, 3, &store, geometry);
  EXPECT_EQ(eight->Count(), 8);
  EXPECT_FALSE(eight->Add(std::make_unique<PlaneSource>(&store, 3, 1))) << "a set holds eight";
  EXPECT_EQ(MakeUnmaskedSet(0, 1, &store)->Count(), 1);

  auto empty = MakeMaskedSet({}, 0, &store, geometry);
  EXPECT_EQ(empty->Count(), 0);
  EXPECT_EQ(empty->Current(), nullptr);
  // With no sources there is nothing to wrap around, so the index has to stay at 0 without
  // dividing by the count.
  empty->Advance();
  EXPECT_EQ(empty->Index(), 0);
}

}  // namespace
