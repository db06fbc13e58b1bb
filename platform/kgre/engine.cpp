/*
 * Implements the services a driver calls on its device: module loading, palettes, surface
 * association and brush realisation. EngAssociateSurface links surface and device both ways, and
 * the banding and brush services rely on those links. Realising a brush calls back into the
 * driver, which is expected to allocate the result through BrushAllocRealization.
 */
#include "platform/kgre/engine.h"

#include <atomic>
#include <new>

#include "platform/kgre/errors.h"
#include "platform/kgre/memory.h"
#include "platform/win/module.h"

namespace kgre {
namespace {

std::atomic<bool> g_fail_module_loads{false};

}  // namespace

const char16_t* EngGetDriverName(EngineDevice* engine_device) {
  EngineCall("EngGetDriverName");
  return engine_device ? engine_device->driver_name.c_str() : nullptr;
}

void* EngLoadModule(const char16_t* name) {
  EngineCall("EngLoadModule");
  if (!name || g_fail_module_loads.load()) return nullptr;
  win::Module* m = nullptr;
  return win::Ok(win::Module::Load(name, &m)) ? m : nullptr;
}

void EngFreeModule(void* module) { win::Module::Free(static_cast<win::Module*>(module)); }

void FailModuleLoads(bool fail) { g_fail_module_loads.store(fail); }

Palette* EngCreatePalette(uint32_t mode, uint32_t count, const uint32_t* colors) {
  EngineCall("EngCreatePalette");
  auto* p = new (std::nothrow) Palette{mode, {}};
  // Null colors give an empty palette, whatever the count.
  if (p && colors) p->colors.assign(colors, colors + count);
  return p;
}

void EngDeletePalette(Palette* palette) { delete palette; }

BOOL EngAssociateSurface(Surface* surface, EngineDevice* engine_device, uint32_t hooks) {
  EngineCall("EngAssociateSurface");
  if (!surface || !engine_device) return kFalse;
  surface->engine_device = engine_device;
  // Copies the driver's device as it stands now, so driver_device must be set before the surface
  // is associated.
  surface->device = engine_device->driver_device;
  engine_device->surface = surface;
  engine_device->hooks = hooks;
  return kTrue;
}

BOOL EngMarkBandingSurface(Surface* surface) {
  EngineCall("EngMarkBandingSurface");
  // An unassociated surface has no device to mark and is refused.
  auto* d = surface ? static_cast<EngineDevice*>(surface->engine_device) : nullptr;
  if (!d) return kFalse;
  d->banding = true;
  return kTrue;
}

void* BrushGetRealization(Brush* brush) {
  EngineCall("BrushGetRealization");
  // Asks the driver only while no realisation is held. Its entry fills brush->block, which is
  // adopted when it returns true; after a failure the field stays null and the next call asks
  // again.
  if (!brush->realization && brush->device) {
    auto realize = reinterpret_cast<RealizeBrushFn>(brush->device->entries[kIndexRealizeBrush]);
    if (realize && realize(brush, brush->device->surface, brush->pattern, brush->mask, brush->xlate, brush->hatch))
      brush->realization = brush->block.get();
  }
  if (brush->realization && brush->hand_back_other) {
    static uint32_t other = 0xFFFFFFFF;
    return &other;
  }
  return brush->realization;
}

void* BrushAllocRealization(Brush* brush, uint32_t bytes) {
  EngineCall("BrushAllocRealization");
  // Pool memory, so that the allocation switch reaches it too.
  brush->block = {EngAllocMem(kZeroMemory, bytes ? bytes : 1, PoolTag("Gbrs")), EngFreeMem};
  // Replacing the block frees the former one. BrushGetRealization makes it the realisation once
  // the driver reports success.
  return brush->block.get();
}

}  // namespace kgre
