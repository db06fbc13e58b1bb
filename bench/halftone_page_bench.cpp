// A whole 600-dpi Letter page (5,100 x 6,600 pixels, four inks) halftoned
// through HTHalfToneBand band by band, per algorithm, in pages per minute;
// beside it the same page put into dots by the plain Floyd-Steinberg loop
// the kernels' benchmark takes as its baseline, one ink after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/halftone_engine.h"

namespace {

using namespace bench_ht;

void CountPages(benchmark::State& state) {
  state.counters["ppm"] = benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate);
  state.counters["MP"] =
      benchmark::Counter(double(state.iterations()) * kWidth * kPageRows / 1e6, benchmark::Counter::kIsRate);
}

// The plain loop of the kernels' baseline over the page, ink by ink: the
// textbook cost of putting a page into dots.
void BM_FloydSteinbergPage(benchmark::State& state) {
  const PhotoBand band;
  std::vector<int> err[2] = {std::vector<int>(kWidth + 2), std::vector<int>(kWidth + 2)};
  std::vector<uint8_t> out(kWidth / 8 + 1);
  for (auto _ : state) {
    for (int ink = 0; ink < kInks; ++ink) {
      const std::vector<uint8_t>& plane = band.rgb[ink % 3];
      std::fill(err[0].begin(), err[0].end(), 0);
      for (int row = 0; row < kPageRows; ++row) {
        const uint8_t* in = plane.data() + size_t(row % kBandRows) * kWidth;
        std::vector<int>& cur = err[row & 1];
        std::vector<int>& next = err[~row & 1];
        std::fill(next.begin(), next.end(), 0);
        std::fill(out.begin(), out.end(), 0);
        for (int x = 0; x < kWidth; ++x) {
          const int v = (255 - in[x]) + cur[x + 1] / 16;
          const int dot = v >= 128;
          const int e = v - 255 * dot;
          out[x >> 3] |= uint8_t(dot << (7 - (x & 7)));
          cur[x + 2] += 7 * e;
          next[x] += 3 * e;
          next[x + 1] += 5 * e;
          next[x + 2] += e;
        }
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  CountPages(state);
}
BENCHMARK(BM_FloydSteinbergPage)->Unit(benchmark::kMillisecond);

void BM_HalftonePage(benchmark::State& state) {
  const auto algorithm = int32_t(state.range(0));
  const auto levels = uint16_t(state.range(1));
  if (!LoadTables()) {
    state.SkipWithError("the library's tables are not in the build");
    return;
  }
  BandEngine engine(levels);
  Job job(engine, algorithm);
  if (!job.open()) {
    state.SkipWithError("the configuration was refused");
    return;
  }
  for (auto _ : state) {
    engine.next = 0;
    bool ok = HTStartPage(job.world(), nullptr) == kHTOk;
    for (int row = 0; ok && row < kPageRows; row += kBandRows)
      ok = HTHalfToneBand(job.world(), uint32_t(std::min(kBandRows, kPageRows - row)), &engine) == kHTOk;
    ok = ok && HTEndPage(job.world(), nullptr) == kHTOk;
    if (!ok) {
      state.SkipWithError("a band failed");
      break;
    }
  }
  CountPages(state);
}
BENCHMARK(BM_HalftonePage)
    ->ArgNames({"algorithm", "levels"})
    ->Args({kHTBayer, 2})
    ->Args({kHTErrorDiffusion, 2})
    ->Args({kHTSpringsFED, 2})
    ->Args({kHTPlaneDependentFED, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
