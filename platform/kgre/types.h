#pragma once
#include <cstdint>

#include "platform/kgre/export.h"

// The engine's small value types. They stay inside one process; the kernel
// packet stream copies them field by field into its own little-endian
// records.
namespace kgre {

// Non-zero for success, as the engine's calls answer.
using BOOL = int32_t;
inline constexpr BOOL kTrue = 1;
inline constexpr BOOL kFalse = 0;

struct Point {
  int32_t x;
  int32_t y;
  bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int32_t cx;
  int32_t cy;
};

// A point in 28.4 fixed point: device pixels times 16.
struct PointFix {
  int32_t x;
  int32_t y;
};

inline constexpr int32_t ToFix(int32_t pixels) { return pixels * 16; }

// Mixes and raster operations travel as the engine gives them.
using Mix = uint32_t;
using Rop4 = uint32_t;

// Engine-wide unique ids of surfaces, clips and translations; never 0.
KGRE_API uint32_t NextUniqueId();

}  // namespace kgre
