// A page played band by band into the two band bitmaps and handed to the
// virtual printer, or into a preview image.
#include <cstdint>
#include <new>

#include "engine/cancel_state.h"
#include "engine/common/bitmap_mirror.h"
#include "engine/common/bitmap_obj.h"
#include "engine/vp_api.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/page_geometry.h"
#include "gfxdrv/preview_page_image.h"
#include "gfxdrv/spill_file.h"
#include "monitor/tlx_error.h"

namespace {

// The virtual printer's cancel answer.
constexpr int32_t kPrinterCancelled = -1400;
// Blank bands are told to the printer in 1/2400 inch.
constexpr uint32_t kBlankBandUnit = 2400;

// One layer as a pass plays it.
struct PlayLayer {
  bool present = false;
  const PAGESTUFFtag* stuff = nullptr;
  RLDEVICE* list = nullptr;
  // Points at the context's pointer, not at the bitmap, so a bitmap replaced by TakeBandBitmap is
  // seen here at once.
  BITMAP_OBJ** band = nullptr;  // the context's band bitmap of the layer
  uint16_t xRes = 0, yRes = 0, width = 0;
  uint16_t planes = 0, bitsPerPixel = 0;
  uint16_t height = 0, last = 0;
  bool marked = false;
  uint32_t top = 0;

  BITMAP_OBJ* Bitmap() const { return present ? *band : nullptr; }
  uint16_t Left() const { return present ? static_cast<uint16_t>(stuff->originColumn) : 0; }
  // Read from the bitmap header, which Render lowers for the last band, so this is the row count
  // of the band in hand.
  uint16_t Rows() const { return (*band)->header->height; }
};

// On a turned page the two resolutions change places and the page length becomes the width. An
// absent layer keeps the defaults, with null pointers.
PlayLayer Describe(bool present, const PAGESTUFFtag& stuff, RLDEVICE* list, BITMAP_OBJ** band, uint16_t planes,
                   uint16_t bits, bool turned) {
  PlayLayer l;
  l.present = present;
  if (!present) return l;
  l.stuff = &stuff;
  l.list = list;
  l.band = band;
  l.xRes = static_cast<uint16_t>(turned ? stuff.yRes : stuff.xRes);
  l.yRes = static_cast<uint16_t>(turned ? stuff.xRes : stuff.yRes);
  l.width = turned ? stuff.pageLength : static_cast<uint16_t>(stuff.pageWidth);
  l.planes = planes;
  l.bitsPerPixel = bits;
  l.height = stuff.bandHeight;
  l.last = stuff.lastBandHeight;
  return l;
}

// A band geometry the loop can walk: bands of rows, the last no higher.
bool Playable(const PlayLayer& l, uint16_t bands) {
  return !l.present || (bands > 0 && l.list && l.height > 0 && l.last > 0 && l.last <= l.height && l.width > 0);
}

// The context's band bitmap of the layer, made (or made again for another
// geometry) when needed. 0 or the failure.
int32_t TakeBandBitmap(DeviceContext* dc, PlayLayer& l) {
  // A bitmap left by an earlier pass is reused only if its header matches in every dimension.
  // Render therefore has to restore the full height after a short last band.
  if (BITMAP_OBJ* b = *l.band) {
    const DEVBITMAP* h = b->header;
    if (h && h->width == l.width && h->height == l.height && h->planes == l.planes &&
        h->bitsPixel == l.bitsPerPixel)
      return kGfxOk;
    delete b;
    *l.band = nullptr;
  }
  int32_t status = 0;
  auto* b = new (std::nothrow) BITMAP_OBJ(dc, l.width, l.height, static_cast<uint8_t>(l.planes),
                                          static_cast<uint8_t>(l.bitsPerPixel), 0, &status, 0xFF, 1);
  if (!b) return kGfxNoMemory;
  // The constructor reports failure through status. A bitmap without a header counts as out of
  // memory even when status is not negative.
  if (status < 0 || !b->header) {
    delete b;
    return status < 0 ? status : kGfxNoMemory;
  }
  *l.band = b;
  return kGfxOk;
}

}  // namespace

int32_t DDIPage::Render(DeviceContext* dc, uint16_t page_number, int32_t last_pass, PreviewPageImage* image,
                        int32_t image_only) {
  if (!dc) return kGfxBadArg;
  SetCurrentPage(dc, this);
  VirtualPrinter* vp = dc->printer;
  int32_t status = kGfxOk;
  const bool turned = IsTurnedPage(PageData);
  PlayLayer black = Describe(BlackLayer != kNoLayer, BlackStuff, blackList.record, &dc->blackBand, BlackPlanes,
                             BlackBitsPerPixel, turned);
  PlayLayer colour = Describe(ColourLayer != kNoLayer, ColourStuff, colourList.record, &dc->colourBand,
                              ColourPlanes, ColourBitsPerPixel, turned);

  // Every exit but a kept page's reprint goes through here.
  const auto finish = [&](int32_t result) {
    // Before the last pass the band bitmaps stay in the context for the next one. The spill file
    // is left open for a page read from a back-end file, because UnspoolPage sets spillHandle to
    // that file's own handle, and for saved pages.
    if (last_pass) {
      for (BITMAP_OBJ** band : {&dc->blackBand, &dc->colourBand}) {
        delete *band;
        *band = nullptr;
      }
      if (dc->spillHandle > 0 && !BackEndFile && !dc->savePages) CloseSpillFile(dc);
    }
    PageData.listsUnloaded = 0;
    return result;
  };

  // VPEndPage set this on an earlier pass, so the printer can repeat the page without any bands
  // being played. The last pass also deletes the printer's copy.
  if (KeptByPrinter) {
    status = VPPrintSavedPage(vp, dc);
    if (status >= 0 && last_pass) status = VPDeleteSavedPage(vp, dc);
    if (status >= 0) return status;
    return finish(status);
  }
  if (BackEndFile && PageData.listsUnloaded) {
    if ((status = UnspoolPage(BackEndFile, dc, BackEndStart, BackEndLength)) < 0) return finish(status);
    // UnspoolPage closes and reopens the lists and replaces the layer fields, so the descriptions
    // made above hold stale pointers and sizes.
    black = Describe(BlackLayer != kNoLayer, BlackStuff, blackList.record, &dc->blackBand, BlackPlanes,
                     BlackBitsPerPixel, turned);
    colour = Describe(ColourLayer != kNoLayer, ColourStuff, colourList.record, &dc->colourBand, ColourPlanes,
                      ColourBitsPerPixel, turned);
  }
  // Nonzero band heights are settled here, before the loop divides by them.
  if (!Playable(black, BandCount) || !Playable(colour, BandCount)) return finish(kGfxPageSetUp);
  for (PlayLayer* l : {&black, &colour})
    if (l->present && (status = TakeBandBitmap(dc, *l)) < 0) return finish(status);

  // The layer whose bands steer the walk: the one of fewer rows per inch.
  const PlayLayer* ref = black.present && (!colour.present || black.yRes <= colour.yRes) ? &black
                         : colour.present                                                ? &colour
                                                                                         : nullptr;
  const uint32_t ref_rows = ref ? ref->height : 0, ref_last = ref ? ref->last : 0;
  // No later pass will want the page, so the printer is not asked to keep it.
  if (last_pass) KeepRequest = 0;
  if (!image_only) {
    status = VPStartPage(vp, dc, &PageData, page_number, KeepRequest, ref ? ref->yRes : 0, PageData.xRes,
                         PageData.yRes);
    if (status >= 0) status = VPTopOfPage(vp, dc, &PageData);
    if (status >= 0)
      status = VPSetGraphicsMode(vp, dc, &PageData, colour.Bitmap(), colour.xRes, colour.yRes, black.Bitmap(),
                                 black.xRes, black.yRes);
    if (status < 0) return finish(status);
  }

  const bool reverse = PageData.orientation == 2 && PageData.sheet.landscapeAngle == 270;
  const uint32_t bands = BandCount;
  // A reversed page is played from its last band down to band 1, any other from band 1 up.
  uint32_t band = reverse ? bands : 1;
  uint32_t release_from = band;
  if (image)
    image->BeginPage(BandCount, colour.present, colour.bitsPerPixel * colour.planes, colour.height, colour.last,
                     colour.width, black.present, black.bitsPerPixel * black.planes, black.height, black.last,
                     black.width, PageData.pageFlags != 0, PageData.palette);

  // A page without layers skips the loop, which would divide by a zero ref_rows, yet is still
  // started and ended at the printer.
  bool done = !black.present && !colour.present;
  while (!done) {
    // This is the band that may be shorter. On a reversed page it is the first one played.
    const bool last_band = band >= bands;
    for (PlayLayer* l : {&black, &colour}) {
      if (!l->present) continue;
      BITMAP_OBJ* bitmap = *l->band;
      if ((status = bitmap->FillBits(0xFF)) < 0) return finish(status);
      const uint16_t rows = last_band ? l->last : l->height;
      const int32_t r = RLRenderRPL(l->list, static_cast<uint16_t>(band), bitmap->header, 0,
                                    static_cast<uint16_t>(rows - 1));
      if (r < 0) {
        status = dc->lastError < 0 ? dc->lastError : r;
        TlxLogInternalError(status, u"gfxdrv/page_render.cpp", __LINE__);
        return finish(status);
      }
      // A result of 1 leaves the layer unmarked. When no layer is marked, the band can go out as
      // blank.
      l->marked = r != 1;
      if ((status = TlxYield(dc, 0, 0)) < 0) return finish(status);
      const uint32_t origin = static_cast<uint16_t>(l->stuff->originRow);
      if (reverse) {
        // Played from the bottom of the page up: each band turned over
        // lands above the one played before it.
        MirrorBitmapRows(bitmap, rows);
        // With 4 bands of 100 rows, the last of 40, and origin 0, band 4 lands at row 0, band 3 at
        // 40, band 2 at 140 and band 1 at 240.
        l->top = origin + (band < bands ? l->last : 0) + (band + 1 < bands ? (bands - band - 1) * l->height : 0);
      } else {
        l->top = (band - 1) * l->height + origin;
      }
    }
    // The header is cut to the rows really played, so that the printer and the image take no more
    // than those. The height is put back once the band is delivered.
    if (last_band)
      for (PlayLayer* l : {&black, &colour})
        if (l->present) (*l->band)->header->height = l->last;

    uint16_t release_row = 0, next_row = 0;
    const PlayLayer& lead = colour.present ? colour : black;
    // Band 1 goes out as bitmaps even when nothing marked it.
    if (band == 1 || black.marked || colour.marked) {
      if (!image_only) {
        status = VPReceiveBitmaps(vp, dc, &PageData, colour.Left(), static_cast<uint16_t>(colour.top),
                                  colour.Bitmap(), colour.xRes, colour.yRes, nullptr, black.Left(),
                                  static_cast<uint16_t>(black.top), black.Bitmap(), black.xRes, black.yRes,
                                  &release_row, &next_row);
      } else {
        if (image) image->AddBand(colour.Bitmap(), black.Bitmap());
        // No printer answers here, so the rows just past this band stand in for its reply and the
        // walk moves on by one band.
        release_row = next_row = static_cast<uint16_t>(lead.top + lead.Rows());
      }
    } else {
      const uint32_t rows = lead.Rows();
      if (!image_only)
        status = VPReceiveBlankBand(vp, dc, static_cast<uint16_t>(rows * kBlankBandUnit / lead.yRes));
      else if (image)
        image->AddBlankBand();
      release_row = next_row = static_cast<uint16_t>(lead.top + rows);
    }
    if (status < 0) return finish(status == kPrinterCancelled ? kGfxCancelled : status);
    if ((status = TlxYield(dc, 0, 0)) < 0) return finish(status);
    if (last_band)
      for (PlayLayer* l : {&black, &colour})
        if (l->present) (*l->band)->header->height = l->height;

    // The printer's rows say which band it wants next and which it will
    // not ask for again.
    uint32_t release_to;
    if (!reverse) {
      // With 4 bands of 100 rows, the last of 40, row 100 asks for band 2. Row 340 divides to band
      // 4, but its remainder 40 is already past the short band, so the result is 5 and the page is
      // done.
      band = next_row / ref_rows + 1;
      release_to = release_row / ref_rows + 1;
      if (band == bands && next_row % ref_rows >= ref_last) ++band;
      if (release_to == bands && release_row % ref_rows >= ref_last) ++release_to;
      done = band > bands;
    } else {
      // The same for a reversed page, where the short band lies on top: with those sizes rows 0 to
      // 39 give band 4, row 40 band 3, row 240 band 1, and row 340 gives 0, which ends the walk.
      const auto back = [&](uint32_t row) -> uint32_t {
        if (row < ref_last) return bands;
        const uint32_t up = 1 + (row - ref_last) / ref_rows;
        return up >= bands ? 0 : bands - up;
      };
      band = back(next_row);
      release_to = back(release_row);
      done = band == 0;
    }
    if (last_pass) {
      // At the end of the page everything not yet released goes, whatever release row the printer
      // gave.
      if (done) release_to = band;
      // Bands wholly delivered lose their lists; earlier passes keep them
      // for the next copy.
      for (uint32_t b = release_from; reverse ? b > release_to : b < release_to; reverse ? --b : ++b) {
        if (b < 1 || b > bands) continue;
        for (PlayLayer* l : {&black, &colour})
          if (l->present) RLFreeRPL(l->list, static_cast<uint16_t>(b));
      }
      release_from = release_to;
    }
  }

  if (!image_only) {
    int32_t info = 0;
    if ((status = VPEndPage(vp, dc, &KeptByPrinter, &info)) < 0) return finish(status);
    EndPageInfo = static_cast<uint32_t>(info);
    // A request the printer did not grant is withdrawn. KeptByPrinter decides whether the next
    // Render takes the short way at the top.
    if (KeepRequest && !KeptByPrinter) KeepRequest = 0;
  }
  if (image) image->EndPage();
  return finish(kGfxOk);
}
