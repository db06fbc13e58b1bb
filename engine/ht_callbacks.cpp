// The engine's side of the halftone callback table: the halftoning library
// pulls a band's input rows from the running renderer and hands back each
// finished row group. The context of every call is that renderer.
#include "engine/engine_status.h"
#include "engine/ht_module.h"
#include "engine/vp_renderer.h"

namespace {

VPRenderer* RendererOf(void* context) { return static_cast<VPRenderer*>(context); }

}  // namespace

extern "C" {

// The engine never yields while a row is handed back.
PRNCORE_API int32_t HTCBSendRasterMayYield(void*) { return 0; }

PRNCORE_API int32_t HTCBGetInputRasterChunkyRow(THTChunky* row, void* context) {
  return context ? RendererOf(context)->GetChunkyRow(row) : kEngBadArg;
}

// 32-bit input is not supplied; state saving is not offered. One routine
// serves all three entries.
PRNCORE_API int32_t HTCBSaveData(THTWorld*, uint32_t, void*) { return kEngRefused; }
PRNCORE_API int32_t HTCBRestoreData(THTWorld*, uint32_t, void*) { return kEngRefused; }
PRNCORE_API int32_t HTCBGetInputRaster32(THTRGB32*, void*) { return kEngRefused; }

PRNCORE_API int32_t HTCBGetInputRasterIndex8(THTIndex8* row, void* context) {
  return context ? RendererOf(context)->GetIndexRow(row) : kEngBadArg;
}

PRNCORE_API int32_t HTCBGetCVRaster(THTRaster** raster, void* context) {
  return context ? RendererOf(context)->GetOutputRaster(raster) : kEngBadArg;
}

PRNCORE_API int32_t HTCBSendCVRaster(THTRaster* raster, void* context) {
  return context ? RendererOf(context)->SendOutputRaster(raster) : kEngBadArg;
}

PRNCORE_API uint32_t HTCBGetIndexColor(uint32_t index, void* context) {
  return context ? RendererOf(context)->IndexColor(index) : 0;
}

}  // extern "C"

const HTCBTABLE& HTModule::EngineCallbacks() {
  static const HTCBTABLE table{
      HTCBSendRasterMayYield, HTCBGetInputRasterChunkyRow, HTCBGetInputRaster32,
      HTCBGetInputRasterIndex8, HTCBGetCVRaster, HTCBSendCVRaster,
      HTCBSaveData, HTCBRestoreData, HTCBGetIndexColor,
  };
  return table;
}
