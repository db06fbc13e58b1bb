// A whole 600-dpi Letter page (5,100 x 6,600 pixels, four inks) halftoned
// through HTHalfToneBand band by band, per algorithm, in pages per minute;
// beside it the same page put into dots by the plain Floyd-Steinberg loop
// the kernels' benchmark takes as its baseline, one ink after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "halftone/dotscrn.h"

namespace {

constexpr int kWidth = 5100;     // 8.5 inches
constexpr int kPageRows = 6600;  // 11 inches
constexpr int kBandRows = 64;
constexpr int kMargin = 150;  // a quarter inch each side stays white
constexpr int kInks = 4;

void CountPages(benchmark::State& state) {
  state.counters["ppm"] = benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate);
  state.counters["MP"] =
      benchmark::Counter(double(state.iterations()) * kWidth * kPageRows / 1e6, benchmark::Counter::kIsRate);
}

// A band of a photograph between white margins: smooth colour with grain,
// changing from row to row. The page repeats it down its length.
struct PhotoBand {
  std::vector<uint8_t> rgb[3];
  PhotoBand() {
    std::mt19937 rng(6);
    for (int q = 0; q < 3; ++q) {
      rgb[q].assign(size_t(kWidth) * kBandRows, 255);
      for (int y = 0; y < kBandRows; ++y)
        for (int x = kMargin; x < kWidth - kMargin; ++x)
          rgb[q][size_t(y) * kWidth + x] =
              uint8_t(std::clamp((x * (q + 1) * 255 / kWidth + 3 * y) % 256 + int(rng() % 9) - 4, 0, 255));
    }
  }
};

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

// The library's tables come from the build's printer-driver directory,
// beside this program's folder.
bool LoadTables() {
  static const bool loaded = [] {
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    ::setenv("BREVANT_ROOT", build.c_str(), 1);
    CSModule module = nullptr;
    if (CSLoadLibrary(u"DOTSCRN", &module) != kCSOk) return false;
    CVRecordModule(module);
    return true;
  }();
  return loaded;
}

// The engine's side: the page's rows, each with its own bytes within the
// band as in the engine's band bitmaps, and one output raster lent per
// output row.
struct PageEngine {
  PhotoBand band;
  int next = 0;
  THTDye dyes[kInks];
  std::vector<std::vector<uint8_t>> rows;
  std::vector<THTPlane> planes;
  THTRaster raster{};

  explicit PageEngine(uint16_t levels) {
    const int32_t kinds[kInks] = {kHTDyeKHigh, kHTDyeCHigh, kHTDyeMHigh, kHTDyeYHigh};
    for (int i = 0; i < kInks; ++i) {
      dyes[i] = THTDye{kinds[i], levels, 600, 600, {}};
      for (int b = 0; b < (levels > 2 ? (levels == 8 ? 3 : 2) : 1); ++b) rows.emplace_back(kWidth / 8 + 1);
    }
    for (auto& r : rows) planes.push_back(THTPlane{r.data(), uint16_t(r.size()), 0, 0, 1});
    raster = THTRaster{dyes, planes.data(), uint16_t(planes.size()), kInks, 0, 600};
  }
  static PageEngine* Of(void* c) { return static_cast<PageEngine*>(c); }
  static int32_t Input(THTChunky* row, void* c) {
    PageEngine* e = Of(c);
    const size_t y = size_t(e->next++ % kBandRows);
    for (int q = 0; q < 3; ++q) row->plane[q] = THTPlane{e->band.rgb[q].data() + y * kWidth, kWidth, 0, kWidth, 1};
    return 0;
  }
  static int32_t Raster(THTRaster** r, void* c) {
    PageEngine* e = Of(c);
    for (auto& row : e->rows) std::memset(row.data(), 0, row.size());
    *r = &e->raster;
    return 0;
  }
  static int32_t Send(THTRaster* r, void*) {
    benchmark::DoNotOptimize(r->planes[0].row[0]);
    return 0;
  }
  static int32_t NoYield(void*) { return 0; }
};

void BM_HalftonePage(benchmark::State& state) {
  const auto algorithm = int32_t(state.range(0));
  const auto levels = uint16_t(state.range(1));
  if (!LoadTables()) {
    state.SkipWithError("the library's tables are not in the build");
    return;
  }
  PageEngine engine(levels);
  THTConfiguration config{};
  config.dyes = engine.dyes;
  config.dyeCount = kInks;
  config.inputFormat = kHTInputChunky;
  config.inputResX = config.inputResY = 600;
  config.maxInputWidth = kWidth;
  config.algorithm = algorithm;
  config.productType = kHTBrannock;
  config.printQuality = kHTNormal;
  config.intensitySlider = kHTMiddle;
  HTCBTABLE table{};
  table.SendRasterMayYield = PageEngine::NoYield;
  table.GetInputRasterChunkyRow = PageEngine::Input;
  table.GetCVRaster = PageEngine::Raster;
  table.SendCVRaster = PageEngine::Send;
  CSMemObject memory = nullptr;
  THTWorld* world = nullptr;
  if (HTInitWorld(&memory, &world, nullptr) != kHTOk || HTSetHTCB(world, &table, nullptr) != kHTOk ||
      HTStartJob(world, nullptr) != kHTOk || HTSetConfiguration(world, &config, nullptr) != kHTOk) {
    state.SkipWithError("the configuration was refused");
    return;
  }
  for (auto _ : state) {
    engine.next = 0;
    bool ok = HTStartPage(world, nullptr) == kHTOk;
    for (int row = 0; ok && row < kPageRows; row += kBandRows)
      ok = HTHalfToneBand(world, uint32_t(std::min(kBandRows, kPageRows - row)), &engine) == kHTOk;
    ok = ok && HTEndPage(world, nullptr) == kHTOk;
    if (!ok) {
      state.SkipWithError("a band failed");
      break;
    }
  }
  HTEndJob(world, nullptr);
  HTDeinitWorld(&memory, nullptr);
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
