#pragma once
// Engine services a driver calls on its device: its own module, palettes,
// surfaces associated with the device, brush realisation.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kgre/brush.h"
#include "platform/kgre/driver.h"
#include "platform/kgre/export.h"
#include "platform/kgre/surface.h"

namespace kgre {

// The engine's record of one device: the driver that serves it and what
// the driver has told the engine about it.
struct EngineDevice {
  std::u16string driver_name;  // the driver's file, as the engine loaded it
  void* entries[kIndexCount] = {};
  void* driver_device = nullptr;
  Surface* surface = nullptr;
  uint32_t hooks = 0;
  bool banding = false;
};

// Palette modes.
enum : uint32_t {
  kPalModeIndexed = 0x1,
  kPalModeRgb = 0x4,
};

struct Palette {
  uint32_t mode;
  std::vector<uint32_t> colors;
};

KGRE_API const char16_t* EngGetDriverName(EngineDevice* engine_device);
// The module of that name through the platform's loader; null when it
// cannot be loaded (or the test switch says so).
KGRE_API void* EngLoadModule(const char16_t* name);
KGRE_API void EngFreeModule(void* module);
KGRE_API void FailModuleLoads(bool fail);

KGRE_API Palette* EngCreatePalette(uint32_t mode, uint32_t count, const uint32_t* colors);
KGRE_API void EngDeletePalette(Palette* palette);

// Ties a surface to the device with the drawing calls the driver hooks on
// it; the surface then carries the driver's device.
KGRE_API BOOL EngAssociateSurface(Surface* surface, EngineDevice* engine_device, uint32_t hooks);
KGRE_API BOOL EngMarkBandingSurface(Surface* surface);

// The brush's realisation, asking the device's driver for one when it has
// none yet; null when the driver cannot realise it.
KGRE_API void* BrushGetRealization(Brush* brush);
// A block of `bytes` kept with the brush, to become its realisation.
KGRE_API void* BrushAllocRealization(Brush* brush, uint32_t bytes);

}  // namespace kgre
