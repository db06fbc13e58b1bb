#include "render/rl_renderer.h"

#include <new>

#include "render/rbpastub.h"

int16_t RLOpenRenderer(RLDEVICE* store, RLRENDERER** owner, uint32_t render_type, const void* palette,
                       DeviceContext* context, const PAGESTUFFtag*) {
  if (!owner) return kRPErrArgument;
  *owner = nullptr;
  if (render_type > kRenderLastInternal) return kRPErrModule;
  if (render_type != kRenderMono && render_type != kRenderPlanes3 && render_type != kRenderIndex8 &&
      render_type != kRenderRGB24)
    return kRPErrRenderList;
  CSMemBlock* own = nullptr;
  void* p = nullptr;
  if (RBPAAlloc(context, &own, &p, kMemGeneral, sizeof(RLRENDERER)) < 0) return kRPErrNoMemory;
  auto* r = new (p) RLRENDERER{own, owner, context, store, render_type, palette};
  *owner = r;
  return 0;
}

int16_t RLCloseRenderer(RLRENDERER* renderer) {
  if (!renderer) return 0;
  if (renderer->owner) *renderer->owner = nullptr;
  CSMemBlock* own = renderer->own;
  RBPAFree(renderer->context, &own, kMemGeneral);
  return 0;
}

int16_t RLPlayBand(RLRENDERER* renderer, DEVBITMAP*, const RLBANDRECT* rows, const uint8_t* list, uint32_t size) {
  if (!renderer || !rows || !list || size < sizeof(RPLBANDHDR)) return static_cast<int16_t>(kRPErrRenderList);
  return 0;
}
