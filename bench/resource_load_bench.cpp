// Loading the largest resource module (RESPACK, as every job's process
// loads it at start) into a resource table and finding its strings,
// against the baseline of reading the same file into a buffer of its size
// with one read. The ratio shows what indexing and any further copy cost
// over the read itself; the buffers are fresh each time, as in a new
// process, so their first-touch faults count on both sides.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/win/resource_file.h"

namespace {

const std::filesystem::path kModule = std::filesystem::path(BREVANT_DRIVERS_DIR) / "respack.res";

void BM_ReadFileBaseline(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = ::open(kModule.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      state.SkipWithError("respack.res cannot be read");
      return;
    }
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(st.st_size));
    benchmark::DoNotOptimize(::read(fd, bytes.get(), static_cast<size_t>(st.st_size)));
    ::close(fd);
    benchmark::DoNotOptimize(bytes.get());
  }
}

void BM_LoadResourceTable(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<win::ResourceTable> table;
    if (win::ResourceTable::Load(kModule, &table) != win::Status::Ok) {
      state.SkipWithError("respack.res cannot be loaded");
      return;
    }
    for (uint32_t id : table->Ids(win::kRtString)) benchmark::DoNotOptimize(table->Find(win::kRtString, id));
  }
}

BENCHMARK(BM_ReadFileBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadResourceTable)->Unit(benchmark::kMicrosecond);

}  // namespace
