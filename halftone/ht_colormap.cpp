/*
 * Builds a configuration's working colour map and looks colours up in it. LoadPrintMode reads the
 * print-mode record, copies the source map into a block held by the world, loads and checks the
 * offset table, then rewrites the map in place for the slider or for grey and sets up the colour
 * cache. Interpolate reads inks from a map and CorrectInks applies the slider matrix to them. The
 * offsets must pass the check before any lookup here, since Interpolate does no bounds checks of
 * its own.
 */
#include "halftone/ht_colormap.h"

#include <algorithm>
#include <cstring>

#include "halftone/ht_table.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

namespace {

uint8_t Ink(uint32_t inks, size_t which) { return static_cast<uint8_t>(inks >> (8 * which)); }

// Every offset must name one corner of a lattice cell, so that no lookup
// can leave the map.
bool OffsetsValid(const uint16_t* offsets) {
  for (size_t n = 0; n < kInterpCells * 8; ++n) {
    uint16_t o = offsets[n];
    bool corner = false;
    for (int a = 0; a < 2 && !corner; ++a)
      for (int b = 0; b < 2 && !corner; ++b)
        for (int c = 0; c < 2 && !corner; ++c) corner = o == a * kMapStrideI + b * kMapStrideJ + c * kMapStrideK;
    // One bad offset refuses the whole table. A corner may be listed more than once; repeats give
    // it more weight in Interpolate.
    if (!corner) return false;
  }
  return true;
}

// The slider's tone curve and the offset of its matrix in the record;
// Middle has no curve.
bool SliderChoice(int32_t slider, uint32_t* curve) {
  static constexpr uint32_t kCurve[5] = {604, 603, 0, 601, 600};
  if (slider < 0 || slider > 4) return false;
  *curve = kCurve[slider];
  return true;
}

uint8_t Grey(int i, int j, int k) {
  // The weights add up to 100 and the 50 rounds to nearest, so three equal components keep their
  // value; 255, 0, 0 gives 7700 / 100 = 77.
  return static_cast<uint8_t>((30 * LatticeValue(i) + 59 * LatticeValue(j) + 11 * LatticeValue(k) + 50) / 100);
}

}  // namespace

uint32_t Interpolate(const uint8_t* map, const uint16_t* offsets, uint8_t a, uint8_t b, uint8_t c) {
  // The high four bits choose the lattice cell, the next three the list of entries within it, and
  // the lowest bit is dropped: 0x5B gives cell 5 and step 5, as does 0x5A.
  const uint8_t* origin = map + MapOffset(a >> 4, b >> 4, c >> 4);
  const uint16_t* cell = offsets + ((((a >> 1) & 7) * 8 + ((b >> 1) & 7)) * 8 + ((c >> 1) & 7)) * 8;
  unsigned sum[4] = {0, 0, 0, 0};
  for (int n = 0; n < 8; ++n) {
    const uint8_t* e = origin + cell[n];
    for (int ink = 0; ink < 4; ++ink) sum[ink] += e[ink];
  }
  return PackInks(uint8_t(sum[0] / 8), uint8_t(sum[1] / 8), uint8_t(sum[2] / 8), uint8_t(sum[3] / 8));
}

uint32_t CorrectInks(const uint8_t w[8][4], uint32_t inks) {
  unsigned c = Ink(inks, kInkCyan), m = Ink(inks, kInkMagenta), y = Ink(inks, kInkYellow);
  const unsigned k = Ink(inks, kInkBlack);
  // Split the inks into what is printed alone, in pairs and by all three.
  const unsigned e = std::min({c, m, y});
  // Taking out e leaves at least one ink at zero, so at most one pair remains. Inks 100, 80, 30
  // become e 30, b 50 and c 20, with m and y used up.
  c -= e, m -= e, y -= e;
  unsigned r = std::min(m, y), g = 0, b = 0;
  if (r > 0) {
    m -= r, y -= r;
  } else if ((g = std::min(c, y)) > 0) {
    c -= g, y -= g;
  } else {
    b = std::min(c, m);
    c -= b, m -= b;
  }
  uint8_t out[4];
  for (int o = 0; o < 4; ++o) {
    // A weight of 128 stands for one: 128 * 200 >> 7 is 200. Sixteen bits shifted by 7 reach at
    // most 511, hence the cap at 255.
    const uint16_t s = static_cast<uint16_t>(w[0][o] * c + w[1][o] * m + w[2][o] * y + w[3][o] * r + w[4][o] * g +
                                             w[5][o] * b + w[6][o] * e + w[7][o] * k);
    out[o] = static_cast<uint8_t>(std::min(s >> 7, 255));
  }
  return PackInks(out[3], out[0], out[1], out[2]);
}

int32_t LoadPrintMode(THTWorld* w, const THTConfiguration& config, uint32_t id) {
  THTConfigHandles& h = w->work.handles;
  uint32_t curve_id = 0;
  {
    ScopedTable record;
    if (int32_t st = record.Load(id, kPrintModeSize); st != kHTOk) return st;
    const uint8_t* rec = record.bytes();
    w->blackEnabled = rec[kPrintModeBlackEnabled];
    w->colorMapId = static_cast<uint16_t>(kResColorMapFirst + rec[kPrintModeMapNumber]);
    w->curveId = static_cast<uint16_t>(kResBlackCurveFirst + rec[kPrintModeCurveNumber]);
    // A record without black cannot serve a configuration that prints with one dye.
    if (w->blackEnabled == 0 && config.dyeCount == 1) return kHTError;
    if (!SliderChoice(config.intensitySlider, &curve_id)) return kHTError;
    // Copied out because the record goes out of scope at the end of this block, while CorrectInks
    // needs the matrix later.
    std::memcpy(w->sliderMatrix, rec + SliderMatrixOffset(config.intensitySlider), kSliderMatrixSize);
  }
  const bool middle = config.intensitySlider == kHTMiddle;

  ScopedLock map;
  {
    ScopedTable source;
    if (int32_t st = source.Load(w->colorMapId, kMapSize); st != kHTOk) return st;
    if (int32_t st = AllocBlock(kMapSize, &h.colorMap); st != kCSOk) return st;
    if (int32_t st = map.Lock(h.colorMap); st != kHTOk) return st;
    std::memcpy(map.bytes(), source.bytes(), kMapSize);
  }

  // With a slider, the map is rebuilt from an unchanged copy of itself.
  ScopedTable curve;
  ScopedBlock copy;
  if (!middle) {
    if (int32_t st = curve.Load(curve_id, kCurveSize); st != kHTOk) return st;
    if (int32_t st = copy.Allocate(kMapSize); st != kCSOk) return st;
    std::memcpy(copy.bytes(), map.bytes(), kMapSize);
  }

  if (int32_t st = LoadTable(kResInterpOffsets, kInterpSize, &h.interpOffsets); st != kHTOk) return st;
  // The table's bytes are little-endian 16-bit offsets; read them into
  // native order once.
  uint16_t offsets[kInterpCells * 8];
  const uint8_t* raw = TableBytes(h.interpOffsets);
  for (size_t n = 0; n < kInterpCells * 8; ++n) offsets[n] = static_cast<uint16_t>(raw[2 * n] | raw[2 * n + 1] << 8);
  if (!OffsetsValid(offsets)) return kHTError;

  uint8_t* out = map.bytes();
  const uint8_t* tone = middle ? nullptr : curve.bytes();
  auto store = [&](int i, int j, int k, uint32_t inks) {
    uint8_t* e = out + MapOffset(i, j, k);
    for (size_t ink = 0; ink < 4; ++ink) e[ink] = Ink(inks, ink);
  };
  const bool grey = config.grayscale != 0;
  if (!grey) {
    // At Middle a colour map stays as copied.
    if (!middle)
      for (int i = 0; i < kMapSide; ++i)
        for (int j = 0; j < kMapSide; ++j)
          for (int k = 0; k < kMapSide; ++k) {
            // Each lattice point takes the inks that the old map gives for its toned colour, so
            // later lookups need no curve of their own.
            uint32_t inks =
                Interpolate(copy.bytes(), offsets, tone[LatticeValue(i)], tone[LatticeValue(j)], tone[LatticeValue(k)]);
            store(i, j, k, CorrectInks(w->sliderMatrix, inks));
          }
  } else if (w->inkSet != kHTInkBlack) {
    for (int i = 0; i < kMapSide; ++i)
      for (int j = 0; j < kMapSide; ++j)
        for (int k = 0; k < kMapSide; ++k) {
          const uint8_t g = Grey(i, j, k);
          if (middle) {
            // Reads the map as it is being rewritten, in this order.
            store(i, j, k, Interpolate(out, offsets, g, g, g));
          } else {
            const uint8_t v = tone[g];
            store(i, j, k, CorrectInks(w->sliderMatrix, Interpolate(copy.bytes(), offsets, v, v, v)));
          }
        }
  } else {
    ScopedTable black_curve;
    if (int32_t st = black_curve.Load(w->curveId, kCurveSize); st != kHTOk) return st;
    const uint8_t* bc = black_curve.bytes();
    for (int i = 0; i < kMapSide; ++i)
      for (int j = 0; j < kMapSide; ++j)
        for (int k = 0; k < kMapSide; ++k) {
          // Black is looked up by darkness: grey 255 gives d 0 and grey 0 gives d 255.
          const uint8_t d = static_cast<uint8_t>(255 - Grey(i, j, k));
          store(i, j, k,
                middle ? PackInks(bc[d], 0, 0, 0) : CorrectInks(w->sliderMatrix, PackInks(bc[tone[d]], 0, 0, 0)));
        }
  }

  if (int32_t st = map.Unlock(); st != kCSOk) return st;
  // Indexed input has its 256 colours worked out ahead in the palette, so it takes no cache;
  // chunky input on kArchPentiumMMX takes none either.
  if (config.inputFormat != kHTInputIndex8 &&
      !(config.inputFormat == kHTInputChunky && w->sysArch == kArchPentiumMMX)) {
    if (int32_t st = AllocBlock(kColorCacheSize, &h.colorCache); st != kCSOk) return st;
    ScopedLock cache;
    if (int32_t st = cache.Lock(h.colorCache); st != kHTOk) return st;
    // No colour's key is all ones, so the zeroed entry 0 cannot match.
    std::memset(cache.bytes(), 0, kColorCacheSize);
    std::memset(cache.bytes(), 0xFF, 4);
    if (int32_t st = cache.Unlock(); st != kCSOk) return st;
  }
  return kHTOk;
}

}  // namespace dotscrn
