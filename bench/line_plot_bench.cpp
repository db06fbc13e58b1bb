// A band list of long slice lines that run mostly outside a 64x48 page
// (the runs wrap their 16-bit positions and cross the band now and then),
// played into each band, against the baseline of the same page with only
// the lines' few pixels inside the band drawn as short lines. Both play
// the same number of bands; the ratio shows what the pixels outside cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/band_page.h"
#include "engine/common/bitmap_obj.h"
#include "render/raster_frame.h"
#include "render/rendpipe.h"
#include "render/testing/rl_encoder.h"

namespace {

using bench::BandPage;
using rptest::BandList;

constexpr uint16_t kBands = 3, kRows = 16, kWidth = 64;

constexpr uint8_t StepCode(int sx, int sy, int ax, int ay) {
  return static_cast<uint8_t>((sx + 1) << 6 | (sy + 1) << 4 | (ax + 1) << 2 | (ay + 1));
}

// Each band's list: a dashed steep line of 30000 slices of 30000 pixels
// from far above the page, and a shallow one from far to the left.
rptest::Bytes LongLines() {
  return BandList().Rop(0xF0).Pen(1).Row(-100).Col(-7)
      .Slice({StepCode(0, 1, 1, 0), 30000, 3, -2, 9, 17, 29, 30000, 30000, 30000})
      .Row(5).Col(-30000).Slice({StepCode(1, 0, 0, 1), 3, 0, -4, 6, 5, 30000, 20000, 32000, 3})
      .EndList().bytes();
}

rptest::Bytes ShortLines() {
  return BandList().Rop(0xF0).Pen(1).Row(0).Col(3).LineTo(15, 3).Row(5).Col(0).LineTo(5, 63).EndList().bytes();
}

void PlayPage(benchmark::State& state, const rptest::Bytes& body) {
  for (auto _ : state) {
    BandPage page(kBands, kRows, kWidth, kRenderMono);
    if (!page.open()) {
      state.SkipWithError("the page cannot be opened");
      return;
    }
    for (uint16_t b = 0; b < kBands; ++b) {
      const int16_t top = static_cast<int16_t>(b * kRows);
      const rptest::Bytes block = rptest::BandBlock(100 + b, b, top, static_cast<int16_t>(top + kRows - 1), body);
      page.Write(block);
    }
    std::vector<uint8_t> pixels(kWidth / 8 * kRows, 0xFF);
    DEVBITMAP band{};
    band.width = kWidth;
    band.height = kRows;
    band.planes = 1;
    band.bitsPixel = 1;
    band.widthBytes = kWidth / 8;
    band.bits = pixels.data();
    for (uint16_t b = 1; b <= kBands; ++b) RLRenderRPL(page.store(), b, &band, 0, kRows - 1);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ShortLinesBaseline(benchmark::State& state) { PlayPage(state, ShortLines()); }
void BM_LinesMostlyOutside(benchmark::State& state) { PlayPage(state, LongLines()); }

BENCHMARK(BM_ShortLinesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesMostlyOutside)->Unit(benchmark::kMillisecond);

}  // namespace
