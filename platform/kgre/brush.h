#pragma once
#include <cstdint>
#include <memory>

namespace kgre {

// The solid colour of a brush that is not solid.
inline constexpr uint32_t kNotSolid = 0xFFFFFFFF;

// A brush as a driver sees it: its solid colour (0x00BBGGRR in the device
// palette) or kNotSolid, and the driver's realisation once there is one.
struct Brush {
  uint32_t solid_color = kNotSolid;
  void* realization = nullptr;

  // The engine's side: what realising it takes, and the block kept for the
  // realisation. A test can have the engine hand back another realisation
  // than the one the brush holds.
  struct EngineDevice* device = nullptr;
  struct Surface* pattern = nullptr;
  struct Surface* mask = nullptr;
  struct Translation* xlate = nullptr;
  uint32_t hatch = 6;
  std::unique_ptr<void, void (*)(void*)> block{nullptr, nullptr};
  bool hand_back_other = false;
};

// Hatch styles below 6; patterns from 6 on.
inline constexpr uint32_t kHatchPattern = 6;

}  // namespace kgre
