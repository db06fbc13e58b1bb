// The end of a page: registered with the document or saved, blank pages
// to fill a sheet, and the sheet count at the end of the job.
#include <new>

#include "engine/dev_cont.h"
#include "engine/document.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/page_frame.h"

namespace {

// Close needs the device context, which delete cannot pass to the destructor, so it has to run
// first.
void DropPage(DeviceContext* dc, DDIPage* page) {
  page->Close(dc, 0);
  delete page;
}

// The page goes to the document, which owns it once taken; a page the
// document refused is still the caller's.
int32_t RegisterWithDocument(DeviceContext* dc, DDIPage* page, bool* taken) {
  *taken = false;
  Document* document = dc->document;
  if (!document) return kGfxNotAvailable;
  document->SetCopyCount(dc->copyCount);
  const uint16_t registered = document->RegisteredPages(), running = document->RunningPageNumber();
  // An error can come after the document has already taken the page. The two counts read before
  // the call show it: if RegisteredPages went from 3 to 4, the page belongs to the document
  // despite the error, and the caller must not delete it.
  const int32_t st = document->RegisterPage(dc, page);
  *taken = st >= 0 || document->RegisteredPages() != registered || document->RunningPageNumber() != running;
  return st;
}

}  // namespace

// Flushes and frames the current page, creates its successor, then closes the page and hands it
// on. The successor is made first: if that fails, the old page stays current with its recorders
// still open. Later errors concern only the old page, and the next one becomes current all the
// same.
int32_t FinishPage(DeviceContext* dc) {
  DDIPage* page = CurrentPageOf(dc);
  if (!page) return kGfxNotAvailable;
  const uint16_t divisor = dc->layoutMode == 16 ? GetSheetGrid(dc->nUpChoice).pages : 1;
  if (DDIJOBDATA* job = JobDataOf(dc); job && job->DibStrips) job->DibStrips->Flush();
  DrawPageFrame(dc);

  int32_t st = kGfxOk;
  // Numbers count sheets when several pages share one: with 4 pages per sheet and a pageCount of
  // 5, 5 / 4 + 1 gives 2.
  auto* next = new (std::nothrow) DDIPage(dc, static_cast<uint16_t>(dc->pageCount / divisor + 1), page, &st);
  if (!next) return kGfxNoMemory;
  // Whatever the constructor made current, the old page must be current again while it is being
  // closed.
  SetCurrentPage(dc, page);
  if (st < 0) {
    DropPage(dc, next);
    SetCurrentPage(dc, page);
    return st;
  }
  // Read before the recorders are closed. A page without either layer gets kGfxNotAvailable below
  // and is dropped instead of being registered or spooled.
  const bool had_layers = page->BlackLayer != kNoLayer || page->ColourLayer != kNoLayer;
  st = page->CloseRecorders(dc);
  if (st >= 0 && !had_layers) st = kGfxNotAvailable;
  if (st >= 0 && !dc->savePages) {
    bool taken = false;
    st = RegisterWithDocument(dc, page, &taken);
    if (!taken) DropPage(dc, page);
  } else {
    if (st >= 0) st = page->SpoolPageEnd(dc);
    DropPage(dc, page);
  }
  SetCurrentPage(dc, next);
  ResetPageColours(dc);
  return st;
}

// Runs an empty page through the steps of a real one: count, frame, set-up on the sheet's first
// page, finish on its last. Outside layout 16 the page is both first and last. The result of
// FinishPage is not passed on.
int32_t PlayBlankPage(DeviceContext* dc) {
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job || !CurrentPageOf(dc)) return kGfxOk;
  bool first = true, last = true;
  uint16_t per_sheet = 1;
  RECT16 band{};
  if (dc->layoutMode == 16) PlacePageOnSheet(dc, &band, &first, &last, &per_sheet);
  ++dc->pageCount;
  ++job->head.bandState;
  job->NothingRegistered = job->ScanPass = 1;
  DrawPageFrame(dc);
  // The scan marks cover only the first drawing of the frame and are cleared before SetUpPage
  // runs.
  job->ScanPass = job->PaletteTracking = 0;
  if (first) CurrentPageOf(dc)->SetUpPage(dc);
  ++job->head.bandState;
  if (last) {
    FinishPage(dc);
  } else {
    // FinishPage draws the frame itself, so only a page that does not end its sheet needs it drawn
    // here.
    DrawPageFrame(dc);
    job->head.bandState = 0;
  }
  return kGfxOk;
}

// Fills the last sheet with blank pages and leaves in secondPass whether a second pass is due.
// Example at the end of a job: layout 16, nUpChoice 2, duplexMode not 1, 5 pages. d goes from 4 to
// 8, 3 blank pages bring pageCount to 8, 8 / 8 gives 1, doubled to 2, and mark is 1.
void FinishSheet(DeviceContext* dc, bool at_end) {
  const uint16_t layout = dc->layoutMode;
  uint32_t mark = 0;
  if (layout & (0x10 | 0x20)) {
    uint32_t d = 1;
    if (dc->nUpChoice == 1 || layout == 32) d = 2;
    else if (dc->nUpChoice == 2) d = 4;
    else if (dc->nUpChoice == 3) d = 8;
    else if (dc->nUpChoice == 4) d = 16;
    if (at_end && dc->duplexMode != 1 && (layout == 32 || dc->copyCount > 1 || dc->pageCount > d)) {
      d *= 2;
      mark = 1;
    }
    // For layout 32 this replaces the mark set above, and it must look at pageCount before blank
    // pages raise it.
    if (at_end && layout == 32) mark = dc->pageCount >= 2 ? 1 : 0;
    // The remainder is fixed before the loop because PlayBlankPage itself raises pageCount.
    if (const uint32_t rest = dc->pageCount % d; rest != 0)
      for (uint32_t i = rest; i < d; ++i) PlayBlankPage(dc);
    if (at_end && layout == 16) {
      uint32_t sheets = dc->pageCount / d;
      if (dc->duplexMode != 1 && mark) sheets *= 2;
      // From here on pageCount no longer holds pages but the sheet figure just worked out.
      dc->pageCount = static_cast<uint16_t>(sheets);
    }
  } else {
    mark = dc->duplexMode != 1 && dc->pageCount > 1 ? 1 : 0;
  }
  dc->secondPass = mark;
}
