// The whole demo road for one Letter page in normal mode, stage by stage:
// the picture decoded and scaled band by band, the page through the engine
// to the printer's bytes, the simulated printer, and the printed page
// written as PNG; and the demo's whole page as its process prints it. Each
// stage reports its time as a ratio to a bare Floyd-Steinberg loop over the
// four inks of a Letter page at 600 dpi measured in the same run ("x_FS").
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/fs_yardstick.h"
#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/test_page.h"
#include "platform/png/png_reader.h"
#include "platform/png/png_writer.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"

namespace {

namespace fs = std::filesystem;

bench::Root& TheRoot() {
  static bench::Root root("bench-demo-road");
  return root;
}

struct Job {
  demo::PrintJob job;
  demo::PageRaster page;
  bool ok = false;
  Job() {
    TheRoot();
    job.model = u"CV Brevant B87 Printer";
    std::string error;
    ok = demo::SetUpPrinter(job, &error);
    if (ok) page = demo::MakeTestPage(job.width, job.height, "bench");
  }
};

Job& TheJob() { return bench::Late<Job>::Get(); }

template <class F>
void Timed(benchmark::State& state, F f) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!f()) {
      state.SkipWithError("the stage failed");
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  bench::ReportFS(state, total / double(state.iterations()));
}

// The yardstick itself, for its time beside the others.
void BM_FloydSteinberg(benchmark::State& state) {
  std::vector<uint8_t> bits(size_t(bench::kFsWidth + 7) / 8 * bench::kFsHeight);
  Timed(state, [&] {
    bench::FloydSteinbergPage(bench::FsGrey().data(), bits.data());
    benchmark::DoNotOptimize(bits.data());
    return true;
  });
}
BENCHMARK(BM_FloydSteinberg)->Unit(benchmark::kMillisecond);

// The test page as a picture file; empty when it cannot be written.
fs::path PictureFile() {
  static const fs::path file = [] {
    Job& j = TheJob();
    const fs::path f = TheRoot().path() / "picture.png";
    pngio::PngWriter w;
    if (!j.ok || !w.Open(f, j.page.width, j.page.height, pngio::PngWriter::Colour::kRgb)) return fs::path();
    for (uint32_t y = 0; y < j.page.height; ++y) w.WriteRow(&j.page.rgb[size_t(y) * j.page.width * 3]);
    return w.Finish() ? f : fs::path();
  }();
  return file;
}

// The test page as a picture file, read back and scaled to the page.
void BM_PictureIn(benchmark::State& state) {
  Job& j = TheJob();
  const fs::path file = PictureFile();
  if (!j.ok || file.empty()) return state.SkipWithError("no job or no picture");
  std::vector<uint8_t> row(size_t(j.job.width) * 3);
  Timed(state, [&] {
    pngio::PngReader r;
    if (!r.Open(file, pngio::PngReader::Format::kRgb)) return false;
    demo::PictureSource source(r, j.job.width, j.job.height);
    for (uint32_t y = 0; y < j.job.height; ++y)
      if (!source.ColourRow(y, row.data())) return false;
    return true;
  });
}
BENCHMARK(BM_PictureIn)->Unit(benchmark::kMillisecond);

// The page through the engine into the printer's bytes (bands filled,
// halftoned, cut into sweeps, framed and spooled).
void BM_Engine(benchmark::State& state) {
  Job& j = TheJob();
  if (!j.ok) return state.SkipWithError("no job");
  std::vector<uint8_t> stream;
  Timed(state, [&] {
    demo::RasterSource source(j.page);
    std::string error;
    return demo::PrintPage(j.job, source, &stream, &error);
  });
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond);

// The same page with the ordered dither (algorithm 0) in place of the
// device mode's error diffusion.
void BM_EngineOrderedDither(benchmark::State& state) {
  Job& j = TheJob();
  if (!j.ok) return state.SkipWithError("no job");
  const uint32_t chosen = j.job.page.halftoning;
  j.job.page.halftoning = 0;
  std::vector<uint8_t> stream;
  Timed(state, [&] {
    demo::RasterSource source(j.page);
    std::string error;
    return demo::PrintPage(j.job, source, &stream, &error);
  });
  j.job.page.halftoning = chosen;
}
BENCHMARK(BM_EngineOrderedDither)->Unit(benchmark::kMillisecond);

std::vector<uint8_t>& Stream() {
  static std::vector<uint8_t> stream = [] {
    std::vector<uint8_t> s;
    Job& j = TheJob();
    demo::RasterSource source(j.page);
    std::string error;
    if (j.ok) demo::PrintPage(j.job, source, &s, &error);
    return s;
  }();
  return stream;
}

void BM_Printer(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream();
  if (stream.empty()) return state.SkipWithError("no stream");
  Timed(state, [&] { return printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{}).ok(); });
}
BENCHMARK(BM_Printer)->Unit(benchmark::kMillisecond);

void BM_PngOut(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream();
  if (stream.empty()) return state.SkipWithError("no stream");
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
  if (run.pages.empty()) return state.SkipWithError("no page");
  const fs::path file = TheRoot().path() / "printed.png";
  Timed(state, [&] { return printer::WritePagePng(run.pages.front(), file); });
}
BENCHMARK(BM_PngOut)->Unit(benchmark::kMillisecond);

// The demo's road as a whole: the picture file in, the printed PNG out.
void BM_WholeRoad(benchmark::State& state) {
  Job& j = TheJob();
  const fs::path file = PictureFile();
  if (!j.ok || file.empty()) return state.SkipWithError("no job or no picture");
  const std::string printed = (TheRoot().path() / "printed.png").string();
  std::vector<uint8_t> stream;
  Timed(state, [&] {
    pngio::PngReader r;
    if (!r.Open(file, pngio::PngReader::Format::kRgb)) return false;
    demo::PictureSource source(r, j.job.width, j.job.height);
    std::string error;
    return demo::PrintPage(j.job, source, &stream, &error) && demo::PrintedPicture(stream, j.job, printed, &error);
  });
}
BENCHMARK(BM_WholeRoad)->Unit(benchmark::kMillisecond);

// What the demo process does for one raster page: the test page made (its
// colour layer read as the run's earlier page of this size left it),
// printed through the engine, printed by the simulated printer and written
// as PNG.
void BM_DemoPage(benchmark::State& state) {
  Job& j = TheJob();
  if (!j.ok) return state.SkipWithError("no job");
  const std::string printed = (TheRoot().path() / "printed.png").string();
  const fs::path pictures = TheRoot().path() / "test-page-cache";
  demo::MakeTestPage(j.job.width, j.job.height, "bench", pictures);  // the run's first page
  std::vector<uint8_t> stream;
  Timed(state, [&] {
    const demo::PageRaster page = demo::MakeTestPage(j.job.width, j.job.height, "bench", pictures);
    demo::RasterSource source(page);
    std::string error;
    return demo::PrintPage(j.job, source, &stream, &error) && demo::PrintedPicture(stream, j.job, printed, &error);
  });
}
BENCHMARK(BM_DemoPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAndEnd<Job>(argc, argv); }
