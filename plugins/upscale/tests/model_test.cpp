#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/upscale/refina_model.h"
#include "plugins/upscale/refina_params.h"
#include "plugins/upscale/tests/small_model.h"

namespace {

using refina::kFeatures;

// Raw little-endian reads of the module's block, at offsets written out
// here rather than taken from the layout code.
uint32_t U32At(size_t at) {
  const uint8_t* p = refina::kParameterBlock + at;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float FloatAt(size_t at) { return std::bit_cast<float>(U32At(at)); }

TEST(ParameterBlock, HasTheLayoutAndTellingValues) {
  ASSERT_EQ(refina::kParameterBlockSize, 53056u);
  EXPECT_EQ(U32At(0), 8u);
  EXPECT_EQ(U32At(4), 96u);
  EXPECT_FLOAT_EQ(FloatAt(8), 0.1720077f);
  EXPECT_FLOAT_EQ(FloatAt(12), 5.8136945f);
  EXPECT_FLOAT_EQ(FloatAt(16), -0.3106431f);
  EXPECT_EQ(U32At(20), 0u);
  EXPECT_FLOAT_EQ(FloatAt(3480), 0.25f);
  const uint32_t small[] = {2, 1, 2, 4, 29, 8, 25, 4, 0};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(U32At(3484 + 4 * i), small[i]) << i;

  const float class0[] = {0.0065f, 0.0034f, 0.0014f, 0.0035f, 0.0054f, -0.0011f, 0.006f, -0.0026f};
  const float class1[] = {0.0617f, 1.5565f, 2.3349f, -0.1872f, 1.8913f, 0.0995f, -0.182f, 0.3136f};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(FloatAt(408 + 4 * i), class0[i]) << i;
    EXPECT_FLOAT_EQ(FloatAt(440 + 4 * i), class1[i]) << i;
  }
  const float biases[] = {-0.581f, -0.575f, -0.563f, -0.552f};
  for (size_t m = 0; m < 4; ++m) EXPECT_FLOAT_EQ(FloatAt(3520 + 4 * m), biases[m]) << m;
  for (size_t p = 0; p < 25; ++p) EXPECT_NEAR(FloatAt(3536 + 4 * p), 91.0f, 1.0f) << p;
  // Class 0, tap 0, outputs 0 to 3: after the 96 class vectors of 29.
  const float tap0[] = {0.0091f, -0.0089f, -0.0069f, -0.0089f};
  for (size_t m = 0; m < 4; ++m) EXPECT_FLOAT_EQ(FloatAt(3520 + 4 * 96 * 29 + 4 * m), tap0[m]) << m;
}

TEST(ParameterBlock, ClassMeansAreSpreadAndFiltersTrained) {
  refina::Model m;
  ASSERT_TRUE(refina::ReadModel(refina::kParameterBlock, refina::kParameterBlockSize, &m));
  ASSERT_EQ(m.classes, 96u);
  float closest = 1e9f;
  for (uint32_t a = 0; a < m.classes; ++a)
    for (uint32_t b = a + 1; b < m.classes; ++b) {
      float d = 0;
      for (uint32_t i = 0; i < kFeatures; ++i) d += (m.Mean(a)[i] - m.Mean(b)[i]) * (m.Mean(a)[i] - m.Mean(b)[i]);
      closest = std::min(closest, d);
    }
  EXPECT_GT(closest, 0.01f);
  // A trained class has offsets of its own samples' means; an untrained
  // one would carry the fixed interpolation at offsets of 128.
  int trained = 0;
  for (uint32_t k = 1; k < m.classes; ++k) trained += m.Offsets(k)[12] != 128.0f;
  EXPECT_GE(trained, 80);
}

TEST(ParameterBlock, ReaderRefusesBlocksOfAnotherShape) {
  std::vector<uint8_t> block(refina::kParameterBlock, refina::kParameterBlock + refina::kParameterBlockSize);
  refina::Model m;
  EXPECT_FALSE(refina::ReadModel(block.data(), block.size() - 4, &m));
  std::vector<uint8_t> wrong = block;
  wrong[0] = 9;  // feature length
  EXPECT_FALSE(refina::ReadModel(wrong.data(), wrong.size(), &m));
  wrong = block;
  wrong[3484 + 4 * 6] = 24;  // taps
  EXPECT_FALSE(refina::ReadModel(wrong.data(), wrong.size(), &m));
  wrong = block;
  wrong[4] = 95;  // classes: the size no longer fits
  EXPECT_FALSE(refina::ReadModel(wrong.data(), wrong.size(), &m));
}

// Class means for the search tests: class k's mean is `means[k]` in its
// first component and 0 elsewhere unless given in full.
refina::Model Means(std::vector<std::array<float, kFeatures>> means) {
  refina::Model m = SmallModel(uint32_t(means.size()));
  for (size_t k = 0; k < means.size(); ++k) std::copy(means[k].begin(), means[k].end(), m.means.begin() + long(k * kFeatures));
  return m;
}

TEST(RefinaClassify, EarlyExitTiesAndPruning) {
  const std::array<float, kFeatures> origin{};
  struct Case {
    const char* what;
    std::vector<std::array<float, kFeatures>> means;
    int expected;
  } cases[] = {
      {"nearest wins", {{5, 0, 0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 0, 2.5f}, {4, 0, 0, 0, 0, 0, 0, 0}}, 1},
      {"a tie keeps the earlier class", {{9, 9}, {0, 0, 0, 3}, {0, 0, 0, 0, 3}}, 1},
      // 1.0 is below 2: the search ends before the exact match.
      {"squared distance below 2 ends the search", {{1}, {0}}, 0},
      // 2.0 is not below 2: the search goes on to the closer class.
      {"exactly 2 does not end it", {{1, 1}, {1}}, 1},
      // Class 1 is no closer in its first three components (9 = 9) and is
      // dropped there, though its last five would not matter.
      {"pruned on three components", {{3}, {0, 0, 3}, {0, 0, 0, 0, 0, 0, 0, 2.9f}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(refina::RefinaClassify(origin.data(), Means(c.means)), c.expected) << c.what;
}

// The search as specified, written plainly: the first class that is closer
// than every earlier one and below 2 ends it; else the first nearest.
int PlainSearch(const float* f, const refina::Model& m) {
  float best = 1e11f;
  int answer = 0;
  for (uint32_t k = 0; k < m.classes; ++k) {
    float d = 0;
    for (uint32_t i = 0; i < kFeatures; ++i) d += (f[i] - m.Mean(k)[i]) * (f[i] - m.Mean(k)[i]);
    if (d < best) {
      best = d;
      answer = int(k);
      if (d < 2.0f) break;
    }
  }
  return answer;
}

TEST(RefinaClassify, AgreesWithThePlainSearchOnTheModulesModel) {
  refina::Model m;
  ASSERT_TRUE(refina::ReadModel(refina::kParameterBlock, refina::kParameterBlockSize, &m));
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return float(int(state >> 40) % 2001 - 1000) / 250.0f;  // -4 .. 4
  };
  for (int n = 0; n < 2000; ++n) {
    float f[kFeatures];
    for (float& v : f) v = next();
    ASSERT_EQ(refina::RefinaClassify(f, m), PlainSearch(f, m));
  }
}

}  // namespace
