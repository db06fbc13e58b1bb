// Page set-up: opening the layers' recorders and render-list stores.
#include "engine/common/settings_store.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/spill_file.h"
#include "monitor/tlx_error.h"

namespace {

constexpr const char16_t* kSource = u"gfxdrv/layer_open.cpp";

// A refusal of the recorder or the store: the context's own error when it
// holds one, logged.
int32_t Refused(DeviceContext* dc, int32_t status, int line) {
  // A negative error in the context is more specific than the caller's status and replaces it.
  if (dc->lastError < 0) status = dc->lastError;
  TlxLogInternalError(status, kSource, static_cast<uint16_t>(line));
  return status;
}

}  // namespace

// Opens in two passes: with a null record RBOpenPage returns the size needed, then the pool
// supplies that many bytes and the second call opens the recorder in them. A size of zero counts
// as a bad argument.
int32_t DDIPage::OpenRecorder(DeviceContext* dc, PAGESTUFFtag* stuff, PoolRecord<RBDEVICE>* slot,
                              uint32_t render_kind) {
  const uint32_t type = RenderTypeOf(render_kind);
  const int32_t size = RBOpenPage(nullptr, stuff, type, nullptr, dc);
  if (size <= 0) return size < 0 ? Refused(dc, size, __LINE__) : kGfxBadArg;
  if (int32_t st = PoolAllocate(dc, static_cast<uint32_t>(size), slot, __FILE__, __LINE__); st < 0) return st;
  int32_t st = RBOpenPage(slot->record, stuff, type, nullptr, dc);
  if (st < 0) st = Refused(dc, st, __LINE__);
  ++RecorderCount;
  return st;
}

// The same two passes as OpenRecorder, for a render-list store; RecorderCount is not touched.
int32_t DDIPage::OpenList(DeviceContext* dc, PAGESTUFFtag* stuff, PoolRecord<RLDEVICE>* slot, uint32_t render_kind) {
  const uint32_t type = RenderTypeOf(render_kind);
  const int32_t size = RLOpenPage(nullptr, stuff, type, nullptr, dc);
  if (size <= 0) return size < 0 ? Refused(dc, size, __LINE__) : kGfxBadArg;
  if (int32_t st = PoolAllocate(dc, static_cast<uint32_t>(size), slot, __FILE__, __LINE__); st < 0) return st;
  const int32_t st = RLOpenPage(slot->record, stuff, type, nullptr, dc);
  return st < 0 ? Refused(dc, st, __LINE__) : st;
}

// Stops at the first failure and closes nothing itself, so layers opened earlier stay open when an
// error comes back.
int32_t DDIPage::OpenLayers(DeviceContext* dc) {
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  if (st != 0) return -1;
  uint16_t scale_hatch = 1;
  // The 1 is the default, so hatches are scaled unless the setting says 0.
  scale_hatch = common.RetrieveOrStoreWord(u"ScaleHatch", scale_hatch);

  const bool black = BlackLayer != kNoLayer, colour = ColourLayer != kNoLayer;
  if (colour && (st = SetUpColourStuff(dc, scale_hatch != 0)) < 0) return st;
  if (black) {
    if ((st = SetUpBlackStuff(dc, scale_hatch != 0)) < 0) return st;
    if ((st = OpenRecorder(dc, &BlackStuff, &blackRecorder, BlackRenderKind)) < 0) return st;
  }
  if (colour && (st = OpenRecorder(dc, &ColourStuff, &colourRecorder, ColourRenderKind)) < 0) return st;

  // Pages being saved need only the recorders and a spooled header; the spill file and render
  // lists are opened just for pages rendered here.
  if (dc->savePages || dc->directSaving) return SpoolPageHeader(dc);
  if ((st = OpenSpillFile(dc)) < 0) return st;
  if (black && (st = OpenList(dc, &BlackStuff, &blackList, BlackRenderKind)) < 0) return st;
  if (colour && (st = OpenList(dc, &ColourStuff, &colourList, ColourRenderKind)) < 0) return st;
  return kGfxOk;
}
