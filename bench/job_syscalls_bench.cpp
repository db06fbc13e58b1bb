// The system calls of one document job (model 1, normal mode, plain
// paper): the page's drawing calls through KGRAPH, the spooler's job,
// DRVSHIM, GFXDRV, RENDPIPE, RASTX and the engine to the framed stream on
// the port. Counted by tracing the printing process (bench/syscall_count.h),
// so the figure holds on any machine: "syscalls" for the first job after
// the printer is set up, and for the job after that, once what a process
// keeps from job to job is in place. The time reported is the traced run's
// and means nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_root.h"
#include "bench/syscall_count.h"
#include "demo/document_road.h"

namespace {

bench::Root& TheRoot() {
  static bench::Root root("bench-job-syscalls");
  return root;
}

// Lives in the child only.
demo::PrintJob* g_job = nullptr;

bool SetUp(std::string* error) {
  g_job = new demo::PrintJob();
  g_job->model = u"CV Brevant B87 Printer";
  return demo::SetUpPrinter(*g_job, error) && demo::SetUpDocumentPrinting(*g_job, error);
}

bool PrintOne(std::string* error) {
  demo::PrintedDocument printed;
  return demo::PrintDocument(*g_job, "bench", {}, &printed, error);
}

void Count(benchmark::State& state, bool warm) {
  TheRoot();
  for (auto _ : state) {
    const bench::SyscallCount count = bench::CountSyscalls(
        [warm](std::string* error) { return SetUp(error) && (!warm || PrintOne(error)); }, PrintOne);
    if (count.calls < 0) return state.SkipWithError(count.error.c_str());
    state.counters["syscalls"] = double(count.calls);
  }
}

void BM_FirstDocumentJob(benchmark::State& state) { Count(state, false); }
BENCHMARK(BM_FirstDocumentJob)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NextDocumentJob(benchmark::State& state) { Count(state, true); }
BENCHMARK(BM_NextDocumentJob)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
