// The column encoder of the sweep data stream against a plain copy of the
// same bytes: columns of a black sweep (150 rows each) cut from halftoned
// rows of three densities.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/device/column_encoder.h"

namespace {

constexpr uint32_t kRows = 150;
constexpr size_t kColumns = 2048;

// Each byte is inked with the given chance; inked bytes hold random dots.
std::vector<uint8_t> Columns(int ink_percent) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> percent(0, 99), byte(1, 255);
  std::vector<uint8_t> data(kRows * kColumns);
  for (uint8_t& b : data) b = percent(random) < ink_percent ? static_cast<uint8_t>(byte(random)) : 0;
  return data;
}

void BM_EncodeColumns(benchmark::State& state) {
  const std::vector<uint8_t> data = Columns(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(ColumnEncoder::MaxEncodedSize(kRows) * kColumns);
  const ColumnEncoder encoder;
  for (auto _ : state) {
    uint8_t* to = out.data();
    for (size_t c = 0; c < kColumns; ++c) to += encoder.Encode(data.data() + c * kRows, kRows, to);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_EncodeColumns)->Arg(5)->Arg(40)->Arg(100);

void BM_CopyColumnsBaseline(benchmark::State& state) {
  const std::vector<uint8_t> data = Columns(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    for (size_t c = 0; c < kColumns; ++c) std::memcpy(out.data() + c * kRows, data.data() + c * kRows, kRows);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_CopyColumnsBaseline)->Arg(5)->Arg(40)->Arg(100);

}  // namespace
