// Tables whose contents follow from fixed rules: the interpolation offsets,
// the print-mode records and the diagnostics settings.
#include <algorithm>
#include <array>
#include <cstring>

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"

namespace tablegen {

using namespace dotscrn;

// Cell (p, q, r) lists the corners of tetrahedral interpolation at the
// fractions p + 1, q + 1, r + 1 eighths, each corner as often as its weight:
// with the axes sorted by falling fraction f1 >= f2 >= f3, the origin
// 8 - f1 times, origin + first axis f1 - f2 times, origin + first two axes
// f2 - f3 times and the far corner f3 times.
Bytes InterpolationOffsets() {
  static constexpr int kStride[3] = {static_cast<int>(kMapStrideI), static_cast<int>(kMapStrideJ),
                                     static_cast<int>(kMapStrideK)};
  Bytes out(kInterpSize);
  size_t at = 0;
  for (int p = 0; p < 8; ++p)
    for (int q = 0; q < 8; ++q)
      for (int r = 0; r < 8; ++r) {
        std::array<std::pair<int, int>, 3> axes = {{{p + 1, 0}, {q + 1, 1}, {r + 1, 2}}};
        // Stable order: equal fractions keep the axis order.
        std::stable_sort(axes.begin(), axes.end(), [](auto a, auto b) { return a.first > b.first; });
        const int f1 = axes[0].first, f2 = axes[1].first, f3 = axes[2].first;
        const int corner1 = kStride[axes[0].second];
        const int corner2 = corner1 + kStride[axes[1].second];
        const int corner3 = corner2 + kStride[axes[2].second];
        const std::pair<int, int> runs[4] = {{0, 8 - f1}, {corner1, f1 - f2}, {corner2, f2 - f3}, {corner3, f3}};
        for (auto [offset, times] : runs)
          for (int n = 0; n < times; ++n, at += 2) Put16(out, at, offset);
      }
  return out;
}

namespace {

struct PrintMode {
  uint32_t id;
  uint8_t black_enabled, map, curve;  // map 350 + n, curve 650 + n
};

constexpr PrintMode kPrintModes[] = {
    {450, 1, 0, 0},  {451, 1, 2, 1},   {452, 1, 2, 2},   {453, 1, 3, 3}, {454, 1, 4, 4}, {455, 1, 5, 5},
    {456, 0, 6, 0},  {457, 0, 11, 0},  {458, 1, 7, 6},   {459, 1, 8, 7}, {460, 1, 9, 8}, {461, 1, 10, 9},
    {462, 1, 9, 10}, {463, 1, 12, 11}, {464, 1, 1, 1},   {465, 1, 2, 2}, {466, 1, 3, 3}, {467, 1, 4, 4},
    {468, 1, 5, 5},  {469, 0, 6, 0},   {470, 0, 6, 0},   {471, 1, 7, 6}, {472, 1, 7, 6}, {473, 1, 10, 9},
    {474, 1, 10, 9}, {475, 1, 12, 11}, {476, 1, 12, 11},
};

// Every slider matrix has one weight w on the pattern "each input group to
// its own inks, black to black" and 0 elsewhere.
void PutSliderMatrix(Bytes& rec, int slider, uint8_t w) {
  uint8_t* m = rec.data() + SliderMatrixOffset(slider);
  auto set = [&](int row, int column) { m[row * 4 + column] = w; };
  set(kRowCyan, 0);
  set(kRowMagenta, 1);
  set(kRowYellow, 2);
  set(kRowMagentaYellow, 1), set(kRowMagentaYellow, 2);
  set(kRowCyanYellow, 0), set(kRowCyanYellow, 2);
  set(kRowCyanMagenta, 0), set(kRowCyanMagenta, 1);
  set(kRowAllThree, 0), set(kRowAllThree, 1), set(kRowAllThree, 2);
  set(kRowBlack, 3);
}

}  // namespace

std::map<uint32_t, Bytes> PrintModeRecords() {
  // Weights by slider 0 (Darkest) to 4 (Lightest); record 450 has 255 in all.
  static constexpr uint8_t kWeight[5] = {160, 144, 128, 112, 96};
  std::map<uint32_t, Bytes> out;
  for (const PrintMode& pm : kPrintModes) {
    Bytes rec(kPrintModeSize, 0);
    for (int slider = 0; slider <= 4; ++slider) PutSliderMatrix(rec, slider, pm.id == 450 ? 255 : kWeight[slider]);
    rec[kPrintModeBlackEnabled] = pm.black_enabled;
    rec[kPrintModeMapNumber] = pm.map;
    rec[kPrintModeCurveNumber] = pm.curve;
    out[pm.id] = std::move(rec);
  }
  return out;
}

// The diagnostics switch: off.
Bytes DiagnosticsSwitch() { return Bytes{0, 0}; }

// The diagnostics base path "c:\dwelldbg" behind its length byte: 12 bytes.
Bytes DiagnosticsPath() {
  static constexpr char kPath[] = "c:\\dwelldbg";
  Bytes b(kPath, kPath + sizeof kPath - 1);
  b.insert(b.begin(), static_cast<uint8_t>(b.size()));
  return b;
}

}  // namespace tablegen
