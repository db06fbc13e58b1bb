// Page set-up: what the page holds, its content class and its print mode.
#include <utility>

#include "engine/common/settings_store.h"
#include "engine/page_scan.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/page_geometry.h"
#include "monitor/vp_cap.h"

namespace {

// Page colour flags.
constexpr uint16_t kMonochromePage = 0x01, kGreyRequest = 0x02;
// Layout modes that combine several pages or parts of pages on a sheet.
constexpr uint16_t kCombiningLayouts = 0x33C;
// Layout modes whose layer formats are scaled from the page's template.
constexpr uint16_t kTemplateLayouts = 0x323;
// The encapsulation's hint that a blank page still needs its colour class.
constexpr uint32_t kBlankPageHint = 0x400;

// Print-mode fields by byte offset.
constexpr size_t kBlackXRes = 4, kBlackYRes = 6, kColourXRes = 10, kColourYRes = 12, kBandCount = 16,
                 kHalftoning = 18, kBlackFill = 22;

// T decides how many bytes are read, so it must match the field. The 32-bit fields sit at offsets
// 18 and 22, which are not multiples of four, hence LoadField instead of a typed pointer.
template <class T>
T ModeField(const PUBLICPAGEDATA& pd, size_t offset) {
  return LoadField<T>(pd.printMode.bytes + offset);
}

// A resolution pair of the print mode; a pair with a zero member takes the
// drawing resolution.
void ModeResolution(const PUBLICPAGEDATA& pd, size_t x_at, size_t y_at, uint16_t* x, uint16_t* y) {
  *x = ModeField<uint16_t>(pd, x_at);
  *y = ModeField<uint16_t>(pd, y_at);
  if (*x == 0 || *y == 0) *x = pd.xRes, *y = pd.yRes;
}

// Whole-number ratio: 1200 over 600 gives 2, 900 over 600 gives 1. A drawing resolution of 0 gives
// 0, which ScalePaperFormat takes as no scaling.
uint16_t Ratio(uint16_t layer, uint16_t drawing) { return drawing ? static_cast<uint16_t>(layer / drawing) : 0; }

}  // namespace

// Turns the page scan into the blank and colour answers that the next two steps take. Without a
// grey request all the page's flags are cleared; with one, colour is never answered. Blank means
// that neither monochrome nor colour was found, so a page without ScanInfo counts as blank unless
// a combining layout makes it colour.
int32_t DDIPage::ClassifyPage(DeviceContext* dc, bool* blank, bool* colour) {
  uint16_t flags = PageData.pageFlags;
  if (!(flags & kGreyRequest)) flags = 0;
  bool mono = ScanInfo && PSIIsMonochromePage(ScanInfo) != 0;
  *colour = ScanInfo && PSIIsColorOnPage(ScanInfo) != 0 && flags == 0;
  if (dc->layoutMode & kCombiningLayouts) {
    // ChooseContentClass reads this mark and raises the class to 12, so it has to run after
    // ClassifyPage.
    if (DDIJOBDATA* job = JobDataOf(dc)) job->CombinesDestination = 1;
    if (flags & kGreyRequest) {
      *colour = false;
    } else {
      *colour = true;
      mono = false;
    }
  }
  *blank = !mono && !*colour;
  if (*blank || mono) flags |= kMonochromePage;
  PageData.pageFlags = flags;
  return kGfxOk;
}

// Monochrome pages stay at 10. For colour or blank ones the job's palette count decides: up to 10
// colours give 10, 11 to 59 give 11, and 60 or more give 12. The hint lifts a blank page with few
// colours from 10 to 11, and a combining job overrides all of this with 12.
int32_t DDIPage::ChooseContentClass(DeviceContext* dc, bool blank, bool colour) {
  uint16_t content = 10;
  EncapsulatorData data{};
  const bool hint = blank && dc->capabilities && dc->capabilities->GetEncapsulatorData(&data) >= 0 &&
                    (data.value[4] & kBlankPageHint);
  if (colour || blank) {
    const DDIJOBDATA* job = JobDataOf(dc);
    const int16_t colours = job ? job->PaletteCount : 0;
    content = (colours < 11 && !hint) ? 10 : colours >= 60 ? 12 : 11;
    if (job && job->CombinesDestination == 1) content = 12;
  }
  PageData.contentClass = content;
  return kGfxOk;
}

// Looks up the print mode for the content class, so ChooseContentClass must have run, then derives
// resolutions, layer sheets, halftoning and band count from it. An early return leaves the fields
// set so far changed.
int32_t DDIPage::SetUpPrintMode(DeviceContext* dc, bool colour) {
  VPCapabilities* caps = dc->capabilities;
  if (!caps) return kGfxBadArg;
  PUBLICPAGEDATA& pd = PageData;
  const uint16_t s3 = (colour || ((pd.media >> 8) & 0x40)) ? pd.colourSelector : 20;
  pd.modeSelector = s3;
  PrintMode mode{};
  if (int32_t st = caps->GetPrintMode(&mode, pd.media, pd.contentClass, pd.quality, s3); st < 0) return st;
  pd.printMode = mode;
  pd.treatBlack = 0;
  if (ModeField<uint32_t>(pd, kBlackFill) == 3) {
    int32_t st = 0;
    DriverSettings common(&st, u"Common");
    uint16_t treat = 1;
    // If the settings cannot be opened, treatBlack keeps the 0 set above; otherwise any non-zero
    // word becomes 1.
    if (st == 0) pd.treatBlack = common.RetrieveOrStoreWord(u"TreatBlack", treat) != 0 ? 1 : 0;
  }
  uint16_t bx, by, cx, cy;
  ModeResolution(pd, kBlackXRes, kBlackYRes, &bx, &by);
  ModeResolution(pd, kColourXRes, kColourYRes, &cx, &cy);
  // The swap follows the fallback for zero members, so drawing resolutions put in there are turned
  // as well: 1200 by 600 becomes 600 by 1200.
  if (IsTurnedPage(pd)) std::swap(bx, by), std::swap(cx, cy);
  pd.blackXRes = bx, pd.blackYRes = by;
  pd.colourXRes = cx, pd.colourYRes = cy;

  const uint16_t layout = dc->layoutMode;
  // Layout 16 is not among the template bits, so it scales the page's sheet only for nUpChoice 1
  // and 3; its other choices ask the capabilities. With drawing at 600 and a layer at 1200, widths
  // and side margins double.
  if ((layout == 16 && (dc->nUpChoice == 1 || dc->nUpChoice == 3)) || (layout & kTemplateLayouts)) {
    PAPERFORMAT black = pd.sheet, col = pd.sheet;
    ScalePaperFormat(&black, Ratio(bx, pd.xRes), Ratio(by, pd.yRes));
    ScalePaperFormat(&col, Ratio(cx, pd.xRes), Ratio(cy, pd.yRes));
    pd.blackSheet = black;
    pd.colourSheet = col;
  } else {
    PAPERFORMAT black{}, col{};
    if (int32_t st = caps->GetPaperFormat(&black, pd.paperIndex, bx, by, pd.orientation, pd.customWidth,
                                          pd.customHeight);
        st < 0)
      return st;
    pd.blackSheet = black;
    if (int32_t st = caps->GetPaperFormat(&col, pd.paperIndex, cx, cy, pd.orientation, pd.customWidth,
                                          pd.customHeight);
        st < 0)
      return st;
    pd.colourSheet = col;
  }
  // A non-zero pageWord2 keeps the halftoning the page already has.
  if (pd.pageWord2 == 0) pd.halftoning = ModeField<uint32_t>(pd, kHalftoning);
  BandCount = ModeField<uint16_t>(pd, kBandCount);
  return kGfxOk;
}
