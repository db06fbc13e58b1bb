// The band renderer's halftoning path: the page's configuration and dyes,
// the output raster lent to the halftoning library, and the input rows it
// pulls.
#include <algorithm>
#include <cstring>

#include "engine/engine_status.h"
#include "engine/vp_rend_impl.h"

namespace {

// Sets up and runs the halftoning of one band. HalftoneBand has FillConfiguration choose the input
// band and dyes and LayOutRaster size the output planes, then starts the library with the renderer
// as its partner. Input rows are handed over by GetChunkyRow or GetIndexRow, which step through
// the band; output goes through GetOutputRaster, which lends a cleared raster, and
// SendOutputRaster, which passes it to SendGroup. The raster's memory is rowBlock, held only while
// a band is being halftoned, so the raster cannot be borrowed outside that time.
uint32_t BitPlanes(uint16_t levels) { return levels > 4 ? 3 : levels > 2 ? 2 : 1; }

}  // namespace

// The shared helper must run first, because the input choice and LayOutRaster both read the config
// and dyes it fills.
int32_t VPRenderer::Impl::FillConfiguration() {
  const HalftoneBands bands{colour != nullptr, cx, cy, bx, by};
  if (int32_t s =
          FillHalftoneConfiguration(Mode(), *page, productIndex, bands, &config, dyes, &blackDye, &firstColourDye);
      s < 0)
    return s;
  // The input is the colour band, or for one dye without grey printing of
  // the colour band, the black band.
  BITMAP_OBJ* input = BlackInput(config, *page, colour) ? black : colour;
  if (!input) return kRendErrFormat;
  config.maxInputWidth = uint16_t((uint32_t(input->header->bitsPixel) * input->header->width + 7) / 8);
  // From 8 bits a pixel the width is counted in pixels, matching the one byte per pixel and plane
  // that the row getters report. Below that it is in bytes: 2401 one-bit pixels give 301.
  if (input->header->bitsPixel >= 8) config.maxInputWidth = input->header->width;
  return LayOutRaster(input->header->width);
}

// The output raster: every dye's bit planes, a taller dye's second row
// after its first; plane rows at even offsets in one block of the pool.
int32_t VPRenderer::Impl::LayOutRaster(uint16_t input_width) {
  // The lowest vertical resolution among the non-black dyes sets the height of a group; black
  // alone falls back to the first dye. With colour at 600 and black at 1200, black gets two rows
  // per group.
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
    // A dye finer than the input needs wider rows: 1200 over 600 doubles 2400 pixels to 4800 bits,
    // 600 bytes.
    const uint32_t scale = std::max<uint32_t>(1, d.resX / config.inputResX);
    const uint32_t bytes = (scale * input_width + 7) / 8;
    if (bytes > 0xFFFF) return kRendErrFormat;
    // Kept for MergeBlack, which finds the black rows by these figures.
    if (i == blackDye) kBits = bits, kTall = tall, kResX = d.resX, kResY = d.resY;
    if (i == firstColourDye) firstColourPlane = uint16_t(count);
    for (uint32_t n = 0; n < bits * tall; ++n) {
      if (count == kMaxPlanes) return kRendErrFormat;
      // The row pointer stays null until the total size is known and the block allocated; only the
      // offset is recorded here.
      planes[count] = THTPlane{nullptr, uint16_t(bytes), 0, 0, 0};
      planeOffset[count++] = offset;
      offset += (bytes + 1) & ~1u;
    }
  }
  rowsPerInput = blackDye >= 0 ? kBits * kTall : 1;
  blackRowsPerInput = std::max<uint32_t>(1, by / std::max<uint16_t>(1, config.inputResY));
  const PrintModeView mode = Mode();
  const int fc = mode.FirstColour();
  // Here two groups cover one input row, so AdvanceRow moves on at every second group only.
  halfAdvance = fc >= 0 && mode.Descriptor(fc).xRes == 2 * cx;
  if (int32_t s = rowBlock.Allocate(pool, offset); s < 0) return s;
  for (uint32_t n = 0; n < count; ++n) planes[n].row = rowBlock.data() + planeOffset[n];
  raster = THTRaster{dyes, planes.data(), uint16_t(count), config.dyeCount, 0, smallest};
  return 0;
}

int32_t VPRenderer::Impl::HalftoneBand() {
  if (int32_t s = FillConfiguration(); s < 0) return s;
  // Both ways out from here free the row block, so no plane memory outlives the band.
  if (int32_t s = ht->SetConfiguration(&config, self); s < 0) {
    rowBlock.Free();
    return s;
  }
  BITMAP_OBJ* input = BlackInput(config, *page, colour) ? black : colour;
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
  // Steps on only after all three planes are taken, so they come from the same row.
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
  // Moves the entry's low 24 bits up a byte: 0x00123456 becomes 0x12345600.
  return (page->palette[index] & 0xFFFFFF) << 8;
}

int32_t VPRenderer::GetOutputRaster(THTRaster** raster) {
  Impl& r = *impl_;
  if (!raster || !r.rowBlock.data()) return kEngBadArg;
  // The same planes serve group after group. Old ink would mix with the next group, and old spans
  // would make a blank one look inked.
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
