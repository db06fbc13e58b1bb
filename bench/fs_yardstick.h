#pragma once
// The yardstick of the road benches: a bare Floyd-Steinberg loop over a
// Letter page at 600 dpi, each of its four inks a plane of bytes diffused
// to one bit a dot, run in the same process. Each road figure is reported beside it as a ratio ("x_FS"),
// which holds from machine to machine where a time in seconds does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline constexpr int kFsWidth = 8 * 600 + 300;  // 8.5 in
inline constexpr int kFsHeight = 11 * 600;
inline constexpr int kFsInks = 4;  // black, cyan, magenta, yellow

// One page of grey bytes error-diffused to bits: the classic weights 7, 3,
// 5 and 1 sixteenths, errors carried in sixteenths in two rows of ints.
inline void FloydSteinberg(const uint8_t* grey, uint8_t* bits, int width, int height) {
  std::vector<int> here(size_t(width) + 2), below(size_t(width) + 2);
  const size_t stride = (size_t(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::fill(below.begin(), below.end(), 0);
    const uint8_t* in = grey + size_t(y) * width;
    uint8_t* out = bits + size_t(y) * stride;
    std::memset(out, 0, stride);
    for (int x = 0; x < width; ++x) {
      const int v = in[x] + here[size_t(x) + 1] / 16;
      const bool ink = v < 128;
      if (ink) out[x >> 3] = uint8_t(out[x >> 3] | (0x80 >> (x & 7)));
      const int e = ink ? v : v - 255;
      here[size_t(x) + 2] += 7 * e;
      below[size_t(x)] += 3 * e;
      below[size_t(x) + 1] += 5 * e;
      below[size_t(x) + 2] += e;
    }
    std::swap(here, below);
  }
}

// The page: each ink's plane diffused in turn.
inline void FloydSteinbergPage(const uint8_t* grey, uint8_t* bits) {
  for (int ink = 0; ink < kFsInks; ++ink) FloydSteinberg(grey, bits, kFsWidth, kFsHeight);
}

// The page's grey: ramps across and down, light to dark.
inline const std::vector<uint8_t>& FsGrey() {
  static const std::vector<uint8_t> grey = [] {
    std::vector<uint8_t> g(size_t(kFsWidth) * kFsHeight);
    for (int y = 0; y < kFsHeight; ++y)
      for (int x = 0; x < kFsWidth; ++x) g[size_t(y) * kFsWidth + x] = uint8_t((x / 20 + y / 26) * 255 / 500);
    return g;
  }();
  return grey;
}

// Seconds of one page, the best of three after a pass that warms the
// memory and caches, measured once.
inline double FloydSteinbergSeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> bits(size_t(kFsWidth + 7) / 8 * kFsHeight);
    FloydSteinbergPage(FsGrey().data(), bits.data());
    double best = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      FloydSteinbergPage(FsGrey().data(), bits.data());
      benchmark::DoNotOptimize(bits.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return seconds;
}

// Reports a figure of `seconds` per iteration as its ratio to the loop.
inline void ReportFS(benchmark::State& state, double seconds) {
  state.counters["x_FS"] = seconds / FloydSteinbergSeconds();
}

}  // namespace bench
