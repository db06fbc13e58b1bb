#pragma once
// What the halftoning benchmarks share: a 600-dpi Letter page of a
// photograph band by band, the engine's side of the callback table, and the
// library's tables from the build.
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

namespace bench_ht {

constexpr int kWidth = 5100;     // 8.5 inches
constexpr int kPageRows = 6600;  // 11 inches
constexpr int kBandRows = 64;
constexpr int kMargin = 150;  // a quarter inch each side stays white
constexpr int kInks = 4;

// The library's tables come from the build's printer-driver directory,
// beside this program's folder.
inline bool LoadTables() {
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

// A band of a photograph between white margins: smooth colour with grain,
// changing from row to row. A page repeats it down its length.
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

// The engine's side: the band's rows handed out one by one, each with its
// own bytes as in the engine's band bitmaps, and one output raster lent per
// output row.
struct BandEngine {
  PhotoBand band;
  int next = 0;
  THTDye dyes[kInks];
  std::vector<std::vector<uint8_t>> rows;
  std::vector<THTPlane> planes;
  THTRaster raster{};

  explicit BandEngine(uint16_t levels) {
    const int32_t kinds[kInks] = {kHTDyeKHigh, kHTDyeCHigh, kHTDyeMHigh, kHTDyeYHigh};
    for (int i = 0; i < kInks; ++i) {
      dyes[i] = THTDye{kinds[i], levels, 600, 600, {}};
      for (int b = 0; b < (levels > 2 ? (levels == 8 ? 3 : 2) : 1); ++b) rows.emplace_back(kWidth / 8 + 1);
    }
    for (auto& r : rows) planes.push_back(THTPlane{r.data(), uint16_t(r.size()), 0, 0, 1});
    raster = THTRaster{dyes, planes.data(), uint16_t(planes.size()), kInks, 0, 600};
  }
  static BandEngine* Of(void* c) { return static_cast<BandEngine*>(c); }
  static int32_t Input(THTChunky* row, void* c) {
    BandEngine* e = Of(c);
    const size_t y = size_t(e->next++ % kBandRows);
    for (int q = 0; q < 3; ++q) row->plane[q] = THTPlane{e->band.rgb[q].data() + y * kWidth, kWidth, 0, kWidth, 1};
    return 0;
  }
  static int32_t Raster(THTRaster** r, void* c) {
    BandEngine* e = Of(c);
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

// A halftoning job over the engine in one algorithm, open while it lives.
class Job {
 public:
  Job(BandEngine& engine, int32_t algorithm) {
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
    table_.SendRasterMayYield = BandEngine::NoYield;
    table_.GetInputRasterChunkyRow = BandEngine::Input;
    table_.GetCVRaster = BandEngine::Raster;
    table_.SendCVRaster = BandEngine::Send;
    open_ = HTInitWorld(&memory_, &world_, nullptr) == kHTOk && HTSetHTCB(world_, &table_, nullptr) == kHTOk &&
            HTStartJob(world_, nullptr) == kHTOk && HTSetConfiguration(world_, &config, nullptr) == kHTOk;
  }
  ~Job() {
    if (open_) HTEndJob(world_, nullptr);
    if (world_) HTDeinitWorld(&memory_, nullptr);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool open() const { return open_; }
  THTWorld* world() const { return world_; }

 private:
  HTCBTABLE table_{};
  CSMemObject memory_ = nullptr;
  THTWorld* world_ = nullptr;
  bool open_ = false;
};

}  // namespace bench_ht
