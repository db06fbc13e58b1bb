/*
 * Shows a document's pages in a preview window before printing, and creates the driver's
 * documents. RunPreview works out the sheet layout, picks one page after another, has it read
 * back, placed and rendered into the window's reduced image, and then waits for the user's
 * decision. The page operations come in as an object, which PreviewDoc supplies for the driver's
 * own pages. Negative values are errors throughout, and zero from the preview lets the job go on.
 */
#include "gfxdrv/ddi_document.h"

#include <bit>
#include <memory>
#include <new>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/preview_window.h"
#include "gfxdrv/status_monitor.h"
#include "engine/vp_api.h"
#include "monitor/tlx_error.h"

namespace {

constexpr int32_t kCancelledStatus = -6;
constexpr int32_t kBadPage = -4;
constexpr int32_t kNotReadable = -16;
constexpr int32_t kNoMemory = -3;

}  // namespace

// The page count is passed both ways: layout 4 stacks that many pages in one column, so three
// pages of height 1000 make a sheet 3000 high, while layout 32 sets it to 2 on the first pass.
PreviewSheetLayout PreviewSheetLayoutOf(const DeviceContext& dc, uint16_t* pages) {
  PreviewSheetLayout s;
  const uint32_t w = dc.largestPageWidth, h = dc.largestPageHeight;
  s.width = w, s.height = h;
  switch (dc.layoutMode) {
    case 4: s.rows = *pages, s.height = h * *pages; break;
    case 8: {
      // The grid is held between 2 and 5 a side, so a factor of 0 gives 2 and 7 gives 5.
      const uint16_t g = dc.enlargeFactor < 2 ? 2 : dc.enlargeFactor > 5 ? 5 : dc.enlargeFactor;
      s.columns = s.rows = g, s.width = w * g, s.height = h * g;
      break;
    }
    case 32:
      s.rows = 2;
      if (dc.secondPass == 0) *pages = 2;
      break;
    case 256: case 512: s.columns = 2, s.width = w * 2; break;
    default: break;
  }
  return s;
}

namespace {

// The cell of the slot-th page of a sheet: in a sparse sheet the place of
// the slot-th tile still to print.
uint16_t CellOf(const DeviceContext& dc, uint16_t slot, uint16_t per_sheet) {
  // One bit for each of up to 25 tiles. With bits 1, 2 and 4 set on a sheet of nine, slots 1, 2
  // and 3 go to cells 2, 3 and 5. A slot beyond the set bits keeps its own number.
  const uint32_t mask = dc.tileMaskSetUp & 0x1FFFFFF;
  const bool sparse = (dc.layoutMode == 8 || dc.layoutMode == 256 || dc.layoutMode == 512) &&
                      std::popcount(mask) < per_sheet;
  if (!sparse) return slot;
  uint16_t seen = 0;
  for (uint16_t bit = 0; bit < 25; ++bit)
    if (mask & (1u << bit) && ++seen == slot) return static_cast<uint16_t>(bit + 1);
  return slot;
}

// Pages count from 1, so 0 can mean that none is left.
uint16_t LowestUnshown(const std::vector<uint8_t>& shown, uint16_t n) {
  for (uint16_t j = 1; j <= n; ++j)
    if (!shown[j]) return j;
  return 0;
}

// The page operations of the driver's own pages.
class DDIPageOps : public PreviewPageOps {
 public:
  int32_t Unspool(DeviceContext* dc, Page* page) override {
    auto* p = dynamic_cast<DDIPage*>(page);
    if (!p) return kBadPage;
    // A saved page is read back here, so that its Render does not read it
    // again.
    if (!p->ListsUnloaded()) return 0;
    if (!p->BackEndFile) return kNotReadable;
    const int32_t status = p->UnspoolPage(p->BackEndFile, dc, p->BackEndStart, p->BackEndLength);
    if (status < 0) return status;
    // Cleared only after a successful read, so that a failed page still counts as unloaded.
    p->PageData.listsUnloaded = 0;
    return 0;
  }
  int32_t Place(DeviceContext* dc, Page* page, ReducedPageImage* image, uint16_t slot, uint16_t columns,
                uint16_t rows, uint16_t w, uint16_t h) override {
    auto* p = dynamic_cast<DDIPage*>(page);
    return p ? p->PlaceOnSheet(dc, image, slot, columns, rows, w, h) : kBadPage;
  }
};

}  // namespace

// Returns 0 when the job should print, which includes a window that could not start, -6 after a
// cancel, and other negative values on failure.
int32_t RunPreview(DeviceContext* dc, Document& document, PreviewPageOps& ops) {
  if (!dc) return kBadPage;
  int32_t started = 0;
  auto window = std::make_unique<PreviewWindow>(dc, &started);
  if (started != 1) {
    // No preview (no template, no free slot, no dialog in time): logged by
    // the window; the job prints.
    return 0;
  }
  uint16_t n = document.RegisteredPages();
  const bool two_pass = document.GetOutputOptions() & kDocTwoSided;
  // An odd count of three or more is made even, so five pages become six and the last sheet has a
  // back.
  if (two_pass && n % 2 == 1 && n >= 3) ++n;
  const PreviewSheetLayout layout = PreviewSheetLayoutOf(*dc, &n);
  const uint16_t per_sheet = static_cast<uint16_t>(layout.columns * layout.rows);
  int32_t status = n ? window->SetPages(dc, n, per_sheet) : 0;
  window->SetPaperExtent(layout.width, layout.height);
  uint16_t sheet_w = 0, sheet_h = 0;
  window->GetImageSize(&sheet_w, &sheet_h);
  const uint16_t page_w = sheet_w / layout.columns, page_h = sheet_h / layout.rows;

  // One element more than the pages, because index 0 is unused.
  std::vector<uint8_t> shown(n + 1u, 0);
  uint16_t next = 0;  // chosen by the previous step
  for (uint16_t step = 1; status >= 0 && step <= n; ++step) {
    // A page chosen by the last step comes first if it is still unshown; otherwise the lowest
    // unshown one is taken, so a jump ahead leaves no gaps.
    const uint16_t j = next && !shown[next] ? next : LowestUnshown(shown, n);
    if (j == 0) break;
    shown[j] = 1;
    uint16_t k = j, pass = 0;
    // The second half of the pages comes from the second pass: of six, page 4 is page 1 of pass 1.
    // Two pages in layout 32 are exempt.
    if (two_pass && n > 1 && 2 * j > n && !(n == 2 && dc->layoutMode == 32)) k = j - n / 2, pass = 1;
    Page* page = nullptr;
    uint16_t number = 0;
    status = document.PeekNextPage(&page, &number, k, pass);
    if (status < 0) break;
    // Number 0 stands for a blank page, but a real number without a page is an error.
    if (!page && number != 0) {
      status = kBadPage;
      break;
    }
    dc->currentPage = page;
    ReducedPageImage* image = window->GetImage(static_cast<uint16_t>(j - 1));
    if (number == 0 || !page) {
      image->MarkBlank();
    } else {
      // Each step runs only if the one before succeeded. Reading back comes first, so that Render
      // finds the lists loaded.
      status = ops.Unspool(dc, page);
      // Slots count from 1 within a sheet: with four to a sheet, page 6 takes slot 2.
      const uint16_t slot = CellOf(*dc, static_cast<uint16_t>((j - 1) % per_sheet + 1), per_sheet);
      if (status >= 0) status = ops.Place(dc, page, image, slot, layout.columns, layout.rows, page_w, page_h);
      if (status >= 0) status = page->Render(dc, number, 1, image, 1);
      if (status >= 0) status = page->Close(dc, 0);
      if (status >= 0 && TlxYield(dc, 0, 0) < 0) status = kCancelledStatus;
      if (status < 0) break;
    }
    window->PageDone(static_cast<uint16_t>(j - 1));
    window->PumpMessages();
    next = 0;
    // The user's wish is looked at only after a full sheet's worth of pages; in between, the
    // following page is preferred.
    if (step % per_sheet == 0) {
      uint16_t wanted = 0;
      // The user's choice, as long as it is a page still to show.
      if (window->NextWantedSheet(&wanted) == 1 && wanted >= 1 && wanted <= n && !shown[wanted]) next = wanted;
    } else if (j < n && !shown[j + 1]) {
      next = static_cast<uint16_t>(j + 1);
    }
  }
  // After a cancel noticed while rendering, the window's result still decides: unless it is a
  // cancel too, the status returns to 0 and the state to running. Other errors skip the wait.
  if (status >= 0 || status == kCancelledStatus) {
    if (window->WaitResult() == PreviewWindow::kResultCancel) {
      status = kCancelledStatus;
    } else {
      status = 0;
      const bool front = dc->driverMode == kFrontEnd;
      TlxSetCancelState(front ? dc->printerName : dc->modelName, dc->portName, static_cast<int32_t>(dc->driverMode),
                        kRunning);
    }
  }
  // The window goes before the function returns, so it does not outlast the preview.
  window.reset();
  return status;
}

int32_t DDIDocument::PreviewDoc(DeviceContext* dc) {
  if (!dc) return kBadPage;
  SendStatusMonitorMessage(dc->printerName, dc->portName, kMonitorPreviewStarts, 0, 0, true);
  DDIPageOps ops;
  return RunPreview(dc, *this, ops);
}

// The constructor reports failure through status, and such a document is deleted with the output
// left null. On success the output is set before the message is sent, so the caller holds the
// document even if that returns an error.
int32_t CreateDDIDocument(Document** out, DeviceContext* dc, uint16_t presentation, uint16_t output) {
  if (!out || !dc) return kBadPage;
  *out = nullptr;
  int32_t status = 0;
  auto* document = new (std::nothrow) DDIDocument(dc, &status, presentation, output);
  if (!document) return kNoMemory;
  if (status < 0) {
    delete document;
    return status;
  }
  *out = document;
  return VPSendBGMessage(dc->modelName, dc->portName, 101);
}
