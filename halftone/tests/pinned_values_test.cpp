// Values of the halftoning module that only show at a boundary, checked there.
#include <gtest/gtest.h>

#include "halftone/ht_diagnostics.h"

namespace {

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

}  // namespace

#include "halftone/ht_colormap.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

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

}  // namespace
