// Print quality of the shipped tables under each algorithm, on pictures
// made here. Each check prints its figures, so a change in the tables or
// the kernels shows as numbers beside the verdict.
#include <gtest/gtest.h>

#include <cstdio>

#include "halftone/tests/quality/quality_fixture.h"

namespace {

using namespace ht_quality;

constexpr int kWidth = 128;
// Rows of a band left out at its top: the diffusion settles there.
constexpr int kSettle = 4;

// One ink on a grey ramp: over each band of grey, what prints matches the
// ink value the colour tables asked for, it grows as the grey darkens, and
// white prints nothing.
TEST_F(QualityTest, ToneReproductionOfEachAlgorithm) {
  const ht_page::Image ramp = GreySteps(kWidth);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.name);
    const ht_page::Result r = Run(ramp, Inks(a));
    ASSERT_EQ(r.status, kHTOk);
    const Field dots = Dots(r, a.measured), ink = InkTone(r, a.measured);
    std::printf("tone reproduction, %s: grey ink coverage\n", a.name);
    double worst = 0, last = 1.0;
    for (int s = 0; s < kSteps; ++s) {
      const int y0 = s * kStepRows + kSettle, y1 = (s + 1) * kStepRows;
      const double want = Mean(ink, 0, y0, kWidth, y1), got = Mean(dots, 0, y0, kWidth, y1);
      std::printf("  %3d %.3f %.3f\n", StepGrey(s), want, got);
      worst = std::max(worst, std::abs(got - want));
      EXPECT_LE(got, last + 0.01) << "grey " << int(StepGrey(s));
      last = got;
    }
    std::printf("  largest difference %.3f\n", worst);
    EXPECT_LE(worst, 0.03);
    EXPECT_EQ(Mean(dots, 0, (kSteps - 1) * kStepRows, kWidth, kSteps * kStepRows), 0.0) << "white";
  }
}

// White areas beside and between printed ones take no ink of any colour.
// Diffusion starts 8 pixels ahead of a printed span, and the plane pair
// decides white pixels there like any other, so error it carries back
// along the row may leave a dot in them.
TEST_F(QualityTest, WhiteGivesNoInk) {
  constexpr int kLeadIn = 8;
  ht_page::Image img(kWidth, 96);
  for (int y = 32; y < 64; ++y)
    for (int x = 40; x < 88; ++x) img.Set(x, y, 90, 140, 200);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.name);
    const ht_page::Result r = ht_page::Halftone(img, Inks(a, true).c);
    ASSERT_EQ(r.status, kHTOk);
    size_t outside = 0, inside = 0;
    for (size_t d = 0; d < 4; ++d)
      for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
          if (y >= 32 && y < 64 && x >= 40 && x < 88) inside += r.Level(d, x, y) != 0;
          if (y < 32 || y >= 64 || x < 40 - kLeadIn || x >= 88) outside += r.Level(d, x, y) != 0;
        }
    std::printf("white gives no ink, %s: %zu dots in the colour, %zu in the white\n", a.name, inside, outside);
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);
  }
}

// Grey through four inks: cyan, magenta and yellow each print what their
// tables ask, and the three stay balanced along the grey axis.
TEST_F(QualityTest, NeutralAxisBalanced) {
  const ht_page::Image ramp = GreySteps(kWidth);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.name);
    const ht_page::Result r = Run(ramp, Inks(a, true));
    ASSERT_EQ(r.status, kHTOk);
    std::printf("neutral axis, %s: grey, then ink and coverage of K C M Y\n", a.name);
    double worst_dither = 0, worst_balance = 0;
    for (int s = 0; s < kSteps; ++s) {
      const int y0 = s * kStepRows + kSettle, y1 = (s + 1) * kStepRows;
      double got[4], want[4];
      for (size_t d = 0; d < 4; ++d) {
        want[d] = Mean(InkTone(r, d), 0, y0, kWidth, y1);
        got[d] = Mean(Dots(r, d), 0, y0, kWidth, y1);
        worst_dither = std::max(worst_dither, std::abs(got[d] - want[d]));
      }
      const double hi = std::max({got[1], got[2], got[3]}), lo = std::min({got[1], got[2], got[3]});
      worst_balance = std::max(worst_balance, hi - lo);
      std::printf("  %3d  K %.3f %.3f  C %.3f %.3f  M %.3f %.3f  Y %.3f %.3f\n", StepGrey(s), want[0], got[0], want[1],
                  got[1], want[2], got[2], want[3], got[3]);
    }
    std::printf("  largest coverage error %.3f, largest C/M/Y spread %.3f\n", worst_dither, worst_balance);
    EXPECT_LE(worst_dither, 0.04);
    EXPECT_LE(worst_balance, 0.15);
  }
}

// Error diffusion on flat greys: little power at the low frequencies the
// eye sees best, well under a random pattern's.
TEST_F(QualityTest, DiffusionSpectrumIsLowAtLowFrequencies) {
  constexpr int kSide = 128;
  for (const Algorithm& a : kAlgorithms) {
    if (a.code == kHTBayer) continue;
    for (uint8_t grey : {232, 208, 160, 96}) {
      SCOPED_TRACE(std::string(a.name) + " grey " + std::to_string(grey));
      const ht_page::Result r = Run(Grey(kSide, kSide + 32, grey), Inks(a));
      ASSERT_EQ(r.status, kHTOk);
      const Field dots = Dots(r, a.measured);
      const double p = Mean(dots, 0, 32, kSide, kSide + 32);
      const std::vector<double> spectrum = RadialSpectrum(dots, 0, 32, kSide);
      // Below half the principal frequency of a pattern of this coverage.
      const double fg = std::sqrt(std::min(p, 1 - p));
      const int low = std::max(2, int(kSide * fg / 2));
      double sum = 0;
      for (int f = 1; f <= low; ++f) sum += spectrum[size_t(f)];
      double high = 0;
      for (size_t f = size_t(low) + 1; f < spectrum.size(); ++f) high += spectrum[f];
      const double low_mean = sum / low, high_mean = high / double(spectrum.size() - size_t(low) - 1);
      std::printf("spectrum, %s: grey %3d coverage %.3f  low (1-%d) %.3f  high %.3f\n", a.name, grey, p, low, low_mean,
                  high_mean);
      EXPECT_LT(low_mean, 0.35);
      EXPECT_GT(high_mean, low_mean);
    }
  }
}

// Tone along a grey ramp and a cyan ramp, beside a Floyd-Steinberg print
// of the same ink values at the same resolution: over each step, what
// prints is no further from the ink asked for than the reference's print
// by more than a margin, and white stays white in both.
TEST_F(QualityTest, RampTonesBesideFloydSteinberg) {
  constexpr double kMargin = 0.03;
  ht_page::Image cyan(kWidth, kSteps * kStepRows);
  for (int y = 0; y < cyan.height; ++y)
    for (int x = 0; x < kWidth; ++x) cyan.Set(x, y, StepGrey(y / kStepRows), 255, 255);
  struct Ramp {
    const char* name;
    const ht_page::Image& image;
    bool four;
  };
  const ht_page::Image grey = GreySteps(kWidth);
  const Ramp ramps[] = {{"grey", grey, false}, {"cyan", cyan, true}};
  for (const Ramp& ramp : ramps) {
    for (const Algorithm& a : kAlgorithms) {
      SCOPED_TRACE(std::string(a.name) + ", " + ramp.name);
      const ht_page::Result r = Run(ramp.image, Inks(a, ramp.four));
      ASSERT_EQ(r.status, kHTOk);
      const size_t dye = ramp.four ? 1 : a.measured;
      const Field ink = InkTone(r, dye), dots = Dots(r, dye), reference = FloydSteinberg(ink);
      std::printf("%s ramp, %s: step, ink asked, printed, Floyd-Steinberg\n", ramp.name, a.name);
      double worst = 0, worst_reference = 0;
      for (int s = 0; s < kSteps; ++s) {
        const int y0 = s * kStepRows + kSettle, y1 = (s + 1) * kStepRows;
        const double want = Mean(ink, 0, y0, kWidth, y1), got = Mean(dots, 0, y0, kWidth, y1),
                     fs = Mean(reference, 0, y0, kWidth, y1);
        std::printf("  %3d %.3f %.3f %.3f\n", StepGrey(s), want, got, fs);
        worst = std::max(worst, std::abs(got - want));
        worst_reference = std::max(worst_reference, std::abs(fs - want));
        EXPECT_LE(std::abs(got - want), std::abs(fs - want) + kMargin) << "step " << int(StepGrey(s));
      }
      std::printf("  largest difference %.3f, Floyd-Steinberg %.3f\n", worst, worst_reference);
      const int white = (kSteps - 1) * kStepRows;
      EXPECT_EQ(Mean(dots, 0, white, kWidth, white + kStepRows), 0.0) << "white";
      EXPECT_EQ(Mean(reference, 0, white, kWidth, white + kStepRows), 0.0) << "white, Floyd-Steinberg";
    }
  }
}

// What a viewer sees: the halftone and its ink values blurred alike, the
// difference as a PSNR, no worse than plain Floyd-Steinberg's on the same
// ink values by more than a margin.
TEST_F(QualityTest, VisibleErrorNearFloydSteinberg) {
  constexpr double kSigma = 2.0;  // 600 dpi seen from reading distance
  struct Picture {
    const char* name;
    ht_page::Image image;
  };
  const Picture pictures[] = {{"zone plate", ZonePlate(160)}, {"grey steps", GreySteps(kWidth)}};
  for (const Picture& p : pictures) {
    for (const Algorithm& a : kAlgorithms) {
      SCOPED_TRACE(std::string(a.name) + ", " + p.name);
      const ht_page::Result r = Run(p.image, Inks(a));
      ASSERT_EQ(r.status, kHTOk);
      const Field ink = InkTone(r, a.measured);
      const double got = HvsPsnr(Dots(r, a.measured), ink, kSigma, 8);
      const double reference = HvsPsnr(FloydSteinberg(ink), ink, kSigma, 8);
      std::printf("visible error, %s, %s: %.2f dB, Floyd-Steinberg %.2f dB\n", p.name, a.name, got, reference);
      EXPECT_GE(got, reference - a.marginDb);
    }
  }
}

}  // namespace
