// The halftoning kernels on one 600-dpi row across a Letter page (5,100
// pixels), in pixels per second, and whole bands of such a page through
// HTHalfToneBand, in megapixels per second and pages per minute. The
// baseline is a plain Floyd-Steinberg loop written here: the textbook way
// to put one ink row into dots.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "halftone/dotscrn.h"
#include "halftone/ht_kernels.h"
#include "halftone/ht_pixels.h"
#include "halftone/ht_tables.h"
#include "bench/halftone_engine.h"

namespace {

using namespace dotscrn;
using namespace bench_ht;

// Call it after the timing loop, when state.iterations() holds the full count. One iteration
// stands for one row, so the rate comes out as pixels per second.
void CountPixels(benchmark::State& state) {
  state.counters["px"] = benchmark::Counter(double(state.iterations()) * kWidth, benchmark::Counter::kIsRate);
}

// A tone ramp across the page with some grain, as a scanned photo gives.
std::vector<uint8_t> ContoneRow() {
  // The fixed seed gives the same row in every run, which keeps the kernels' figures comparable.
  std::mt19937 rng(5);
  std::vector<uint8_t> row(kWidth);
  // The grain runs from -8 to 8, so the clamp is needed: at x = 0 a grain of -8 would otherwise
  // wrap to 248 in the byte.
  for (int x = 0; x < kWidth; ++x) row[x] = uint8_t(std::clamp(x * 255 / kWidth + int(rng() % 17) - 8, 0, 255));
  return row;
}

// The noise, then the dot-spacing kernels' G and S tables (gain and target
// distance falling as the tone rises).
std::vector<int16_t> NoiseTable() {
  std::mt19937 rng(9);
  std::vector<int16_t> table(3 * kDiffusionTableEntries);
  for (int v = 0; v < 256; ++v) {
    table[v] = int16_t(5 + rng() % 64);
    // Climbs by 3 a tone from 16 and stays at 160 from v = 48 on.
    table[256 + v] = int16_t(std::min(16 + 3 * v, 160));
    // Two values share one entry, a byte each. For v = 20 the high byte is 28 - 10 = 18 and the
    // low byte 128 - 40 = 88, together 4696. The high byte is 0 from v = 56, the low one stays at
    // 8 from v = 60.
    table[512 + v] = int16_t(std::max(0, 28 - v / 2) << 8 | std::max(8, 128 - 2 * v));
  }
  return table;
}

void BM_FloydSteinbergBaseline(benchmark::State& state) {
  const auto in = ContoneRow();
  // Errors are kept in sixteenths at index x + 1. The two spare entries let pixel 0 write to its
  // lower left and the last pixel to its right without bounds checks.
  std::vector<int> err[2] = {std::vector<int>(kWidth + 2), std::vector<int>(kWidth + 2)};
  std::vector<uint8_t> out(kWidth / 8 + 1);
  int row = 0;
  for (auto _ : state) {
    // The two rows swap roles by the parity of the row number, so what was written to next is read
    // as cur one iteration later.
    std::vector<int>& cur = err[row & 1];
    std::vector<int>& next = err[~row & 1];
    // This row still holds errors already spent on the previous line. It must be cleared because
    // the loop below only adds to it, just as the dots are only ORed into out.
    std::fill(next.begin(), next.end(), 0);
    std::fill(out.begin(), out.end(), 0);
    for (int x = 0; x < kWidth; ++x) {
      const int v = in[x] + cur[x + 1] / 16;
      const int dot = v >= 128;
      // A pixel of value 100 gets no dot and passes on 100; one of value 200 gets a dot and passes
      // on -55.
      const int e = v - 255 * dot;
      out[x >> 3] |= uint8_t(dot << (7 - (x & 7)));
      cur[x + 2] += 7 * e;
      next[x] += 3 * e;
      next[x + 1] += 5 * e;
      next[x + 2] += e;
    }
    benchmark::DoNotOptimize(out.data());
    ++row;
  }
  CountPixels(state);
}
BENCHMARK(BM_FloydSteinbergBaseline);

// One dye's context over a row of its own.
struct KernelRow {
  std::vector<uint8_t> in = ContoneRow();
  std::vector<int16_t> noise = NoiseTable();
  std::vector<int16_t> err = std::vector<int16_t>(kWidth + 2);
  std::vector<uint8_t> fed = std::vector<uint8_t>(kWidth + 1, 72);
  std::vector<uint8_t> out[3];
  std::vector<uint8_t> matrix;
  std::vector<uint8_t> levels[3];
  // Holds raw pointers into the vectors above, so a copied KernelRow would still work on the
  // buffers of the one it was copied from.
  THTDitherContext c{};

  explicit KernelRow(uint16_t level_count, unsigned side = 8) {
    for (auto& o : out) o.assign(kWidth / 8 + 1, 0);
    std::mt19937 rng(3);
    matrix.resize(size_t(side) * side);
    // Thresholds run from 1 to 255, never 0.
    for (auto& t : matrix) t = uint8_t(1 + rng() % 255);
    for (int n = 0; n < 3; ++n) {
      levels[n].resize(256);
      // Each table is a straight ramp to one, two or three quarters of the tone: 200 becomes 50,
      // 100 and 150.
      for (int v = 0; v < 256; ++v) levels[n][v] = uint8_t(v * (n + 1) / 4);
    }
    c.input = in.data();
    c.width = kWidth;
    c.levels = level_count;
    c.square = 1;
    // A mask can wrap the column only if side is a power of two, such as 8 (mask 7) or 128 (mask
    // 127).
    c.columnMask = uint16_t(side - 1);
    c.matrixRow = matrix.data();
    for (int n = 0; n < 3; ++n) c.levelTable[n] = levels[n].data();
    c.noise = noise.data();
    // Starting one entry in leaves room at index -1 as well as at kWidth, so an error can be
    // pushed past either end of the row whichever way it is walked.
    c.errorRow = err.data() + 1;
    c.fedRow = fed.data();
    c.out0 = out[0].data(), c.out1 = out[1].data(), c.out2 = out[2].data();
  }
  // The error and fed rows are not reset between iterations, so what a kernel leaves there meets
  // the next row, as on a real page.
  void Run(benchmark::State& state, THTDitherKernel kernel) {
    int row = 0;
    for (auto _ : state) {
      // Direction alternates from row to row, starting with forward at 0.
      c.forward = row & 1;
      // As 37 is odd, the offset takes each of the 256 values once before repeating; row 7 gives
      // 259 & 255 = 3.
      c.noiseOffset = uint16_t((row * 37) & 0xFF);
      kernel(&c, nullptr);
      benchmark::DoNotOptimize(out[0].data());
      ++row;
    }
    CountPixels(state);
  }
};

// The buffers are built before the timing loop starts, so their cost stays out of the figure. The
// argument is the matrix side.
void BM_MatrixDither1(benchmark::State& state) { KernelRow(2, unsigned(state.range(0))).Run(state, MatrixDither1); }
BENCHMARK(BM_MatrixDither1)->Arg(8)->Arg(128);

void BM_MatrixDither2(benchmark::State& state) { KernelRow(4).Run(state, MatrixDither2); }
BENCHMARK(BM_MatrixDither2);

void BM_ErrorDiffuse1(benchmark::State& state) { KernelRow(2).Run(state, ErrorDiffuse1); }
BENCHMARK(BM_ErrorDiffuse1);

void BM_ErrorDiffuseN(benchmark::State& state) { KernelRow(uint16_t(state.range(0))).Run(state, ErrorDiffuseN); }
BENCHMARK(BM_ErrorDiffuseN)->Arg(3)->Arg(4)->Arg(8);

void BM_ErrorDiffuseY4(benchmark::State& state) { KernelRow(4).Run(state, ErrorDiffuseY4); }
BENCHMARK(BM_ErrorDiffuseY4);

void BM_SpringsFed1(benchmark::State& state) {
  KernelRow k(2);
  k.c.paired = uint32_t(state.range(0));
  // The row serves as its own partner. The pointers are set in both cases, so the two runs differ
  // only in the paired flag.
  k.c.partnerInput = k.in.data(), k.c.partnerFedRow = k.fed.data();
  k.Run(state, SpringsFed1);
}
BENCHMARK(BM_SpringsFed1)->ArgName("paired")->Arg(0)->Arg(1);

void BM_SpringsFedN(benchmark::State& state) { KernelRow(uint16_t(state.range(0))).Run(state, SpringsFedN); }
BENCHMARK(BM_SpringsFedN)->Arg(3)->Arg(4)->Arg(8);

// Cyan and magenta together: pixels of both planes per second.
void BM_PlanePair(benchmark::State& state) {
  // An argument of 0 is not a level count: it selects PlanePairFed4, run with four levels.
  const bool unequal = state.range(0) == 0;
  KernelRow cyan(unequal ? 4 : uint16_t(state.range(0))), magenta(cyan.c.levels);
  int row = 0;
  for (auto _ : state) {
    cyan.c.forward = magenta.c.forward = row & 1;
    cyan.c.noiseOffset = uint16_t((row * 37) & 0xFF);
    (unequal ? PlanePairFed4 : PlanePairFed)(&cyan.c, &magenta.c, nullptr);
    benchmark::DoNotOptimize(cyan.out[0].data());
    ++row;
  }
  state.counters["px"] = benchmark::Counter(double(state.iterations()) * 2 * kWidth, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanePair)->ArgName("levels")->Arg(4)->Arg(8)->Arg(0);

// ---- pixel generation: one row of a photograph to four ink planes ----

struct GeneratorRow {
  std::unique_ptr<THTWorld> w = std::make_unique<THTWorld>();
  std::vector<uint8_t> map = std::vector<uint8_t>(kMapSize);
  std::vector<uint16_t> offsets = std::vector<uint16_t>(kInterpCells * 8);
  std::vector<uint32_t> cache = std::vector<uint32_t>(kColorCacheSize / 4);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  std::vector<uint8_t> planes[4];
  std::vector<uint8_t> rgb[3];
  std::vector<uint8_t> pixels32, indexes;
  THTChunky chunky{};
  THTRGB32 packed{};
  THTIndex8 indexed{};

  GeneratorRow() {
    std::mt19937 rng(1);
    for (auto& b : map) b = uint8_t(rng());
    // Each cell lists corners of its own cube, as the interpolation table
    // does.
    static constexpr uint16_t kCorners[8] = {0, 4, 68, 72, 1156, 1160, 1224, 1228};
    // Within a cell the step of 5 visits each of the eight corners once, and n / 8 shifts the
    // starting corner from cell to cell: cell 0 begins 0, 1160, 68 and cell 1 begins with 4.
    for (size_t n = 0; n < offsets.size(); ++n) offsets[n] = kCorners[(n * 5 + n / 8) % 8];
    cache[0] = 0xFFFFFFFF;
    for (auto& p : palette) p = uint32_t(rng());
    // Smooth colour with grain: neighbouring pixels differ a little.
    for (int q = 0; q < 3; ++q) {
      rgb[q].resize(kWidth);
      // Channel q climbs q + 1 times across the row, wrapping at 256.
      for (int x = 0; x < kWidth; ++x)
        rgb[q][x] = uint8_t(std::clamp((x * (q + 1) * 255 / kWidth) % 256 + int(rng() % 9) - 4, 0, 255));
      chunky.plane[q] = THTPlane{rgb[q].data(), kWidth, 0, kWidth, 1};
    }
    // Four bytes a pixel, a zero ahead of the three channels, which matches the 4 that ends
    // packed.plane.
    for (int x = 0; x < kWidth; ++x) pixels32.insert(pixels32.end(), {0, rgb[0][x], rgb[1][x], rgb[2][x]});
    for (int x = 0; x < kWidth; ++x) indexes.push_back(rgb[0][x]);
    // The pointers are taken once both vectors are full, since growing them may move their
    // storage.
    packed.plane = THTPlane{pixels32.data(), kWidth, 0, kWidth, 4};
    indexed.plane = THTPlane{indexes.data(), kWidth, 0, kWidth, 1};

    w->inkSet = kHTInkFour;
    w->kScaleX = w->cScaleX = 1;
    w->configuration.dyeCount = 4;
    w->configuration.algorithm = kHTErrorDiffusion;
    for (int p = 0; p < 4; ++p) {
      planes[p].resize(kWidth);
      w->planes[p] = THTPlane{planes[p].data(), kWidth, 0, 0, 1};
    }
    THTBandTables& bt = w->bandTables;
    bt.colorMap = map.data();
    bt.interpOffsets = offsets.data();
    bt.colorCache = cache.data();
    bt.palettePointer = palette.data();
    bt.spanWidth = kWidth;
  }
  // The input is untyped, so the caller must pair each generator with its own layout: chunky,
  // packed or indexed. The colour cache is not cleared between iterations.
  void Run(benchmark::State& state, int32_t (*generate)(THTWorld*, void*), const void* input) {
    w->bandTables.inputRow = input;
    for (auto _ : state) {
      w->bandTables.prevInput[0] = nullptr;  // a new row every time
      benchmark::DoNotOptimize(generate(w.get(), nullptr));
    }
    CountPixels(state);
  }
};

void BM_ChunkyDirectGenerator(benchmark::State& state) {
  GeneratorRow g;
  // Same planes as for ChunkyGenerator below, so the two figures compare the generators alone.
  g.Run(state, ChunkyDirectGenerator, &g.chunky);
}
BENCHMARK(BM_ChunkyDirectGenerator);

void BM_ChunkyGenerator(benchmark::State& state) {
  GeneratorRow g;
  g.Run(state, ChunkyGenerator, &g.chunky);
}
BENCHMARK(BM_ChunkyGenerator);

void BM_Rgb32Generator(benchmark::State& state) {
  GeneratorRow g;
  g.Run(state, Rgb32Generator, &g.packed);
}
BENCHMARK(BM_Rgb32Generator);

void BM_IndexedGenerator(benchmark::State& state) {
  GeneratorRow g;
  g.Run(state, IndexedGenerator, &g.indexed);
}
BENCHMARK(BM_IndexedGenerator);

// ---- whole bands: a 600-dpi Letter page, four inks ----

void BM_HalftoneBand(benchmark::State& state) {
  const auto algorithm = int32_t(state.range(0));
  const auto levels = uint16_t(state.range(1));
  if (!LoadTables()) {
    state.SkipWithError("the library's tables are not in the build");
    return;
  }
  BandEngine engine(levels);
  Job job(engine, algorithm);
  // The page is started only if the job opened. It is started once, outside the timing, and every
  // timed band goes into it however many there are.
  if (!job.open() || HTStartPage(job.world(), nullptr) != kHTOk) {
    state.SkipWithError("the configuration was refused");
    return;
  }
  for (auto _ : state)
    if (HTHalfToneBand(job.world(), kBandRows, &engine) != kHTOk) state.SkipWithError("a band failed");
  HTEndPage(job.world(), nullptr);
  const double bands = double(state.iterations());
  state.counters["MP"] = benchmark::Counter(bands * kWidth * kBandRows / 1e6, benchmark::Counter::kIsRate);
  // Bands times rows over the rows of a page gives pages, and 60 turns seconds into minutes.
  // Because bands is a double, the division keeps its fraction.
  state.counters["ppm"] = benchmark::Counter(bands * kBandRows / kPageRows * 60, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HalftoneBand)
    ->ArgNames({"algorithm", "levels"})
    ->Args({kHTBayer, 2})
    ->Args({kHTErrorDiffusion, 2})
    ->Args({kHTSpringsFED, 2})
    ->Args({kHTSpringsFED, 4})
    ->Args({kHTPlaneDependentFED, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
