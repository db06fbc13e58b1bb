// Bitmap blits played band by band: 1-bit pictures drawn through a solid
// brush (raster operation 0xB8, as text and line art arrive) onto a mono
// band, and 24-bit planar photographs copied onto a band of three 1-bit
// planes, each pixel dithered; each against the baseline of the same
// areas filled by the brush. The ratio shows what converting and combining
// the pictures' pixels costs over writing them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/band_page.h"
#include "engine/common/bitmap_obj.h"
#include "render/rendpipe.h"
#include "render/testing/rl_encoder.h"

namespace {

using bench::BandPage;
using rptest::BandList;
using rptest::Bytes;

constexpr uint16_t kBands = 4, kRows = 128, kWidth = 2048;
constexpr uint16_t kPictures = 9, kPictureWidth = 200, kPictureRows = 100, kPitch = 224;
constexpr uint32_t kBlack = kSolidBrushId;  // a solid brush of colour 0

// Strokes of fixed pseudo-random lengths, as a line of glyphs would look.
Bytes StrokeBits(uint16_t row_bytes) {
  Bytes bits(size_t{row_bytes} * kPictureRows, 0);
  uint32_t s = 7;
  for (uint16_t y = 0; y < kPictureRows; ++y)
    for (uint16_t x = 0; x < kPictureWidth; ++x) {
      s = s * 1664525u + 1013904223u;
      if ((s >> 28) < 5) bits[size_t{y} * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return bits;
}

// A smooth photograph-like picture in three planes of bytes per row.
Bytes PhotoBits() {
  Bytes bits(size_t{kPictureWidth} * 3 * kPictureRows);
  for (uint16_t y = 0; y < kPictureRows; ++y)
    for (uint16_t x = 0; x < kPictureWidth; ++x) {
      uint8_t* row = &bits[size_t{y} * 3 * kPictureWidth];
      row[x] = static_cast<uint8_t>(128 + 120 * std::sin(x * 0.05 + y * 0.03));
      row[kPictureWidth + x] = static_cast<uint8_t>(128 + 120 * std::cos(y * 0.04));
      row[2 * kPictureWidth + x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
  return bits;
}

// Each band's list: a row of pictures at columns that start inside bytes,
// or the same areas filled.
Bytes BandBody(int16_t top, uint8_t rop, bool fill) {
  BandList list;
  list.Colors(2, 0, 0xFFFFFF).Select(kBlack).Rop(fill ? 0xF0 : rop);
  for (uint16_t k = 0; k < kPictures; ++k) {
    list.Row(static_cast<int16_t>(top + 14)).Col(static_cast<int16_t>(13 + k * kPitch));
    if (fill)
      list.Rect16(kPictureRows, kPictureWidth);
    else
      list.Select(1).Bitmap(1);  // a draw lets its picture go
  }
  return list.EndList().bytes();
}

void PlayPage(benchmark::State& state, uint32_t type, bool fill) {
  const bool mono = type == kRenderMono;
  const uint16_t row_bytes = (kPictureWidth + 7) / 8;
  const rptest::BitmapDesc desc = mono ? rptest::BitmapDesc{0, kPictureRows, kPictureWidth, 1, 1, row_bytes, {}}
                                      : rptest::BitmapDesc{0, kPictureRows, kPictureWidth, 3, 8, kPictureWidth, {}};
  const Bytes picture =
      rptest::BitmapBlock(1, kBlockBitmap, kBands * kPictures, desc, mono ? StrokeBits(row_bytes) : PhotoBits());
  const uint8_t planes = mono ? 1 : 3;
  std::vector<Bytes> bands;
  for (uint16_t b = 0; b < kBands; ++b) {
    const int16_t top = static_cast<int16_t>(b * kRows);
    bands.push_back(rptest::BandBlock(100 + b, b, top, static_cast<int16_t>(top + kRows - 1),
                                      BandBody(top, mono ? 0xB8 : 0xCC, fill)));
  }
  std::vector<uint8_t> pixels(size_t{kWidth} / 8 * planes * kRows);
  uint64_t drawn = 0;
  for (auto _ : state) {
    BandPage page(kBands, kRows, kWidth, type);
    if (!page.open()) {
      state.SkipWithError("the page cannot be opened");
      return;
    }
    page.Write(picture);
    for (const Bytes& block : bands) page.Write(block);
    DEVBITMAP band{};
    band.width = kWidth;
    band.height = kRows;
    band.planes = planes;
    band.bitsPixel = 1;
    band.widthBytes = kWidth / 8;
    band.bits = pixels.data();
    for (uint16_t b = 1; b <= kBands; ++b) {
      std::fill(pixels.begin(), pixels.end(), 0xFF);
      RLRenderRPL(page.store(), b, &band, 0, kRows - 1);
      benchmark::DoNotOptimize(pixels.data());
    }
    drawn += uint64_t{kBands} * kPictures * kPictureWidth * kPictureRows;
  }
  state.counters["pixels/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
}

void BM_MonoFillBaseline(benchmark::State& state) { PlayPage(state, kRenderMono, true); }
void BM_MonoTextBlits(benchmark::State& state) { PlayPage(state, kRenderMono, false); }
void BM_PlanesFillBaseline(benchmark::State& state) { PlayPage(state, kRenderPlanes3, true); }
void BM_PlanesPhotoBlits(benchmark::State& state) { PlayPage(state, kRenderPlanes3, false); }

BENCHMARK(BM_MonoFillBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonoTextBlits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanesFillBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanesPhotoBlits)->Unit(benchmark::kMicrosecond);

}  // namespace
