// Values of the halftoning module that only show at a boundary, checked there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "halftone/dotscrn.h"
#include "halftone/ht_colormap.h"
#include "halftone/ht_diagnostics.h"
#include "halftone/ht_tables.h"
#include "halftone/ht_world.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

TEST(PinnedStopwatch, ASecondOfTheCounterIsTenThousandTenthsOfAMillisecond) {
  // A span one count short of a second falls just below 10,000 tenths.
  const struct {
    uint32_t counts, tenths;
  } cases[] = {{1193182u, 10000u}, {1193181u, 9999u}};
  for (const auto& c : cases) {
    THTStopwatch s{};
    dotscrn::StopwatchReset(&s);
    dotscrn::StopwatchStartAt(&s, 0);
    dotscrn::StopwatchStopAt(&s, c.counts);
    EXPECT_EQ(s.total, c.tenths) << c.counts;
  }
}

class PinnedSliderCurve : public ht_test::WorldTest {};

// Each slider other than Middle rebuilds the map through its own tone curve:
// a lattice point holds the plain map read at the curve's values, corrected
// by the slider's matrix.
TEST_F(PinnedSliderCurve, EachSliderReadsTheMapThroughItsCurve) {
  const auto plain = ht_test::BuiltTable(352);
  const auto record = ht_test::BuiltTable(452);
  auto raw = ht_test::BuiltTable(kResInterpOffsets);
  std::vector<uint16_t> offsets(raw.size() / 2);
  for (size_t n = 0; n < offsets.size(); ++n) offsets[n] = static_cast<uint16_t>(raw[2 * n] | raw[2 * n + 1] << 8);
  const struct {
    int32_t slider;
    uint32_t curve;
  } cases[] = {{kHTDarkest, 604}, {kHTDark, 603}, {kHTLight, 601}, {kHTLightest, 600}};
  for (const auto& c : cases) {
    ht_test::Config f = ht_test::FourDyes(600, 600, 600, 600);
    f->intensitySlider = c.slider;
    ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
    const auto map = Block(handles().colorMap, kMapSize);
    const auto curve = ht_test::BuiltTable(c.curve);
    uint8_t matrix[8][4];
    std::memcpy(matrix, record.data() + SliderMatrixOffset(c.slider), sizeof matrix);
    for (int i : {4, 8, 12}) {
      const uint8_t v = curve[LatticeValue(i)];
      const uint32_t want = CorrectInks(matrix, Interpolate(plain.data(), offsets.data(), v, v, v));
      const size_t at = MapOffset(i, i, i);
      const uint32_t got = map[at] | map[at + 1] << 8 | map[at + 2] << 16 | uint32_t(map[at + 3]) << 24;
      EXPECT_EQ(got, want) << "slider " << c.slider << " at " << i;
    }
  }
}

class PinnedPrintModeRecord : public ht_test::WorldTest {};

// Every print-mode record carries its own number in the Middle slider's
// matrix, so the world shows which record a page was given.
TEST_F(PinnedPrintModeRecord, EachProductQualityAndMediaTakesItsRecord) {
  const auto model = ht_test::BuiltTable(452);
  ASSERT_EQ(model.size(), kPrintModeSize);
  std::map<uint32_t, std::vector<uint8_t>> records;
  for (uint32_t id = 450; id <= 524; ++id) {
    auto r = model;
    r[SliderMatrixOffset(kHTMiddle)] = static_cast<uint8_t>(id);
    r[SliderMatrixOffset(kHTMiddle) + 1] = static_cast<uint8_t>(id >> 8);
    records[id] = r;
  }
  UseChangedTables(records);
  const struct {
    int32_t product, quality, media;
    int32_t answer;
    uint32_t record;
  } cases[] = {
      {kHTBrannock, kHTBest, 0, kHTOk, 453},     {kHTBrannock, kHTNormal, 0, kHTOk, 452},
      {kHTBrannock, kHTDraft, 0, kHTOk, 451},    {kHTBrannock, kHTBest, 6, kHTOk, 457},
      {kHTBrannock, kHTBest, 8, kHTError, 0},    {kHTDunmere, kHTBest, 6, kHTOk, 470},
      {kHTSablewick, kHTBest, 6, kHTOk, 522},    {kHTSablewick, kHTBest, 8, kHTOk, 520},
      {kHTSablewick, kHTNormal, 8, kHTOk, 519},  {kHTSablewick, kHTDraft, 0, kHTOk, 514},
      {kHTHalvorn, kHTBest, 5, kHTOk, 499},      {kHTHalvorn, kHTNormal, 9, kHTOk, 499},
      {kHTQuenby, kHTBest, 4, kHTOk, 485},       {kHTOstrel, kHTNormal, 8, kHTOk, 508},
  };
  for (const auto& c : cases) {
    ht_test::Config f = ht_test::FourDyes(600, 600, 600, 300);
    f->productType = c.product;
    f->printQuality = c.quality;
    f->mediaType = c.media;
    f->intensitySlider = kHTMiddle;
    const std::string what = "product " + std::to_string(c.product) + " quality " + std::to_string(c.quality) +
                             " media " + std::to_string(c.media);
    ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), c.answer) << what;
    if (c.answer != kHTOk) continue;
    EXPECT_EQ(world_->sliderMatrix[0][0] | world_->sliderMatrix[0][1] << 8, c.record) << what;
  }
}

class PinnedDiagnosticsBase : public ht_test::WorldTest {};

// The base path keeps at most 255 characters of the table's text.
TEST_F(PinnedDiagnosticsBase, LongPathsAreCutAt255Characters) {
  const struct {
    size_t text, kept;
  } cases[] = {{300, 255}, {256, 255}, {255, 255}, {12, 12}};
  for (const auto& c : cases) {
    std::vector<uint8_t> path{uint8_t(std::min<size_t>(c.text, 255))};
    path.insert(path.end(), c.text, uint8_t('d'));
    path.push_back(0);
    // A switch bit of no feature: only the base path is read.
    UseChangedTables({{995, {0x08, 0x00}}, {996, path}});
    THTDiagnostics d{};
    dotscrn::OpenDiagnostics(&d);
    EXPECT_EQ(d.baseLength, c.kept) << c.text;
    EXPECT_EQ(std::string(d.baseName), std::string(c.kept, 'd')) << c.text;
    dotscrn::CloseDiagnostics(&d);
  }
}

}  // namespace
