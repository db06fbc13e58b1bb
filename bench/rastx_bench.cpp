// RASTX's blit rows against a per-pixel interpreter of the same raster
// expressions (the baseline): prepared codes should run at least 4 times,
// composed codes twice as fast.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/common/rop3.h"
#include "plugins/rastx/blit_routines.h"

namespace {

constexpr uint16_t kWidth = 2400;  // a row of a page at 300 dpi
constexpr uint16_t kPatternWidth = 8;

struct Row {
  std::vector<uint8_t> dst = std::vector<uint8_t>(3 * kWidth), src = std::vector<uint8_t>(3 * kWidth),
                       bits = std::vector<uint8_t>(kWidth / 8 + 1), pattern = std::vector<uint8_t>(3 * kPatternWidth);
  Row() {
    uint32_t s = 7;
    for (auto* v : {&dst, &src, &bits, &pattern})
      for (uint8_t& b : *v) b = uint8_t((s = s * 1664525u + 1013904223u) >> 24);
  }
};

// What a blit row would be without routines: the expression read token by
// token for every pixel.
void Interpret(uint8_t code, bool mono, const Row& in, Row& out) {
  const char* rpn = kRop3Table[code].rpn;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < kWidth; ++i) {
      uint8_t stack[12];
      int n = 0;
      for (const char* t = rpn; *t; ++t) {
        switch (*t) {
          case 'D': stack[n++] = out.dst[size_t(k) * kWidth + size_t(i)]; break;
          case 'S':
            stack[n++] = mono ? ((in.bits[size_t(i) / 8] >> (7 - i % 8)) & 1 ? 255 : 0) : in.src[size_t(k) * kWidth + size_t(i)];
            break;
          case 'P': stack[n++] = in.pattern[size_t(k) * kPatternWidth + size_t(i) % kPatternWidth]; break;
          case '0': stack[n++] = 0; break;
          case 'n': stack[n - 1] = uint8_t(255 - stack[n - 1]); break;
          case 'a': --n; stack[n - 1] = std::min(stack[n - 1], stack[n]); break;
          case 'o': --n; stack[n - 1] = std::max(stack[n - 1], stack[n]); break;
          case 'x': --n; stack[n - 1] = uint8_t(stack[n - 1] ^ stack[n]); break;
        }
      }
      out.dst[size_t(k) * kWidth + size_t(i)] = stack[0];
    }
}

void BM_Interpreter(benchmark::State& state, uint8_t code, bool mono) {
  Row row;
  for (auto _ : state) {
    Interpret(code, mono, row, row);
    benchmark::DoNotOptimize(row.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}

void BM_Routine(benchmark::State& state, uint8_t code, bool mono) {
  Row row;
  int16_t status = 0;
  const render24::BlitRoutine r = render24::RPBuildBlitCode(
      code, 3, 0x404040, kWidth, kWidth, kPatternWidth, 0, kWidth,
      mono ? render24::kSourceMono : render24::kSourceBytes, 0x000000, 0xFFFFFF, 0, &status);
  for (auto _ : state) {
    render24::RunBlitRow(r, mono ? row.bits.data() : row.src.data(), row.dst.data(), row.pattern.data());
    benchmark::DoNotOptimize(row.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}

// Prepared: a copy, a glyph (mono source with pattern), a pattern fill.
BENCHMARK_CAPTURE(BM_Routine, prepared_copy_CC, 0xCC, false);
BENCHMARK_CAPTURE(BM_Interpreter, prepared_copy_CC, 0xCC, false);
BENCHMARK_CAPTURE(BM_Routine, prepared_glyph_E2, 0xE2, true);
BENCHMARK_CAPTURE(BM_Interpreter, prepared_glyph_E2, 0xE2, true);
BENCHMARK_CAPTURE(BM_Routine, prepared_pattern_B8, 0xB8, false);
BENCHMARK_CAPTURE(BM_Interpreter, prepared_pattern_B8, 0xB8, false);
// Composed: short and long expressions.
BENCHMARK_CAPTURE(BM_Routine, composed_64, 0x64, false);
BENCHMARK_CAPTURE(BM_Interpreter, composed_64, 0x64, false);
BENCHMARK_CAPTURE(BM_Routine, composed_68, 0x68, false);
BENCHMARK_CAPTURE(BM_Interpreter, composed_68, 0x68, false);
BENCHMARK_CAPTURE(BM_Routine, composed_mono_1B, 0x1B, true);
BENCHMARK_CAPTURE(BM_Interpreter, composed_mono_1B, 0x1B, true);

}  // namespace
