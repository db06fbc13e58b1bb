// A multi-megabyte job written to the simulated printer on LPT1 through the
// language monitor's two paths: the plain port (the baseline) and an MLC
// channel, each iteration opening the path, writing the job in the
// monitor's 64 KB pieces and closing. The channel path reports its rate as
// a share of the plain path's measured in the same run ("x_plain").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "io/iopaths/iopaths_exports.h"
#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "platform/printer/tests/page_stream.h"
#include "platform/win/ini_file.h"

namespace {

// A runtime root of the bench's own, its drivers those of the build (CHANLINK
// starts PORTHOST from there), and the printer behind LPT1.
struct Bench {
  bench::Root root{"bench-iopaths"};
  std::unique_ptr<par::Device> device;
  std::unique_ptr<printer::PortPrinter> printer;
  std::vector<uint8_t> job;

  Bench() {
    win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"CV Simulated Series,LPT1", u"CableTest", u"0200");
    device = std::make_unique<par::Device>("LPT1");
    printer = std::make_unique<printer::PortPrinter>(*device, printer::PortPrinter::Options{});
    // Small pages, one after another, to about 4 MB.
    using namespace stream_bytes;
    const Bytes page = Cat({Move(1), Frame(0, kSweepData), Sweep(7), Frame(0, {}), Move(2), Move(5)});
    while (job.size() < (size_t{4} << 20)) job.insert(job.end(), page.begin(), page.end());
  }
  ~Bench() {
    printer.reset();
    device.reset();
  }
};

Bench& TheBench() { return bench::Late<Bench>::Get(); }

double& PlainSecondsPerJob() {
  static double seconds = 0;
  return seconds;
}

// Opens the path that "Bidi" chooses, writes the job and closes; false at a
// failure or when the other path was taken.
bool PrintJob(Bench& b, uint8_t want_kind) {
  IoPathPort p{};
  p.channel_type = 1;
  p.psid = 2;
  IoPathTable t{};
  if (!StartupPath(&p, &t)) return false;
  bool ok = p.path_kind == want_kind;
  for (size_t at = 0; ok && at < b.job.size();) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(b.job.size() - at, 0xFFFF));
    uint32_t count = 0;
    ok = t.write(&p, b.job.data() + at, n, &count) == 1;
    at += count;
  }
  return t.close(&p) == 1 && ok;
}

double TimedJobs(benchmark::State& state, uint8_t kind) {
  Bench& b = TheBench();
  win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"Common", u"Bidi", kind == 1 ? u"0100" : u"0000");
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!PrintJob(b, kind)) {
      state.SkipWithError("the job did not go through the path");
      return 0;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    b.device->ClearLog();  // the device keeps every byte it took
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.job.size()));
  return total / static_cast<double>(state.iterations());
}

void BM_PlainPath(benchmark::State& state) { PlainSecondsPerJob() = TimedJobs(state, 0); }
BENCHMARK(BM_PlainPath)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs after the plain path, whose time it is measured against.
void BM_ChannelPath(benchmark::State& state) {
  const double seconds = TimedJobs(state, 1);
  if (seconds > 0 && PlainSecondsPerJob() > 0) state.counters["x_plain"] = PlainSecondsPerJob() / seconds;
}
BENCHMARK(BM_ChannelPath)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::RunAndEnd<Bench>(argc, argv); }
