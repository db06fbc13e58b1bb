/*
 * Keeps the current page in step between the job's drawing state and the device context, and
 * resets the page's palette with the job's bookkeeping for it. CurrentPageOf reads the job's copy
 * alone, so without a drawing state it answers null even after SetCurrentPage has filled the
 * context's fields. ResetPageColours therefore needs the page made current first.
 */
#include "gfxdrv/job_data.h"

#include <algorithm>

#include "gfxdrv/ddipage.h"

DDIPage* CurrentPageOf(const DeviceContext* dc) {
  DDIJOBDATA* job = JobDataOf(dc);
  return job ? static_cast<DDIPage*>(job->head.currentPage) : nullptr;
}

void SetCurrentPage(DeviceContext* dc, DDIPage* page) {
  if (DDIJOBDATA* job = JobDataOf(dc)) job->head.currentPage = page;
  if (!dc) return;
  dc->currentPage = page;
  dc->pageData = page ? &page->PageData : nullptr;
}

void ResetPageColours(DeviceContext* dc) {
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  if (!job || !page) return;
  job->head.bandState = 0;
  job->PaletteTracking = 1;
  job->CombinesDestination = 0;
  // The page description is packed: its palette is written entry by entry.
  PUBLICPAGEDATA& pd = page->PageData;
  for (uint32_t i = 0; i < 256; ++i) pd.palette[i] = 0xFFFFFFFFu;
  pd.palette[0] = 0x000000;
  pd.palette[1] = 0x010000;
  pd.palette[2] = 0x010101;
  pd.palette[253] = 0xFEFEFE;
  pd.palette[254] = 0xFEFFFF;
  pd.palette[255] = 0xFFFFFF;
  // The lower colours of the three preset pairs, sorted by colour.
  std::fill(std::begin(job->PaletteOrder), std::end(job->PaletteOrder), int16_t{0});
  job->PaletteOrder[1] = 1;
  job->PaletteOrder[2] = 2;
  // Only the lower presets are tracked: indexes 0 to 2 make a count of 3, while 253 to 255 are in
  // the palette but in neither the order nor the count.
  job->LastPaletteIndex = 2;
  job->PaletteCount = 3;
  std::fill(std::begin(job->RecentColours), std::end(job->RecentColours), 0u);
  pd.word1308 = 0;
  std::fill(std::begin(job->DibColourTable), std::end(job->DibColourTable), 0u);
  job->DibBlack = job->DibGrey = job->DibColour = 0;
  job->InternalRealisation = 0;
}
