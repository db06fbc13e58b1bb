/*
 * Turns a stream of identical band packets into the phases of a page. PlayBandPacket reads the
 * phase from the job's bandState: StartPageScan opens the scanning pass, EndPageScan switches to
 * recording, and the next packet finishes the page or, in mid-sheet, moves on to the next one.
 * PlacePageOnSheet runs before each of these steps, and its band and first/last answers decide
 * which is taken. The page count and tile index in the context carry the position from one packet
 * to the next.
 */
#include "gfxdrv/band_playback.h"

#include "engine/cancel_state.h"
#include "engine/ddi_profiler.h"
#include "engine/dev_cont.h"
#include "engine/vp.h"
#include "engine/vp_api.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_document.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/page_frame.h"
#include "gfxdrv/tiles.h"
#include "gfxdrv/packet_group.h"
#include "platform/win/last_error.h"

namespace {

constexpr uint32_t kStartPagePacketBytes = 4;
// Device-mode flags (context 2130): full-page bands in the tile layouts; a
// cancelled job still answers its band packets with success.
constexpr uint32_t kFullPageBands = 0x1000;
constexpr uint32_t kCancelledStillSucceeds = 0x400;
constexpr uint32_t kErrorCancelled = 1223;

// The order of the values matters, because PlayBandPacket also advances the state with ++.
enum BandState : uint8_t { kBeforePage = 0, kScanning = 1, kRecording = 2 };

// Statuses that only band playback answers: a job cancelled at the layout
// notice, and the Win16 escape's results.
constexpr int32_t kNoticeCancelled = -501;

// Layout 8 has enlargeFactor squared tiles, the other two have two tiles each.
bool TileLayout(uint16_t layout) { return layout == 8 || layout == 256 || layout == 512; }

// Coordinates are cut to 16 bits, so they must lie between -32768 and 32767.
RECT16 Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  return RECT16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

int32_t PrintableWidth(const PAPERFORMAT& f) { return int32_t{f.width} - f.left - f.right; }
int32_t PrintableHeight(const PAPERFORMAT& f) { return int32_t{f.height} - f.top - f.bottom; }

// A failed document start tells the engine why the job stops: the user
// cancelled (1) or it failed (2).
void MarkCancelState(DeviceContext* dc, int32_t status) {
  const int32_t state = status == kGfxCancelled ? 1 : 2;
  // The front end's state is kept under the printer name with 0, the back end's under the model
  // name with 1.
  if (dc->driverMode == kFrontEnd)
    TlxSetCancelState(dc->printerName, dc->portName, 0, state);
  else
    TlxSetCancelState(dc->modelName, dc->portName, 1, state);
}

// The Win16 NEXTBAND result of a status.
int16_t BandResult(int32_t status) {
  // Only 0 counts as success; a positive status would end up as -1.
  switch (status) {
    case 0: return 1;
    case -503: return -5;
    case -502: case -10: return -4;
    case kNoticeCancelled: return -3;
    case -500: case kGfxCancelled: return -2;
    default: return -1;
  }
}

// The results -4 to -2 are those of a cancelled job.
bool TellsCancelled(int16_t result) { return result >= -4 && result <= -2; }

int32_t StartPageScan(DeviceContext* dc, DDIJOBDATA* job, DDIPage* page) {
  if (dc->layoutMode == 32) {
    const uint16_t sub = dc->bookletOrder;
    // Orders 2 and 4 put a blank page before each page, orders 1 and 5 before each page except the
    // job's first.
    if (sub == 2 || sub == 4 || ((sub == 1 || sub == 5) && dc->pageCount != 0)) {
      PlayBlankPage(dc);
      // The blank page has gone through both passes and a new page has become current, so the old
      // pointer must not be used again.
      page = CurrentPageOf(dc);
    }
  }
  ++dc->pageCount;
  job->NothingRegistered = 1;
  job->ScanPass = 1;
  if (page) DDIProfiler::Init(page->CallCounters());
  job->head.bandState = kScanning;
  DrawPageFrame(dc);
  return kGfxOk;
}

int32_t EndPageScan(DeviceContext* dc, DDIJOBDATA* job, DDIPage* page, bool first_of_sheet) {
  job->ScanPass = 0;
  job->PaletteTracking = 0;
  int32_t status = kGfxOk;
  // A page that cannot be set up has no layers; the failure stops the job.
  if (first_of_sheet) status = page->SetUpPage(dc);
  if (!(dc->directSaving && !dc->savePages)) {
    VirtualPrinter* vp = nullptr;
    if (VPFindPointer(dc->modelName, dc->portName, &vp) == 0) VPPageScanComplete(vp, dc, &page->PageData);
  }
  DDIProfiler::Init(page->CallCounters());
  // The state moves on even when the set-up failed; the returned status is what stops the job.
  job->head.bandState = kRecording;
  return status < 0 ? status : kGfxOk;
}

}  // namespace

SheetGrid GetSheetGrid(uint16_t code) {
  // Turning the sheet swaps columns and rows: code 3 is 4 across and 2 down upright, 2 across and
  // 4 down turned. Codes not listed give two pages.
  switch (code) {
    case 2: return {4, 2, 2, 2, 2};
    case 3: return {8, 4, 2, 2, 4};
    case 4: return {16, 4, 4, 4, 4};
    default: return {2, 2, 1, 1, 2};
  }
}

int32_t PlayStartPagePacket(DeviceContext* dc) {
  const int32_t st = ReadPacketBytes(dc, kStartPagePacketBytes);
  if (st >= 0) return 1;
  ReportJobError(dc, st);
  return 0;
}

int32_t PlacePageOnSheet(DeviceContext* dc, RECT16* band, bool* first, bool* last, uint16_t* per_sheet) {
  *first = *last = true;
  *per_sheet = 1;
  const DDIPage* page = CurrentPageOf(dc);
  const DDIJOBDATA* job = JobDataOf(dc);
  // Without a page or job data, the band stays as the caller passed it.
  if (!page || !job) return kGfxOk;
  const PUBLICPAGEDATA& pd = page->PageData;
  const int32_t w = PrintableWidth(pd.page), h = PrintableHeight(pd.page);
  const uint16_t layout = dc->layoutMode;
  const bool full_page = dc->setupFlags & kFullPageBands;
  if (TileLayout(layout)) {
    const uint16_t tile = NextTile(dc);
    const uint16_t g = dc->enlargeFactor;
    // With a factor of 3, tiles 0 to 8 exist and 9 gives the empty band. A factor of 0 has no
    // tiles at all, since tile >= 0 always holds.
    if ((layout == 8 && tile >= g * g) || (layout != 8 && tile > 1)) {
      SetRect16Empty(*band);
      return kGfxOk;
    }
    if (layout == 8) {
      // For w = 3000, h = 4200 and g = 3, a cell is 1000 x 1400. Tile 5 is column 2, row 1, so its
      // band runs from (2000, 1400) to (3000, 2800). With full-page bands the cell is the sheet's
      // printable area instead.
      const int32_t cw = full_page ? PrintableWidth(pd.sheet) : (g ? w / g : 0);
      const int32_t ch = full_page ? PrintableHeight(pd.sheet) : (g ? h / g : 0);
      const int32_t ox = g ? (tile % g) * cw : 0, oy = g ? (tile / g) * ch : 0;
      dc->tileOriginX = static_cast<int16_t>(ox), dc->tileOriginY = static_cast<int16_t>(oy);
      *band = Rect(ox, oy, ox + cw, oy + ch);
    } else if (dc->doubling == 1) {
      const int32_t oy = tile * (h / 2);
      dc->tileOriginX = 0, dc->tileOriginY = static_cast<int16_t>(oy);
      *band = Rect(0, oy, w, oy + h / 2);
    } else {
      const int32_t ox = tile * (w / 2);
      dc->tileOriginX = static_cast<int16_t>(ox), dc->tileOriginY = 0;
      *band = Rect(ox, 0, ox + w / 2, h);
    }
    // The band becomes the whole page, while the origin set above still selects the tile.
    if (full_page) *band = Rect(0, 0, w, h);
    return kGfxOk;
  }
  if (layout == 16) {
    // StartPageScan raises pageCount when it leaves kBeforePage, so adding 1 in that state alone
    // gives the same n for all bands of a page. At four pages per sheet, n = 5 is the first of the
    // second sheet and n = 8 its last.
    const uint32_t n = dc->pageCount + (job->head.bandState == kBeforePage ? 1u : 0u);
    const SheetGrid grid = GetSheetGrid(dc->nUpChoice);
    *per_sheet = grid.pages;
    *first = n % grid.pages == 1;
    *last = n % grid.pages == 0;
    const uint16_t angle = pd.orientation == 1 ? pd.page.portraitAngle : pd.page.landscapeAngle;
    const bool turned = angle == 90 || angle == 270;
    const uint32_t columns = turned ? grid.turnedColumns : grid.columns;
    const uint32_t rows = turned ? grid.turnedRows : grid.rows;
    // Counted from 0. On an upright eight-page sheet, page 6 has t = 5 and lands in column 1, row
    // 1; page 9 has t = 8, and the modulo brings it back to row 0.
    const uint32_t t = n ? n - 1 : 0;
    dc->pageOriginX = static_cast<int16_t>(pd.page.minLeft + (t % columns) * pd.page.width);
    dc->pageOriginY = static_cast<int16_t>(pd.page.minTop + ((t / columns) % rows) * pd.page.height);
  }
  return kGfxOk;
}

uint16_t PlayBandPacket(DeviceContext* dc, RECT16* band) {
  RECT16 unused{};
  if (!band) band = &unused;
  SetRect16Empty(*band);
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  int32_t status = kGfxOk;
  // A failure noted earlier wins over a missing page, and none of these cases touches the band
  // state.
  if (dc->jobFailed == 2)
    status = kNoticeCancelled;
  else if (dc->jobFailed != 0)
    status = kGfxNotAvailable;
  else if (dc->lastError < 0)
    status = dc->lastError;
  else if (!job || !page)
    status = kGfxNotAvailable;

  if (status == kGfxOk) {
    const bool special = TileLayout(dc->layoutMode);
    // Tile layouts keep the empty band here; PlacePageOnSheet fills it if a tile is left.
    if (!special) {
      const PUBLICPAGEDATA& pd = page->PageData;
      *band = Rect(0, 0, PrintableWidth(pd.page), PrintableHeight(pd.page));
    }
    bool first = true, last = true;
    uint16_t per_sheet = 1;
    PlacePageOnSheet(dc, band, &first, &last, &per_sheet);
    uint8_t& state = job->head.bandState;
    if (special && IsRect16Empty(*band)) {
      // No tile left to print.
      if (dc->setupFlags & kFullPageBands) {
        *band = Rect(0, 0, 1, 1);
        // With full-page bands, a packet before the page gets a 1 x 1 band and the next one gets
        // the empty band that ends the sequence.
        if (state == kScanning) {
          state = kBeforePage;
          SetRect16Empty(*band);
        } else {
          ++state;
        }
      }
    } else if (state == kBeforePage) {
      // The document starts with the job's first page. If that fails, the state stays kBeforePage
      // and no page is begun.
      if (dc->pageCount == 0) status = StartJobDocument(dc);
      if (status < 0)
        MarkCancelState(dc, status);
      else
        StartPageScan(dc, job, page);
    } else if (state == kScanning) {
      status = EndPageScan(dc, job, page, first);
    } else if (state == kRecording && last) {
      status = FinishPage(dc);
      if (special) {
        // The finished tile is cleared before the next is looked for. While one remains, the band
        // stays filled to show that the page is not done; after the last, the index returns to 0
        // for the next page.
        ClearTile(dc);
        const uint16_t tile = NextTile(dc);
        const uint32_t tiles = dc->layoutMode == 8 ? uint32_t{dc->enlargeFactor} * dc->enlargeFactor : 2u;
        if (tile >= tiles) {
          dc->tileIndex = 0;
          SetRect16Empty(*band);
        }
      } else {
        SetRect16Empty(*band);
      }
    } else {
      // This page is not the last of its sheet, so the sheet stays open and the next packet starts
      // another page on it.
      DrawPageFrame(dc);
      state = kBeforePage;
      SetRect16Empty(*band);
    }
  }

  const int16_t result = BandResult(status);
  if (TellsCancelled(result) && dc->osVersion == 2) win::SetLastError(kErrorCancelled);
  if (result == 1) return 1;
  SetRect16Empty(*band);
  // Even when a cancelled job is answered with 1, its band is empty and the last error set above
  // remains.
  return status == kGfxCancelled && (dc->setupFlags & kCancelledStillSucceeds) ? 1 : 0;
}
