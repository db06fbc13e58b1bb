/*
 * Prepares each output row of a band: SetMatrixRows points the inks at their threshold rows and
 * PositionRows moves the error and distance pointers to an input pixel, both writing the world's
 * band tables. FetchPalette fills the page palette from the same tables, so unless six inks are
 * used the colour map and its offsets must be in place first.
 */
#include "halftone/ht_band_setup.h"

#include "halftone/ht_diagnostics.h"
#include "halftone/ht_pixel_parts.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

MatrixHeader MatrixHeader::Of(const uint8_t* matrix) {
  return MatrixHeader{matrix[0], matrix[1], matrix[2], matrix + kMatrixHeader};
}

void SetMatrixRows(THTWorld* w, const MatrixHeader& m, uint32_t r) {
  THTBandTables& bt = w->bandTables;
  // The mask wraps the row number so that the matrix repeats down the page: with mask 127 and
  // shift 7, row 130 becomes row 2, 256 bytes into the rows.
  auto row = [&](uint32_t y) { return m.rows + (size_t(y & m.mask) << m.shift); };
  const uint32_t half = m.step / 2u;
  bt.matrixMask = m.mask;
  if (w->inkSet != kHTInkColour) {
    // Black taller than the colour inks prints two rows per output row.
    const bool taller = (w->inkSet == kHTInkFour || w->inkSet == kHTInkSix) && w->cScaleY < w->kScaleY;
    // With kScaleY 2 and cScaleY 1, output row 5 takes black rows 10 and 11, each moved on by
    // half.
    const uint32_t y = taller ? w->kScaleY * r : r;
    bt.kMatrixRow = row(y + half);
    if (taller) {
      bt.kMatrixRow2 = row(y + 1 + half);
      bt.kMatrixRow2Phased = bt.kMatrixRow2 + half;
    }
    bt.kPhase = static_cast<uint16_t>(half);
  }
  if (w->inkSet != kHTInkBlack) {
    bt.cPhase = 0;
    bt.myPhase = m.step;
    bt.cMatrixRow = bt.cMatrixRowPhased = row(r);
    bt.myMatrixRow = row(r + m.step);
    bt.myMatrixRowPhased = bt.myMatrixRow + m.step;
  }
}

void PositionRows(THTWorld* w, uint32_t x) {
  THTBandTables& bt = w->bandTables;
  const int32_t a = w->configuration.algorithm;
  const bool spacing = a >= kHTSprings && a <= kHTPlaneDependentFED;
  for (int p = 0; p < 6; ++p) {
    const bool black = p == 0 && w->inkSet != kHTInkColour;
    const uint32_t scale = black ? w->kScaleX : w->cScaleX;
    // The dot-spacing rows of a plane wider than tall hold a column per
    // pair of its pixels.
    const bool half = spacing && (black ? w->kAniso : w->cAniso);
    // x / 2 rounds down, so at scale 2 pixel 7 gives 6 on a paired plane and 14 otherwise.
    const size_t d = size_t(scale) * (half ? x / 2 : x);
    if (bt.errorBase[p]) bt.errorPos[p] = bt.errorBase[p] + d;
    if (bt.diffusionBase[p]) bt.diffusionPos[p] = bt.diffusionBase[p] + d;
  }
}

int32_t FetchPalette(THTWorld* w, void* p) {
  const THTBandTables& bt = w->bandTables;
  const bool six = w->inkSet == kHTInkSix;
  if (!w->callbacks.GetIndexColor || (!six && (!bt.colorMap || !bt.interpOffsets))) return kHTError;
  const auto* offsets = reinterpret_cast<const uint8_t*>(bt.interpOffsets);
  for (uint32_t i = 0; i < 256; ++i) {
    // Components in bits 8-15, 16-23 and 24-31; bits 0-7 are not read.
    const uint32_t colour = w->callbacks.GetIndexColor(i, p);
    if (w->diagnostics && w->diagnostics->captureOn) SetCapturePalette(w->diagnostics, colour, i);
    w->palette[i] = six ? colour | 0xFF : pixels::InterpolateInks(bt.colorMap, offsets, colour >> 8);
  }
  // Set only after all 256 entries are written; ReleaseConfiguration clears it.
  w->paletteState = kHTOpen;
  return kHTOk;
}

// Packed inks are zero when nothing prints, while a six-ink entry holds white itself with the low
// byte filled.
uint32_t WhiteEntry(const THTWorld* w) { return w->inkSet == kHTInkSix ? 0xFFFFFFFFu : 0u; }

}  // namespace dotscrn
