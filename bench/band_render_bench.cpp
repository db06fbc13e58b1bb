// Playing a recorded 600-dpi Letter page band by band: the colour layer
// (RGB byte planes) and the black layer (one bit) of a page of solid,
// hatched and pattern fills, solid and dashed lines, 24-bit photographs at
// 1:1 and 2x and a block of text as glyph runs, against the baseline of
// refilling the same bands white. Pages per minute per layer and for the
// page; the goal is 120 or more for the page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comsvc/cs_memory.h"
#include "demo/layer_painter.h"
#include "demo/recorded_page.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "platform/win/global_memory.h"
#include "render/testing/rl_encoder.h"

namespace {

constexpr uint16_t kWidth = 5100, kRows = 6600, kBandRows = 280;  // 23 bands of 280 rows, one of 160
constexpr uint32_t kGlyphBatchId = 1;  // the black layer holds only the text: ids from 1
constexpr uint16_t kGlyphs = 95, kGlyphWidth = 22, kGlyphHeight = 30, kAdvance = 26, kLinePitch = 40;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A smooth photograph-like picture, red, green and blue per pixel.
std::vector<uint8_t> Photo(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p[(size_t{y} * w + x) * 3];
      q[0] = static_cast<uint8_t>(128 + 120 * std::sin(x * 0.013 + y * 0.007));
      q[1] = static_cast<uint8_t>(128 + 120 * std::cos(y * 0.011));
      q[2] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
  return p;
}

// The glyphs of the text block: fixed pseudo-random strokes, one batch.
rptest::Bytes GlyphBatch() {
  std::vector<rptest::GlyphBits> glyphs;
  uint32_t s = 12345;
  for (uint16_t i = 0; i < kGlyphs; ++i) {
    rptest::GlyphBits g{kGlyphHeight, kGlyphWidth, {}};
    const uint32_t row_bytes = (kGlyphWidth + 31) / 32 * 4;
    g.bits.assign(size_t{row_bytes} * kGlyphHeight, 0);
    for (uint32_t y = 0; y < kGlyphHeight; ++y) {
      s = s * 1664525u + 1013904223u;
      const uint32_t stroke = (s >> 8) & ((1u << kGlyphWidth) - 1);
      for (uint32_t x = 0; x < kGlyphWidth; ++x)
        if (stroke >> x & 1 || x < 3) g.bits[y * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    glyphs.push_back(std::move(g));
  }
  return rptest::GlyphBatchBlock(kGlyphBatchId, 1, glyphs);
}

// The black layer's band lists: lines of glyph runs in the lower half of
// the page, each line within one band.
std::vector<rptest::Bytes> TextBands(uint16_t bands) {
  std::vector<rptest::Bytes> blocks;
  uint32_t s = 99;
  for (uint16_t b = 0; b < bands; ++b) {
    const int16_t top = static_cast<int16_t>(b * kBandRows);
    const int16_t last = static_cast<int16_t>(std::min<int>(top + kBandRows, kRows) - 1);
    rptest::BandList list;
    list.Select(kGlyphBatchId);
    if (b >= 12)
      for (int16_t row = static_cast<int16_t>(top + 4); row + kGlyphHeight <= last; row += kLinePitch) {
        list.Row(row).Col(300);
        for (int chunk = 0; chunk < 3; ++chunk) {
          std::vector<std::array<int16_t, 3>> run;
          for (int i = 0; i < 55; ++i) {
            s = s * 1664525u + 1013904223u;
            run.push_back({0, static_cast<int16_t>(run.empty() && chunk == 0 ? 0 : kAdvance),
                           static_cast<int16_t>((s >> 16) % kGlyphs)});
          }
          list.GlyphRun(run);
        }
      }
    list.EndList();
    blocks.push_back(rptest::BandBlock(static_cast<int32_t>(kGlyphBatchId + 1 + b), b, top, last, list.bytes()));
  }
  return blocks;
}

// The recorded page with its context and band bitmaps, made once.
class Page {
 public:
  Page() {
    dc_.callerWord = 1;
    dc_.sizeMark = kDCStoredSize;
    dc_.pool1 = &general_;
    dc_.pool2 = &lists_;
    dc_.bandPool = &bands_;
    dc_.spillHandle = -1;
    demo::LayerShape colour{kWidth, kRows, kBandRows, 600, kRenderRGB24, true, true};
    demo::LayerShape black{kWidth, kRows, kBandRows, 600, kRenderMono, false, true};
    if (!page_.Open(colour, black, &error_) || !RecordColour() || !WriteText() || !page_.EndRecording(&error_))
      return;
    int32_t st1 = 0, st2 = 0;
    colourBand_ = std::make_unique<BITMAP_OBJ>(&dc_, kWidth, kBandRows, 3, 8, 0, &st1, 0xFF, 1);
    blackBand_ = std::make_unique<BITMAP_OBJ>(&dc_, kWidth, kBandRows, 1, 1, 0, &st2, 0xFF, 1);
    if (st1 < 0 || st2 < 0) error_ = "the band bitmaps cannot be had";
  }
  ~Page() {
    if (pattern_) win::GlobalFree(pattern_);
  }
  const std::string& error() const { return error_; }
  // Plays every band of the layers asked for; false on a failure.
  bool Play(bool colour, bool black) {
    for (uint16_t b = 0; b < page_.bands(); ++b)
      if (!page_.Render(b, colour ? colourBand_.get() : nullptr, black ? blackBand_.get() : nullptr, &error_))
        return false;
    return true;
  }
  // The baseline: the same bands refilled white.
  void White() {
    for (uint16_t b = 0; b < page_.bands(); ++b)
      for (const auto* band : {colourBand_.get(), blackBand_.get()}) {
        const DEVBITMAP* h = band->header;
        std::memset(h->bits, 0xFF, size_t{h->widthBytes} * h->planes * h->height);
        benchmark::DoNotOptimize(h->bits);
      }
  }

 private:
  bool RecordColour() {
    demo::LayerPainter p(&dc_, page_.colour());
    auto fail = [&] {
      error_ = p.error();
      return false;
    };
    // Solid patches.
    for (uint32_t i = 0; i < 48; ++i) {
      const uint32_t x = 200 + (i % 12) * 390, y = 200 + (i / 12) * 260;
      if (!p.Rect(x, y, x + 360, y + 230, Rgb(i * 5, 255 - i * 5, (i * 37) & 0xFF))) return fail();
    }
    // Hatched brushes, six styles, and a pattern brush.
    for (uint16_t i = 0; i < 12; ++i) {
      uint8_t logical[16] = {2};
      const uint32_t c = Rgb(20 * i, 80, 200 - 10 * i);
      std::memcpy(logical + 2, &c, 4);
      logical[6] = static_cast<uint8_t>(i % 6);
      const uint32_t x = 200 + i * 390;
      if (!p.Fill(x, 1300, x + 360, 1800, logical)) return fail();
    }
    pattern_ = win::GlobalAlloc(win::kGhnd, sizeof(DEVBITMAP));
    auto* bm = static_cast<DEVBITMAP*>(win::GlobalLock(pattern_));
    bm->width = 8, bm->height = 8, bm->widthBytes = 2, bm->planes = 1, bm->bitsPixel = 1;
    bm->bits = patternBits_;
    win::GlobalUnlock(pattern_);
    uint8_t logical[16] = {3};
    const uint16_t handle = static_cast<uint16_t>(pattern_);
    std::memcpy(logical + 6, &handle, 2);
    if (!p.Fill(200, 1900, 4900, 2300, logical)) return fail();
    // Solid and dashed lines.
    const uint32_t dashes[2] = {24, 12};
    const CVPENSTYLE dashed{36, 2, dashes};
    for (int16_t i = 0; i < 120; ++i) {
      const std::vector<CVPOINT> line = {{200, static_cast<int16_t>(2400 + i * 8)},
                                         {4900, static_cast<int16_t>(2500 + i * 6)}};
      if (!p.Polyline(line, Rgb(200, 0, i), i % 2 ? &dashed : nullptr)) return fail();
    }
    // Photographs: 1:1 and 2x.
    const std::vector<uint8_t> photo = Photo(1600, 1000), small = Photo(800, 500);
    if (!p.Rgb(photo.data(), 1600 * 3, 200, 3500, 1600, 1000)) return fail();
    demo::LayerPainter twice(&dc_, page_.colour(), 2, 1);
    if (!twice.Rgb(small.data(), 800 * 3, 1100, 1750, 800, 500)) return fail();
    return true;
  }
  bool WriteText() {
    RLDEVICE* store = page_.blackStore();
    std::vector<rptest::Bytes> blocks{GlyphBatch()};
    for (rptest::Bytes& b : TextBands(page_.bands())) blocks.push_back(std::move(b));
    for (const rptest::Bytes& b : blocks)
      for (size_t at = 0; at < b.size(); at += 0xFFFF) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(b.size() - at, 0xFFFF));
        if (const int32_t st = RLWriteBlock(store, b.data() + at, n, 1u << 30); st != 0) {
          error_ = "the text block was refused (status " + std::to_string(st) + ")";
          return false;
        }
      }
    return true;
  }

  CSMemCollection general_, lists_{256 << 20}, bands_;
  DeviceContext dc_;
  demo::RecordedPage page_{&dc_, false};
  std::unique_ptr<BITMAP_OBJ> colourBand_, blackBand_;
  win::HGlobal pattern_ = 0;
  uint8_t patternBits_[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xF0, 0, 0x0F, 0, 0xF0, 0, 0x0F, 0};
  std::string error_;
};

Page& ThePage() {
  static Page page;
  return page;
}

// Pages per minute are counted in wall-clock time, as a printer waits for
// the page. Seconds a page takes to refill white, for the ratios.
double g_white_seconds = 0;

template <typename Body>
void Run(benchmark::State& state, Body body) {
  Page& page = ThePage();
  if (!page.error().empty()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!body(page)) {
      state.SkipWithError(page.error().c_str());
      return;
    }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
  state.counters["ppm"] = 60.0 / seconds;
  if (g_white_seconds > 0) state.counters["x_white"] = seconds / g_white_seconds;
}

void BM_WhiteBands(benchmark::State& state) {
  Page& page = ThePage();
  if (!page.error().empty()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) page.White();
  g_white_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
  state.counters["ppm"] = 60.0 / g_white_seconds;
}
BENCHMARK(BM_WhiteBands)->Unit(benchmark::kMillisecond);

void BM_ColourLayer(benchmark::State& state) { Run(state, [](Page& p) { return p.Play(true, false); }); }
BENCHMARK(BM_ColourLayer)->Unit(benchmark::kMillisecond);

void BM_BlackLayer(benchmark::State& state) { Run(state, [](Page& p) { return p.Play(false, true); }); }
BENCHMARK(BM_BlackLayer)->Unit(benchmark::kMillisecond);

void BM_Page(benchmark::State& state) { Run(state, [](Page& p) { return p.Play(true, true); }); }
BENCHMARK(BM_Page)->Unit(benchmark::kMillisecond);

}  // namespace
