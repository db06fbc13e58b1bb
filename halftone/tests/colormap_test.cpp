// Colour maps built from the print-mode records: the slider and grey
// variants, the interpolation and the ink correction.
#include <gtest/gtest.h>

#include "halftone/ht_colormap.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;
using ht_test::BuiltTable;
using ht_test::Config;
using ht_test::FourDyes;
using ht_test::OneDye;

// Ink 0 sits in the lowest byte, so ink 2 of 0x00332211 is 0x33 after a shift by 16 and the
// narrowing cast. The index must stay below 4, because a shift by 32 is undefined for a 32-bit
// value.
uint8_t InkOf(uint32_t inks, size_t which) { return static_cast<uint8_t>(inks >> (8 * which)); }

// The offset table as the library reads it.
std::vector<uint16_t> Offsets() {
  auto raw = BuiltTable(kResInterpOffsets);
  std::vector<uint16_t> o(raw.size() / 2);
  // The low byte comes first whatever the host's byte order: the bytes 0x34, 0x12 become 0x1234.
  // The cast is needed because the OR is done in int.
  for (size_t n = 0; n < o.size(); ++n) o[n] = static_cast<uint16_t>(raw[2 * n] | raw[2 * n + 1] << 8);
  return o;
}

class ColourMap : public ht_test::WorldTest {
 protected:
  // Applies the configuration and answers the working map's bytes.
  std::vector<uint8_t> MapOf(Config f) {
    // A method that returns a value cannot use ASSERT_EQ, so after a refusal the test carries on.
    // Callers that index the result therefore check its size against kMapSize first.
    EXPECT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
    return Block(handles().colorMap, kMapSize);
  }
};

TEST_F(ColourMap, MiddleSliderKeepsTheTablesMap) {
  // The first element spells out std::tuple so that the list's type can be deduced; the braced
  // ones are converted to it. The last field is both the expected colorMapId and the resource to
  // compare with.
  for (auto [quality, media, map] : {std::tuple{kHTNormal, kHTMediaPlain, 352u},
                                     {kHTBest, kHTMediaGlossy, 358u},
                                     {kHTNormal, kHTMediaWendle, 356u}}) {
    Config f = FourDyes(600, 600, 600, 600);
    f->printQuality = quality;
    f->mediaType = media;
    EXPECT_EQ(MapOf(f), BuiltTable(map)) << map;
    EXPECT_EQ(world_->colorMapId, map);
  }
}

TEST_F(ColourMap, InterpolationOfWhiteAndBlack) {
  auto map = BuiltTable(352);
  auto offsets = Offsets();
  EXPECT_EQ(Interpolate(map.data(), offsets.data(), 255, 255, 255), 0u);
  const uint32_t black = Interpolate(map.data(), offsets.data(), 0, 0, 0);
  // Black input does not land exactly on the first node: the result takes 7/8 of node (0,0,0) and
  // 1/8 of (1,1,1), truncated. Nodes of 255 and 240 would give (1785 + 240) / 8 = 253.
  for (size_t ink = 0; ink < 4; ++ink)
    EXPECT_EQ(InkOf(black, ink), (7 * map[MapOffset(0, 0, 0) + ink] + map[MapOffset(1, 1, 1) + ink]) / 8);
  // On a lattice line the interpolation lies between its two nodes.
  const uint32_t mid = Interpolate(map.data(), offsets.data(), 255, 255, 135);
  const uint8_t lo = map[MapOffset(15, 15, 8) + kInkYellow], hi = map[MapOffset(15, 15, 9) + kInkYellow];
  // The bounds use max and min because the test does not presume which of the two nodes holds more
  // yellow.
  EXPECT_LE(InkOf(mid, kInkYellow), std::max(lo, hi));
  EXPECT_GE(InkOf(mid, kInkYellow), std::min(lo, hi));
}

TEST_F(ColourMap, CorrectionScalesEachInkGroup) {
  auto rec = BuiltTable(452);
  uint8_t darkest[8][4], lightest[8][4];
  // 32 is the full size of an 8 by 4 byte matrix. The record holds one such matrix per slider
  // setting used here, found through SliderMatrixOffset.
  std::memcpy(darkest, rec.data() + SliderMatrixOffset(kHTDarkest), 32);
  std::memcpy(lightest, rec.data() + SliderMatrixOffset(kHTLightest), 32);
  // The darkest setting scales this ink by 5/4, as 100 to 125 on the next line shows. 255 would
  // become 318, which no longer fits a byte, so it must stop at 255 rather than wrap to 62.
  EXPECT_EQ(CorrectInks(darkest, PackInks(0, 255, 0, 0)), PackInks(0, 255, 0, 0));  // clamped
  EXPECT_EQ(CorrectInks(darkest, PackInks(0, 100, 0, 0)), PackInks(0, 125, 0, 0));
  // The lightest setting takes 3/4 of each ink: 128 gives 96, 100 gives 75, 60 gives 45 and 20
  // gives 15. Four different values also show that no ink lands in another's byte.
  EXPECT_EQ(CorrectInks(lightest, PackInks(128, 100, 60, 20)), PackInks(96, 75, 45, 15));
  EXPECT_EQ(CorrectInks(darkest, PackInks(0, 0, 0, 0)), 0u);
}

TEST_F(ColourMap, SliderDarkensAndLightensEveryEntry) {
  Config f = FourDyes(600, 600, 600, 600);
  const auto middle = BuiltTable(352);
  f->intensitySlider = kHTDarkest;
  const auto darkest = MapOf(f);
  f->intensitySlider = kHTLightest;
  const auto lightest = MapOf(f);
  ASSERT_EQ(darkest.size(), kMapSize);
  ASSERT_EQ(lightest.size(), kMapSize);
  // The comparisons allow equality because some entries cannot move: 0 stays 0 under scaling, and
  // 255 is already at the clamp.
  for (size_t n = 0; n < kMapSize; ++n) {
    EXPECT_GE(darkest[n], middle[n]) << n;
    EXPECT_LE(lightest[n], middle[n]) << n;
  }
  for (size_t ink = 0; ink < 4; ++ink) {
    EXPECT_EQ(darkest[MapOffset(16, 16, 16) + ink], 0);
    EXPECT_EQ(lightest[MapOffset(16, 16, 16) + ink], 0);
  }
  // An unchanged map would pass the loose comparisons above, so one mid-tone entry has to get
  // strictly lighter.
  EXPECT_LT(lightest[MapOffset(8, 8, 8) + kInkCyan], middle[MapOffset(8, 8, 8) + kInkCyan]);
}

TEST_F(ColourMap, GreyPagesMapToTheNeutralAxis) {
  Config f = FourDyes(600, 600, 600, 600);
  f->grayscale = 1;
  for (int32_t slider : {kHTMiddle, kHTDark}) {
    f->intensitySlider = slider;
    const auto map = MapOf(f);
    ASSERT_EQ(map.size(), kMapSize);
    // Steps of 4 still reach both ends, 0 and 16. With all 17 values of k this visits 5 * 5 * 17 =
    // 425 nodes per slider setting.
    for (int i = 0; i < 17; i += 4)
      for (int j = 0; j < 17; j += 4)
        for (int k = 0; k < 17; ++k) {
          const uint8_t* e = map.data() + MapOffset(i, j, k);
          EXPECT_EQ(e[kInkCyan], e[kInkMagenta]);
          EXPECT_EQ(e[kInkCyan], e[kInkYellow]);
        }
    // Pure green is darker than pure blue, so it takes more ink.
    EXPECT_GT(map[MapOffset(0, 16, 0) + kInkCyan], 0);
    // Cyan and black are added before comparing, since a grey may be split between the coloured
    // inks and black. Cyan stands for the three coloured inks, which the loop above found equal at
    // these nodes.
    EXPECT_LT(map[MapOffset(0, 16, 0) + kInkCyan] + map[MapOffset(0, 16, 0) + kInkBlack],
              map[MapOffset(0, 0, 16) + kInkCyan] + map[MapOffset(0, 0, 16) + kInkBlack]);
  }
}

TEST_F(ColourMap, BlackOnlyPagesUseTheBlackCurve) {
  const auto curve = BuiltTable(652);  // record 452's black curve
  Config f = OneDye(600, 600);
  const auto map = MapOf(f);
  ASSERT_EQ(map.size(), kMapSize);
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; j += 8)
      for (int k = 0; k < 17; k += 8) {
        // The weights add up to 100 and the 50 rounds to nearest. Three values of 255 give 25550 /
        // 100 = 255 and so curve index 0; three zeros give index 255, the dark end.
        const int g = (30 * LatticeValue(i) + 59 * LatticeValue(j) + 11 * LatticeValue(k) + 50) / 100;
        const uint8_t* e = map.data() + MapOffset(i, j, k);
        EXPECT_EQ(e[kInkBlack], curve[255 - g]);
        // The OR is zero only when all three coloured inks are zero.
        EXPECT_EQ(e[kInkCyan] | e[kInkMagenta] | e[kInkYellow], 0);
      }
  EXPECT_EQ(map[MapOffset(0, 0, 0) + kInkBlack], 255);
  EXPECT_EQ(map[MapOffset(16, 16, 16) + kInkBlack], 0);

  f->intensitySlider = kHTLightest;
  const auto light = MapOf(f);
  const auto tone = BuiltTable(600);
  // The order matters: the tone table is applied first, its result indexes the black curve, and
  // the ink is then scaled by 96/128. A curve value of 255 would give 24480 >> 7 = 191.
  EXPECT_EQ(light[MapOffset(0, 0, 0) + kInkBlack], (96 * curve[tone[255]]) >> 7);
}

TEST_F(ColourMap, TheColourCacheDependsOnTheInput) {
  Config f = FourDyes(600, 600, 600, 600);
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  // Comparing two booleans checks both directions: the cache is absent on kArchPentiumMMX and
  // present on any other architecture. The two later formats give the same answer on either.
  EXPECT_EQ(handles().colorCache == nullptr, world_->sysArch == kArchPentiumMMX);
  f->inputFormat = kHTInputIndex8;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  EXPECT_EQ(handles().colorCache, nullptr);
  f->inputFormat = kHTInputRGB32;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  auto cache = Block(handles().colorCache, kColorCacheSize);
  ASSERT_EQ(cache.size(), kColorCacheSize);
  EXPECT_EQ((std::vector<uint8_t>(cache.begin(), cache.begin() + 8)),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_TRUE(std::all_of(cache.begin() + 8, cache.end(), [](uint8_t b) { return b == 0; }));
}

// Tables that do not fit their format are refused before anything reads
// them.
TEST_F(ColourMap, MalformedTablesAreRefused) {
  Config f = FourDyes(600, 600, 600, 600);
  auto offsets = BuiltTable(kResInterpOffsets);
  // Byte 200 is the low half of entry 100, which makes that entry at least 255.
  offsets[2 * 100] = 0xFF;  // an offset beyond any cell corner
  // Each element maps one resource id to its replacement bytes, so a round breaks a single table
  // and the refusal can be traced to it.
  const std::map<uint32_t, std::vector<uint8_t>> broken[] = {
      {{kResInterpOffsets, offsets}},
      {{352, std::vector<uint8_t>(kMapSize - 1, 0)}},
      {{452, std::vector<uint8_t>(100, 0)}},
      {{kResBayer, {7, 3, 0, 0, 1, 2}}},
      {{kResBayer, std::vector<uint8_t>(68, 9)}},  // a side of 10
  };
  for (const auto& changes : broken) {
    UseChangedTables(changes);
    EXPECT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTError) << changes.begin()->first;
    EXPECT_EQ(world_->configurationApplied, 0);
  }
  // The noise table is loaded for error diffusion, so the algorithm has to change before an empty
  // one can cause a refusal.
  UseChangedTables({{kResBlueNoise, {}}});
  f->algorithm = kHTErrorDiffusion;
  EXPECT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTError);
}

}  // namespace
