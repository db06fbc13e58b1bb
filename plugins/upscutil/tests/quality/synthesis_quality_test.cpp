#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "plugins/upscutil/upscutil.h"

namespace {

using testing_support::RootTest;

constexpr int kSize = 128;

// A reproducible picture of the kind people print: smooth shading, a few
// shapes with hard and soft edges, stripes. Rows top first, blue, green,
// red.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
  uint32_t s = 20240611u;
  auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
  struct Disc {
    double x, y, r;
    uint8_t c[3];
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 9; ++i)
    discs.push_back({double(next() % kSize), double(next() % kSize), 6.0 + next() % 24,
                     {uint8_t(next()), uint8_t(next()), uint8_t(next())}});
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double c[3] = {40.0 + 1.2 * x, 200.0 - 0.9 * y, 90.0 + 0.5 * (x + y)};
      if ((x + 2 * y) % 37 < 6) c[1] = 30;  // stripes
      for (const Disc& d : discs) {
        // Anti-aliased edge one pixel wide.
        const double inside = std::clamp(d.r - std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) + 0.5, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - inside) + d.c[k] * inside;
      }
      for (int k = 0; k < 3; ++k) rgb[(size_t(y) * kSize + size_t(x)) * 3 + size_t(k)] = uint8_t(std::clamp(c[k], 0.0, 255.0));
    }
  return rgb;
}

// Means of 2 x 2 blocks, rows top first.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& p) {
  const int h = kSize / 2;
  std::vector<uint8_t> out(size_t(h) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x)
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += p[(size_t(2 * y + dy) * kSize + size_t(2 * x + dx)) * 3 + size_t(k)];
        out[(size_t(y) * h + size_t(x)) * 3 + size_t(k)] = uint8_t((sum + 2) / 4);
      }
  return out;
}

// The peak signal-to-noise ratio of `rows` x `rows` pixels (rows top first)
// against the original from (4, 4) on.
double Psnr(const std::vector<uint8_t>& got, int n, const std::vector<uint8_t>& original) {
  double sum = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n * 3; ++x) {
      const double d = double(got[size_t(y) * size_t(n) * 3 + size_t(x)]) - original[(size_t(y + 4) * kSize + 4) * 3 + size_t(x)];
      sum += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (sum / (double(n) * n * 3)));
}

TEST_F(RootTest, SynthesisComesCloserToTheOriginalThanPixelReplication) {
  const std::vector<uint8_t> original = Picture(), half = Halve(original);
  const int h = kSize / 2, n = 2 * h - 8;

  // The halved picture as the renderer hands it over: bottom-up rows.
  std::vector<uint8_t> bottomUp(half.size());
  for (int y = 0; y < h; ++y)
    std::copy_n(&half[size_t(y) * h * 3], h * 3, &bottomUp[size_t(h - 1 - y) * h * 3]);
  REFINAREHANDLE* re = nullptr;
  ASSERT_EQ(RefinaInitRE(&re), 0);
  std::vector<uint8_t> doubled(size_t(n) * n * 3);
  uint8_t* buffer = doubled.data();
  RefinaRect rect{};
  ASSERT_EQ(DoRefinaRE(re, {0, 0, h, h}, bottomUp.data(), &rect, &buffer), 0);
  EXPECT_EQ(RefinaDeInitRE(re), 0);
  std::vector<uint8_t> synthesised(doubled.size());
  for (int y = 0; y < n; ++y)
    std::copy_n(&doubled[size_t(n - 1 - y) * n * 3], n * 3, &synthesised[size_t(y) * n * 3]);

  // Output pixel (y, x) stands for halved pixel (y / 2 + 2, x / 2 + 2).
  std::vector<uint8_t> replicated(size_t(n) * n * 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (int k = 0; k < 3; ++k)
        replicated[(size_t(y) * n + size_t(x)) * 3 + size_t(k)] = half[(size_t(y / 2 + 2) * h + size_t(x / 2 + 2)) * 3 + size_t(k)];

  const double byReplication = Psnr(replicated, n, original), bySynthesis = Psnr(synthesised, n, original);
  RecordProperty("psnr_replication", std::to_string(byReplication));
  RecordProperty("psnr_synthesis", std::to_string(bySynthesis));
  EXPECT_GT(bySynthesis, byReplication + 0.5) << "replication " << byReplication << " dB, synthesis " << bySynthesis << " dB";
}

}  // namespace
