// Page set-up: the layers' pixel formats, descriptions and bands.
#include <cstring>

#include "engine/common/settings_store.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/layer_formats.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/page_geometry.h"
#include "monitor/tlx_error.h"

namespace {

// Fields of the print mode by byte offset.
constexpr size_t kBlackXRes = 4, kBlackYRes = 6, kBlackKind = 8, kColourKind = 14;

// The print mode is held as raw bytes, so its words are loaded by offset.
uint16_t PrintModeWord(const PUBLICPAGEDATA& pd, size_t offset) { return LoadField<uint16_t>(pd.printMode.bytes + offset); }

// Layer flags from the job: saved pages, several copies, reduced images.
uint8_t JobLayerFlags(const DeviceContext* dc) {
  uint8_t flags = 0;
  if (dc->savePages || dc->directSaving) flags |= kLayerSpooled;
  if (dc->copyCount > 1) flags |= kLayerKeepLists;
  if (dc->setupFlags & 0x10) flags |= kLayerReduceImages;
  return flags;
}

}  // namespace

// Has to run before SetUpBlackStuff, which reads ColourLayer to choose how the bands are cut. A
// refused colour format returns before any layer field changes, whereas the black fields are
// stored even when st reports a failure, which is then logged and returned.
int32_t DDIPage::SetUpLayers(DeviceContext* dc) {
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job) return kGfxBadArg;
  // Cleared first, so that a failure further down does not leave the models of an earlier page.
  job->BlackModel = job->ColourModel = 0;
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  if (st != 0) return -1;
  uint16_t external = 1;
  external = common.RetrieveOrStoreWord(u"External24", external);

  LayerFormat colour;
  if (ColourLayerFormat(PrintModeWord(PageData, kColourKind), external != 0, &colour) < 0) return kGfxPageSetUp;
  ColourLayer = colour.code;
  ColourBitsPerPixel = colour.bitsPerPixel;
  ColourPlanes = colour.planes;
  ColourRenderKind = colour.renderKind;
  job->ColourModel = colour.colourModel;

  LayerFormat black;
  st = BlackLayerFormat(PrintModeWord(PageData, kBlackKind), PrintModeWord(PageData, kBlackXRes),
                        PrintModeWord(PageData, kBlackYRes), &black);
  BlackLayer = black.code;
  BlackBitsPerPixel = black.bitsPerPixel;
  BlackPlanes = black.planes;
  BlackRenderKind = static_cast<uint8_t>(black.renderKind);
  job->BlackModel = black.colourModel;
  if (st < 0) TlxLogInternalError(st, u"gfxdrv/page_setup.cpp", __LINE__);
  return st;
}

// On a page with a colour layer this comes before SetUpBlackStuff, which derives the black bands
// from the band heights and BandCount fixed here.
int32_t DDIPage::SetUpColourStuff(DeviceContext* dc, bool scale_hatch) {
  const bool turned = IsTurnedPage(PageData);
  const PAPERFORMAT format = PageData.colourSheet;
  FillLayerStuff(&ColourStuff, {format, PageData.colourXRes, PageData.colourYRes, PageData.xRes, PageData.yRes,
                                scale_hatch, BandCount, JobLayerFlags(dc)});
  ColourStuff.rotated = turned ? 1 : 0;
  // UnspoolPage accepts a saved colour layer only with layer number 2, and a black one only with
  // 1.
  ColourStuff.layer = 2;
  // SplitBands may change the count, so it works on a copy and BandCount changes only on success.
  uint16_t count = BandCount;
  if (int32_t st = SplitBands(LayerRows(format, turned), 8, &count, &ColourStuff.bandHeight,
                              &ColourStuff.lastBandHeight);
      st < 0)
    return st;
  BandCount = ColourStuff.bandCount = count;
  return kGfxOk;
}

int32_t DDIPage::SetUpBlackStuff(DeviceContext* dc, bool scale_hatch) {
  const bool turned = IsTurnedPage(PageData);
  const PAPERFORMAT format = PageData.blackSheet;
  FillLayerStuff(&BlackStuff, {format, PageData.blackXRes, PageData.blackYRes, PageData.xRes, PageData.yRes,
                               scale_hatch, BandCount, JobLayerFlags(dc)});
  BlackStuff.rotated = turned ? 1 : 0;
  BlackStuff.layer = 1;
  // With no colour layer to follow, the black layer is split by itself and sets the page's band
  // count.
  if (ColourLayer == kNoLayer) {
    uint16_t count = BandCount;
    if (int32_t st = SplitBands(LayerRows(format, turned), 8, &count, &BlackStuff.bandHeight,
                                &BlackStuff.lastBandHeight);
        st < 0)
      return st;
    BandCount = BlackStuff.bandCount = count;
    return kGfxOk;
  }
  // The black bands cover what the colour bands cover, at the black
  // layer's resolution.
  const uint32_t black = turned ? PageData.blackXRes : PageData.blackYRes;
  // On a turned page the rows run along x, so the x resolutions are compared.
  const uint32_t colour = turned ? PageData.colourXRes : PageData.colourYRes;
  // Black at 1200 over colour at 600 gives k = 2, so colour bands of 256 rows make black bands of
  // 512. A black resolution below the colour one, or a colour resolution of 0, gives 0 and is
  // refused.
  const uint32_t k = colour ? black / colour : 0;
  // With k = 2, 34 colour bands of 1000 rows, the last of 500, come to 2000 * 33 + 1000 = 67000
  // black rows, which is over 65535 and refused.
  const uint32_t height = k * ColourStuff.bandHeight, last = k * ColourStuff.lastBandHeight;
  // The virtual printer places bands by 16-bit rows.
  if (k == 0 || uint64_t{height} * (BandCount - 1) + last > 0xFFFF) return kGfxPageSetUp;
  BlackStuff.bandHeight = static_cast<uint16_t>(height);
  BlackStuff.lastBandHeight = static_cast<uint16_t>(last);
  // Both layers share one band count because Render walks them with a single band number.
  BlackStuff.bandCount = BandCount;
  return kGfxOk;
}
