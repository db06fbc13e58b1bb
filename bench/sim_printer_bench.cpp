// The simulated printer on the demo's test page (model 1) in draft, best
// and photo-paper modes (mode 0, 1 and 2): the printer's stream printed into its page
// (PrintStream), the printed page drawn as PNG (WritePagePng), and
// simprinter run as a program on the stream, as the whole-job tests run
// it, on one copy of the page and on two. Each reports its seconds per
// page and the page faults they took ("s_per_page", "faults_per_page": the
// program's own CPU seconds and faults), and the seconds' ratio to a bare
// Floyd-Steinberg loop over the four inks of a Letter page at 600 dpi
// measured in the same run ("x_FS"). A first touch of memory costs a fault
// each 4 KB, which on some machines costs more than the work on the bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/fs_yardstick.h"
#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/test_page.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bench::Root& TheRoot() {
  static bench::Root root("bench-sim-printer");
  return root;
}

enum Mode { kDraft, kBest, kPhoto, kModes };
const char* const kModeNames[kModes] = {"draft", "best", "photo"};
const char16_t* const kPrinters[kModes] = {u"Bench draft", u"Bench best", u"Bench photo"};

// The test page's stream in each mode, and the same as a file (once and
// twice over: two jobs of a page each).
struct Streams {
  std::array<std::vector<uint8_t>, kModes> bytes;
  std::array<std::array<fs::path, 2>, kModes> files;
  std::string error;
  Streams() {
    TheRoot();
    for (int m = 0; m < kModes && error.empty(); ++m) {
      demo::PrintJob job;
      job.model = u"CV Brevant B87 Printer";
      job.printer = kPrinters[m];
      job.quality = m == kDraft ? 2 : m == kBest ? 0 : 1;
      if (m == kPhoto) job.media = 0xD00D;  // premium photo paper
      if (!demo::SetUpPrinter(job, &error)) break;
      const demo::PageRaster page = demo::MakeTestPage(job.width, job.height, "bench");
      demo::RasterSource source(page);
      if (!demo::PrintPage(job, source, &bytes[m], &error)) break;
      for (int copies = 1; copies <= 2; ++copies) {
        files[m][copies - 1] = TheRoot().path() / (std::string(kModeNames[m]) + "-" + std::to_string(copies) + ".prn");
        std::ofstream out(files[m][copies - 1], std::ios::binary);
        for (int c = 0; c < copies; ++c) out.write(reinterpret_cast<const char*>(bytes[m].data()), bytes[m].size());
        if (!out.flush()) error = "cannot write " + files[m][copies - 1].string();
      }
    }
  }
};

Streams& TheStreams() { return bench::Late<Streams>::Get(); }

long Faults() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt + use.ru_majflt;
}

// Runs `work` (false: it failed) in each iteration; reports per page.
template <class F>
void PerPage(benchmark::State& state, F work) {
  double seconds = 0;
  long faults = 0;
  for (auto _ : state) {
    const long faults_before = Faults();
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return state.SkipWithError("the printer failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    faults += Faults() - faults_before;
  }
  const auto n = double(state.iterations());
  state.counters["s_per_page"] = seconds / n;
  state.counters["faults_per_page"] = double(faults) / n;
  bench::ReportFS(state, seconds / n);
}

void BM_PrintStream(benchmark::State& state) {
  const Streams& s = TheStreams();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const std::vector<uint8_t>& stream = s.bytes[state.range(0)];
  PerPage(state, [&] {
    const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
    return run.ok() && run.pages.size() == 1;
  });
}

void BM_PagePicture(benchmark::State& state) {
  const Streams& s = TheStreams();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const std::vector<uint8_t>& stream = s.bytes[state.range(0)];
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
  if (run.pages.size() != 1) return state.SkipWithError("no page");
  const fs::path file = TheRoot().path() / "page.png";
  PerPage(state, [&] { return printer::WritePagePng(run.pages.front(), file); });
}

// simprinter -q on a stream file, its own CPU seconds and faults; false
// when it cannot be run or fails.
bool RunSimprinter(const fs::path& stream, double* cpu_seconds, long* faults) {
  const std::string program = std::string(BREVANT_DRIVERS_DIR) + "/simprinter";
  const std::string out = (TheRoot().path() / "pages").string();
  std::vector<std::string> args = {program, "-q", "-o", out, stream.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  *cpu_seconds = (double(use.ru_utime.tv_sec) + double(use.ru_stime.tv_sec)) +
                 (double(use.ru_utime.tv_usec) + double(use.ru_stime.tv_usec)) / 1e6;
  *faults = use.ru_minflt + use.ru_majflt;
  return true;
}

void BM_Simprinter(benchmark::State& state) {
  const Streams& s = TheStreams();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const auto copies = int(state.range(1));
  const fs::path& file = s.files[state.range(0)][copies - 1];
  double cpu = 0;
  long faults = 0;
  for (auto _ : state) {
    double run_cpu = 0;
    long run_faults = 0;
    if (!RunSimprinter(file, &run_cpu, &run_faults)) return state.SkipWithError("simprinter failed");
    cpu += run_cpu;
    faults += run_faults;
  }
  const double pages = double(state.iterations()) * copies;
  state.counters["s_per_page"] = cpu / pages;
  state.counters["faults_per_page"] = double(faults) / pages;
  bench::ReportFS(state, cpu / pages);
}

void Modes(benchmark::internal::Benchmark* b) {
  b->ArgName("mode");
  for (int m = 0; m < kModes; ++m) b->Arg(m);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PrintStream)->Apply(Modes);
BENCHMARK(BM_PagePicture)->Apply(Modes);
BENCHMARK(BM_Simprinter)
    ->ArgNames({"mode", "pages"})
    ->ArgsProduct({{kDraft, kBest, kPhoto}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunAndEnd<Streams>(argc, argv); }
