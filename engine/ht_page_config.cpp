/*
 * Works out, for one page, the bitmap resolutions and the configuration the halftoning library
 * runs with. ResolveBands comes first, because NeedsHalftoning compares its result with the print
 * mode and FillHalftoneConfiguration copies it into the dyes and the input resolution.
 * ResolveBands leaves the colour flag alone, so the caller sets it before the other two read it.
 */
#include "engine/ht_page_config.h"

#include <cstring>

#include "engine/media_class.h"

namespace {

uint16_t LevelsOfDepth(uint16_t depth, bool colour) {
  if (colour && depth == 128) return 8;
  if (depth == 32) return 4;
  if (depth == 16) return 3;
  return 2;
}

uint16_t OrDefault(uint16_t v, uint16_t def) { return v ? v : def; }

}  // namespace

bool ResolveBands(const PrintModeView& mode, uint16_t cx, uint16_t cy, uint16_t bx, uint16_t by, HalftoneBands* bands) {
  HalftoneBands& b = *bands;
  b.cx = OrDefault(cx, mode.ColourXRes());
  b.cy = OrDefault(cy, mode.ColourYRes());
  b.bx = OrDefault(bx, mode.BlackXRes());
  b.by = OrDefault(by, mode.BlackYRes());
  // A pair is replaced whole: black 600x0 beside colour 300x300 becomes 300x300. Once the colour
  // pair is complete the black one is too, which is why the return tests colour alone.
  if (!b.bx || !b.by) b.bx = b.cx, b.by = b.cy;
  if (!b.cx || !b.cy) b.cx = b.bx, b.cy = b.by;
  return b.cx && b.cy;
}

bool NeedsHalftoning(const PrintModeView& mode, const HalftoneBands& bands) {
  const int fc = mode.FirstColour();
  const PrintModeView::Plane first = fc >= 0 ? mode.Descriptor(fc) : PrintModeView::Plane{};
  return bands.colour &&
         (mode.ColourDepth() != mode.ColourFormat() || first.xRes != bands.cx || first.yRes != bands.cy);
}

int32_t FillHalftoneConfiguration(const PrintModeView& mode, const PUBLICPAGEDATA& page, uint32_t product,
                                  const HalftoneBands& bands, THTConfiguration* config, THTDye* dyes,
                                  int32_t* black_dye, int32_t* first_colour_dye) {
  THTConfiguration& c = *config;
  const uint16_t count = mode.PlaneCount();
  switch (mode.ColourFormat()) {
    case 64: c.inputFormat = 0; break;
    case 2: c.inputFormat = 2; break;
    case 4: c.inputFormat = 3; break;
    case 1: c.inputFormat = 4; break;
    case 0: break;
    default: return kRendErrFormat;
  }
  // The configuration keeps this pointer, so the caller's array must live as long as the
  // configuration is used.
  c.dyes = dyes;
  c.algorithm = int32_t(page.halftoning);
  uint32_t media = 0;
  CCMapMedia(page.media, &media);
  c.mediaType = int32_t(media);
  c.productType = int32_t(product);
  int32_t quality = page.quality == 0 ? 0 : page.quality == 2 ? 2 : 1;
  // This exception tests the mapped media value, the next one the page's own, so the two numbers
  // belong to different scales.
  if (quality == 2 && media == 5) quality = 1;
  if (quality == 0 && page.media == 14) quality = 1;
  c.printQuality = quality;
  // The slider runs against the intensity, 0 giving 4 and 4 giving 0; 2 and unknown values land in
  // the middle.
  switch (page.intensity) {
    case 0: c.intensitySlider = 4; break;
    case 1: c.intensitySlider = 3; break;
    case 3: c.intensitySlider = 1; break;
    case 4: c.intensitySlider = 0; break;
    default: c.intensitySlider = 2; break;
  }
  c.grayscale = page.pageFlags & 1;

  std::memset(dyes, 0, 6 * sizeof(THTDye));
  *black_dye = *first_colour_dye = -1;
  const uint16_t kdepth = mode.BlackDepth(), cdepth = mode.ColourDepth();
  const bool four_or_six = (count == 4 || count == 6) && bands.colour && mode.Descriptor(0).kind == 0;
  if (count == 1) {
    c.dyeCount = 1;
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), bands.bx, bands.by, {}};
    *black_dye = 0;
  } else if ((count == 3 && bands.colour) || (count == 4 && mode.Descriptor(0).kind != 0)) {
    c.dyeCount = 3;
    const int32_t kinds[3] = {2, 4, 6};
    for (int i = 0; i < 3; ++i) dyes[i] = THTDye{kinds[i], LevelsOfDepth(cdepth, true), bands.cx, bands.cy, {}};
    *first_colour_dye = 0;
  } else if (four_or_six) {
    c.dyeCount = count;
    const PrintModeView::Plane k = mode.Descriptor(0);
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), k.xRes, k.yRes, {}};
    const int32_t four[3] = {2, 4, 6}, six[5] = {2, 3, 4, 5, 6};
    // Each dye takes its own plane's resolution, not the band's. Index 3 becomes kind 6 with four
    // planes and kind 4 with six.
    for (int i = 1; i < count; ++i) {
      const PrintModeView::Plane d = mode.Descriptor(i);
      dyes[i] = THTDye{count == 6 ? six[i - 1] : four[i - 1], LevelsOfDepth(cdepth, true), d.xRes, d.yRes, {}};
    }
    *black_dye = 0, *first_colour_dye = 1;
  } else {
    return kRendErrFormat;
  }
  // Has to follow the dye selection, since BlackInput reads dyeCount.
  const bool black_input = BlackInput(c, page, bands.colour);
  c.inputResX = black_input ? bands.bx : bands.cx;
  c.inputResY = black_input ? bands.by : bands.cy;
  return 0;
}
