// The pixel, line and scan-row entries: raster codes of destination and pen
// only, each channel combined on its own.
#include <algorithm>
#include <cstdlib>

#include "plugins/rastx/render24_band.h"
#include "plugins/rastx/rastx.h"

namespace {

using render24::Channel;
using ChannelOp = uint8_t (*)(uint8_t d, uint8_t p);

// Minimum stands for and, maximum for or, 255 - v for not, and the distance of D and P for
// exclusive or. On 0 and 255 these equal the bitwise operations. Code 0x5A with D = 10 and P = 200
// gives 190.
template <uint8_t Code>
uint8_t Combine(uint8_t d, uint8_t p) {
  const int D = d, P = p;
  switch (Code) {
    case 0x00: return 0;
    case 0x05: return uint8_t(255 - std::max(D, P));
    case 0x0A: return uint8_t(std::min(D, 255 - P));
    case 0x0F: return uint8_t(255 - P);
    case 0x50: return uint8_t(std::min(P, 255 - D));
    case 0x55: return uint8_t(255 - D);
    case 0x5A: return uint8_t(std::abs(D - P));
    case 0x5F: return uint8_t(255 - std::min(D, P));
    case 0xA0: return uint8_t(std::min(D, P));
    case 0xA5: return uint8_t(255 - std::abs(D - P));
    case 0xAA: return d;
    case 0xAF: return uint8_t(std::max(D, 255 - P));
    case 0xF0: return p;
    case 0xF5: return uint8_t(std::max(P, 255 - D));
    case 0xFA: return uint8_t(std::max(D, P));
    default: return 255;  // 0xFF
  }
}

// The channel operation of one of the sixteen codes; null for any other.
ChannelOp OpOf(uint8_t rop) {
  switch (rop) {
// One instance of Combine per code, so the code is chosen once a call and not for each pixel. A
// code listed here needs its case in Combine, or it would draw 255.
#define RP_CODE(c) \
  case c: return &Combine<c>;
    RP_CODE(0x00) RP_CODE(0x05) RP_CODE(0x0A) RP_CODE(0x0F) RP_CODE(0x50) RP_CODE(0x55) RP_CODE(0x5A) RP_CODE(0x5F)
    RP_CODE(0xA0) RP_CODE(0xA5) RP_CODE(0xAA) RP_CODE(0xAF) RP_CODE(0xF0) RP_CODE(0xF5) RP_CODE(0xFA) RP_CODE(0xFF)
#undef RP_CODE
    default: return nullptr;
  }
}

// Works on the row the band was last moved to, so SetRow or NextRow comes first. x is not checked
// here; the callers keep it inside the width.
void Plot(BITMAP_OBJ* band, int32_t x, ChannelOp op, uint32_t colour) {
  for (int k = 0; k < 3; ++k) {
    uint8_t* plane = band->GetRow(uint32_t(k));
    if (plane) plane[x] = op(plane[x], Channel(colour, k));
  }
}

// The position of a line being drawn, kept inside the band.
struct Cursor {
  BITMAP_OBJ* band;
  int32_t x, row, width, height;

  // Steps that would leave the band stop at its edge: in a band 12 wide, column 11 plus 1 stays
  // 11. On a step down the row is counted on only if NextRow succeeds, which keeps it equal to the
  // band's position.
  void Move(int32_t dx, int32_t dy) {
    x = std::clamp(x + dx, 0, width - 1);
    if (dy == 0) return;
    if (dy == 1) {
      if (row < height - 1 && band->NextRow() == 0) ++row;
      return;
    }
    row = std::clamp(row + dy, 0, height - 1);
    band->SetRow(uint32_t(row));
  }
};

}  // namespace

// A code outside the sixteen gives kRPFailed; a pixel outside the band is no error and gives 0.
int16_t RPPixel(DeviceContext* dc, DEVBITMAP*, uint16_t x, int32_t y, uint32_t colour, uint8_t rop) {
  const ChannelOp op = OpOf(rop);
  if (!op) return kRPFailed;
  BITMAP_OBJ* band = render24::ColourBand(dc);
  if (!band || x >= band->header->width || y < 0 || y >= band->header->height) return 0;
  if (band->SetRow(uint32_t(y)) == 0) Plot(band, x, op, colour);
  return 0;
}

// Draws the first run, the slices and the last run. A run moves on after each pixel, so it ends
// one step past its last one and the adjustment starts from there: 2 pixels from column 0 leave
// the cursor at column 2.
int16_t RPDrawLine(DeviceContext* dc, DEVBITMAP*, const SliceLine* line, uint32_t, uint16_t, uint8_t rop,
                   uint32_t colour) {
  const ChannelOp op = OpOf(rop);
  BITMAP_OBJ* band = render24::ColourBand(dc);
  if (!op || !band || !line) return 0;
  const int32_t w = band->header->width, h = band->header->height;
  if (line->x0 < 0 || line->x0 >= w || line->y0 < 0 || line->y0 >= h) return 0;
  if (band->SetRow(uint32_t(line->y0)) != 0) return 0;
  Cursor at{band, line->x0, line->y0, w, h};

  auto run = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      Plot(band, at.x, op, colour);
      at.Move(line->runStepX, line->runStepY);
    }
  };
  auto adjust = [&] { at.Move(line->adjustX, line->adjustY); };

  if (line->firstRun > 0) {
    run(line->firstRun);
    if (line->slices > 0 || line->lastRun > 0) adjust();
  }
  // The sign of the error picks the slice's length: with wholeRun 1, errorStart 0 and
  // errorAddNonNegative -5 the first slice has 2 pixels and the second 1.
  int32_t error = line->errorStart;
  for (int32_t s = 0; s < line->slices; ++s) {
    if (error < 0) {
      run(line->wholeRun);
      error += line->errorAddNegative;
    } else {
      run(line->wholeRun + 1);
      error += line->errorAddNonNegative;
    }
    if (s + 1 < line->slices || line->lastRun > 0) adjust();
  }
  if (line->lastRun > 0) run(line->lastRun);
  return 0;
}

int16_t RPFillScanRows(DeviceContext* dc, DEVBITMAP*, uint16_t count, const RPSPAN* spans, const RPBRUSH* brush,
                       uint32_t, uint16_t, uint8_t rop) {
  const ChannelOp op = OpOf(rop);
  BITMAP_OBJ* band = render24::ColourBand(dc);
  if (!op || !band || !spans) return 0;
  const int32_t w = band->header->width, h = band->header->height;
  // A brush without a usable pattern is drawn in its colour; without a brush P is 0.
  const bool pattern = brush && brush->patternWidth > 0 && brush->patternHeight > 0 && brush->pattern;
  const uint32_t solid = brush ? brush->colour : 0;
  int32_t current = -1;
  for (uint16_t i = 0; i < count; ++i) {
    const RPSPAN& s = spans[i];
    if (s.row < 0 || s.row >= h) continue;
    const int32_t first = std::max<int32_t>(s.first, 0), end = std::min<int32_t>(s.end, w);
    if (first >= end) continue;
    // NextRow serves only a span right below the last one drawn; for other rows, or if it fails,
    // SetRow seeks the row.
    if (!(s.row == current + 1 && current >= 0 && band->NextRow() == 0) && band->SetRow(uint32_t(s.row)) != 0)
      continue;
    current = s.row;
    if (!pattern) {
      for (int32_t x = first; x < end; ++x) Plot(band, x, op, solid);
      continue;
    }
    const int32_t pw = brush->patternWidth, ph = brush->patternHeight;
    // The second modulo keeps the phase from being negative: row 0 with origin 1 and height 8
    // gives -1, then 7.
    const int32_t pr = ((s.row - brush->originY) % ph + ph) % ph;
    const uint8_t* prow = brush->pattern + size_t(pr) * 3 * size_t(pw);
    for (int k = 0; k < 3; ++k) {
      uint8_t* plane = band->GetRow(uint32_t(k));
      for (int32_t x = first; x < end; ++x) {
        const int32_t pc = ((x - brush->originX) % pw + pw) % pw;
        plane[x] = op(plane[x], prow[size_t(k) * size_t(pw) + size_t(pc)]);
      }
    }
  }
  return 0;
}
