// The band renderer's halftoning path: the page's configuration and dyes,
// the output raster lent to the halftoning library, and the input rows it
// pulls.
#include <algorithm>
#include <cstring>

#include "engine/engine_status.h"
#include "engine/media_class.h"
#include "engine/vp_rend_impl.h"

namespace {

uint16_t LevelsOfDepth(uint16_t depth, bool colour) {
  if (colour && depth == 128) return 8;
  if (depth == 32) return 4;
  if (depth == 16) return 3;
  return 2;
}

uint32_t BitPlanes(uint16_t levels) { return levels > 4 ? 3 : levels > 2 ? 2 : 1; }

}  // namespace

int32_t VPRenderer::Impl::FillConfiguration() {
  PrintModeView mode = Mode();
  const uint16_t count = mode.PlaneCount();
  const uint16_t format = mode.ColourFormat();
  switch (format) {
    case 64: config.inputFormat = 0; break;
    case 2: config.inputFormat = 2; break;
    case 4: config.inputFormat = 3; break;
    case 1: config.inputFormat = 4; break;
    case 0: break;
    default: return kRendErrFormat;
  }
  config.dyes = dyes;
  config.algorithm = int32_t(page->halftoning);
  uint32_t media = 0;
  CCMapMedia(page->media, &media);
  config.mediaType = int32_t(media);
  config.productType = int32_t(productIndex);
  int32_t quality = page->quality == 0 ? 0 : page->quality == 2 ? 2 : 1;
  if (quality == 2 && media == 5) quality = 1;
  if (quality == 0 && page->media == 14) quality = 1;
  config.printQuality = quality;
  switch (page->intensity) {
    case 0: config.intensitySlider = 4; break;
    case 1: config.intensitySlider = 3; break;
    case 3: config.intensitySlider = 1; break;
    case 4: config.intensitySlider = 0; break;
    default: config.intensitySlider = 2; break;
  }
  config.grayscale = page->pageFlags & 1;

  std::memset(dyes, 0, sizeof dyes);
  blackDye = firstColourDye = -1;
  const uint16_t kdepth = mode.BlackDepth(), cdepth = mode.ColourDepth();
  const bool four_or_six = (count == 4 || count == 6) && colour && mode.Descriptor(0).kind == 0;
  if (count == 1) {
    config.dyeCount = 1;
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), bx, by, {}};
    blackDye = 0;
  } else if ((count == 3 && colour) || (count == 4 && mode.Descriptor(0).kind != 0)) {
    config.dyeCount = 3;
    const int32_t kinds[3] = {2, 4, 6};
    for (int i = 0; i < 3; ++i) dyes[i] = THTDye{kinds[i], LevelsOfDepth(cdepth, true), cx, cy, {}};
    firstColourDye = 0;
  } else if (four_or_six) {
    config.dyeCount = count;
    const PrintModeView::Plane k = mode.Descriptor(0);
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), k.xRes, k.yRes, {}};
    const int32_t four[3] = {2, 4, 6}, six[5] = {2, 3, 4, 5, 6};
    for (int i = 1; i < count; ++i) {
      const PrintModeView::Plane d = mode.Descriptor(i);
      dyes[i] = THTDye{count == 6 ? six[i - 1] : four[i - 1], LevelsOfDepth(cdepth, true), d.xRes, d.yRes, {}};
    }
    blackDye = 0, firstColourDye = 1;
  } else {
    return kRendErrFormat;
  }
  // The input is the colour band, or for one dye without grey printing of
  // the colour band, the black band.
  const bool black_input = config.dyeCount == 1 && !(page->pageFlags && colour);
  config.inputResX = black_input ? bx : cx;
  config.inputResY = black_input ? by : cy;
  BITMAP_OBJ* input = black_input ? black : colour;
  if (!input) return kRendErrFormat;
  config.maxInputWidth = uint16_t((uint32_t(input->header->bitsPixel) * input->header->width + 7) / 8);
  if (input->header->bitsPixel >= 8) config.maxInputWidth = input->header->width;
  return LayOutRaster(input->header->width);
}

// The output raster: every dye's bit planes, a taller dye's second row
// after its first; plane rows at even offsets in one block of the pool.
int32_t VPRenderer::Impl::LayOutRaster(uint16_t input_width) {
  uint16_t smallest = 0xFFFF;
  for (int i = 0; i < config.dyeCount; ++i)
    if (i != blackDye) smallest = std::min(smallest, dyes[i].resY);
  if (smallest == 0xFFFF) smallest = dyes[0].resY;
  if (!smallest || !config.inputResX) return kRendErrFormat;
  uint32_t count = 0, offset = 0;
  for (int i = 0; i < config.dyeCount; ++i) {
    const THTDye& d = dyes[i];
    const uint32_t bits = BitPlanes(d.levels);
    const uint32_t tall = d.resY > smallest ? 2 : 1;
    const uint32_t scale = std::max<uint32_t>(1, d.resX / config.inputResX);
    const uint32_t bytes = (scale * input_width + 7) / 8;
    if (bytes > 0xFFFF) return kRendErrFormat;
    if (i == blackDye) kBits = bits, kTall = tall, kResX = d.resX, kResY = d.resY;
    if (i == firstColourDye) firstColourPlane = uint16_t(count);
    for (uint32_t n = 0; n < bits * tall; ++n) {
      if (count == kMaxPlanes) return kRendErrFormat;
      planes[count] = THTPlane{nullptr, uint16_t(bytes), 0, 0, 0};
      planeOffset[count++] = offset;
      offset += (bytes + 1) & ~1u;
    }
  }
  rowsPerInput = blackDye >= 0 ? kBits * kTall : 1;
  blackRowsPerInput = std::max<uint32_t>(1, by / std::max<uint16_t>(1, config.inputResY));
  const PrintModeView mode = Mode();
  const int fc = mode.FirstColour();
  halfAdvance = fc >= 0 && mode.Descriptor(fc).xRes == 2 * cx;
  if (int32_t s = rowBlock.Allocate(pool, offset); s < 0) return s;
  for (uint32_t n = 0; n < count; ++n) planes[n].row = rowBlock.data() + planeOffset[n];
  raster = THTRaster{dyes, planes.data(), uint16_t(count), config.dyeCount, 0, smallest};
  return 0;
}

int32_t VPRenderer::Impl::HalftoneBand() {
  if (int32_t s = FillConfiguration(); s < 0) return s;
  if (int32_t s = ht->SetConfiguration(&config, self); s < 0) {
    rowBlock.Free();
    return s;
  }
  BITMAP_OBJ* input = config.dyeCount == 1 && !(page->pageFlags && colour) ? black : colour;
  const int32_t status = ht->HalfToneBand(input ? input->header->height : 0, self);
  rowBlock.Free();
  return status;
}

int32_t VPRenderer::GetChunkyRow(THTChunky* row) {
  BITMAP_OBJ* band = impl_->colour;
  if (!row || !band || !band->currentRow) return kEngBadArg;
  for (uint32_t p = 0; p < 3; ++p) {
    uint8_t* bytes = band->GetRow(p);
    if (!bytes) return kEngBadArg;
    row->plane[p] = THTPlane{bytes, band->header->width, 0, band->header->width, 1};
  }
  band->NextRow();
  return 0;
}

int32_t VPRenderer::GetIndexRow(THTIndex8* row) {
  BITMAP_OBJ* band = impl_->colour ? impl_->colour : impl_->black;
  if (!row || !band || !band->currentRow) return kEngBadArg;
  row->plane = THTPlane{band->GetRow(0), band->header->width, 0, band->header->width, 1};
  band->NextRow();
  return 0;
}

uint32_t VPRenderer::IndexColor(uint32_t index) const {
  const PUBLICPAGEDATA* page = impl_->page;
  if (!page || index > 255) return 0;
  return (page->palette[index] & 0xFFFFFF) << 8;
}

int32_t VPRenderer::GetOutputRaster(THTRaster** raster) {
  Impl& r = *impl_;
  if (!raster || !r.rowBlock.data()) return kEngBadArg;
  std::memset(r.rowBlock.data(), 0, r.rowBlock.size());
  for (uint16_t n = 0; n < r.raster.planeCount; ++n) {
    THTPlane& p = r.planes[n];
    p.dirtyStart = p.dirtyCount = 0;
    p.step = 0;
  }
  *raster = &r.raster;
  return 0;
}

int32_t VPRenderer::SendOutputRaster(THTRaster* raster) {
  if (!raster) return kEngBadArg;
  return impl_->SendGroup(raster);
}
