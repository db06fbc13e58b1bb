#pragma once
#include <cstdint>

namespace kgre {

// The solid colour of a brush that is not solid.
inline constexpr uint32_t kNotSolid = 0xFFFFFFFF;

// A brush as a driver sees it: its solid colour (0x00BBGGRR in the device
// palette) or kNotSolid, and the driver's realisation once there is one.
struct Brush {
  uint32_t solid_color = kNotSolid;
  void* realization = nullptr;
};

}  // namespace kgre
