// Constants of the doubling that only show in its arithmetic, checked at
// points where the result is exact.
#include <gtest/gtest.h>

#include "plugins/upscale/refina_double.h"

namespace {

using refina::kFeatures;
using refina::NormaliseFeatures;

// Features are scaled by the squared length raised to -3/8.
TEST(PinnedFeatureScale, TheSquaredLengthIsRaisedToMinusThreeEighths) {
  const struct {
    float in0, in1, out0, out1;
  } cases[] = {
      {16, 0, 2, 0},  // 256^-3/8 = 1/8
      {0, -16, 0, -2},
      {3, 4, 0.8972093f, 1.1962790f},  // 25^-3/8
      {0, 0, 0, 0},  // nothing to scale
  };
  for (const auto& c : cases) {
    float f[kFeatures] = {c.in0, c.in1};
    NormaliseFeatures(f);
    EXPECT_NEAR(f[0], c.out0, 1e-6) << c.in0 << "," << c.in1;
    EXPECT_NEAR(f[1], c.out1, 1e-6) << c.in0 << "," << c.in1;
    for (uint32_t k = 2; k < kFeatures; ++k) EXPECT_EQ(f[k], 0.0f);
  }
}

}  // namespace
