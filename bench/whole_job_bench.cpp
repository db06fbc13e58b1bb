// One page as a whole print job, two ways, in the same run: the test page
// from its drawing calls through KGRAPH, the spooler's job and its runner,
// DRVSHIM, GFXDRV, RENDPIPE and the engine to the framed stream; and the
// raster page's road (the page recorded straight into render lists and
// printed through the same engine). Model 1, normal mode, plain paper.
// Each reports seconds per page ("s_per_page") and its ratio to a bare
// Floyd-Steinberg loop over the four inks of a Letter page at 600 dpi run
// in the same process ("x_FS"); the whole job also its ratio to the raster
// road's ("x_raster"). The document as the demo prints it adds the printed page
// as PNG.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/fs_yardstick.h"
#include "demo/document_road.h"
#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/test_page.h"

namespace {

namespace fs = std::filesystem;

bench::Root& TheRoot() {
  static bench::Root root("bench-whole-job");
  return root;
}

// The two roads print on printers of their own ports, so that the raster
// job's virtual printer never meets the document's.
struct Jobs {
  demo::PrintJob raster, document;
  demo::PageRaster page;
  bool ok = false;
  Jobs() {
    TheRoot();
    raster.model = document.model = u"CV Brevant B87 Printer";
    raster.printer = u"Raster road";
    document.printer = u"Whole job";
    document.port = u"LPT2:";
    std::string error;
    ok = demo::SetUpPrinter(raster, &error) && demo::SetUpPrinter(document, &error) &&
         demo::SetUpDocumentPrinting(document, &error);
    if (ok) page = demo::MakeTestPage(raster.width, raster.height, "bench");
  }
};

Jobs& TheJobs() { return bench::Late<Jobs>::Get(); }

double g_raster_seconds = 0;

template <class F>
double Timed(benchmark::State& state, F f) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!f(&error)) {
      state.SkipWithError(error.c_str());
      return 0;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double per_page = total / double(state.iterations());
  state.counters["s_per_page"] = per_page;
  bench::ReportFS(state, per_page);
  return per_page;
}

void BM_RasterRoad(benchmark::State& state) {
  Jobs& j = TheJobs();
  if (!j.ok) return state.SkipWithError("the printers cannot be set up");
  std::vector<uint8_t> stream;
  g_raster_seconds = Timed(state, [&](std::string* error) {
    demo::RasterSource source(j.page);
    return demo::PrintPage(j.raster, source, &stream, error);
  });
}
BENCHMARK(BM_RasterRoad)->Unit(benchmark::kMillisecond);

void BM_WholeJob(benchmark::State& state) {
  Jobs& j = TheJobs();
  if (!j.ok) return state.SkipWithError("the printers cannot be set up");
  demo::PrintedDocument printed;
  const double seconds = Timed(state, [&](std::string* error) {
    return demo::PrintDocument(j.document, "bench", {}, &printed, error);
  });
  if (g_raster_seconds > 0 && seconds > 0) state.counters["x_raster"] = seconds / g_raster_seconds;
}
BENCHMARK(BM_WholeJob)->Unit(benchmark::kMillisecond);

void BM_DocumentAsTheDemo(benchmark::State& state) {
  Jobs& j = TheJobs();
  if (!j.ok) return state.SkipWithError("the printers cannot be set up");
  demo::PrintedDocument printed;
  const std::string png = (TheRoot().path() / "document.png").string();
  Timed(state, [&](std::string* error) {
    return demo::PrintDocument(j.document, "bench", {}, &printed, error) &&
           demo::PrintedPicture(printed.stream, j.document, png, error);
  });
}
BENCHMARK(BM_DocumentAsTheDemo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAndEnd<Jobs>(argc, argv); }
