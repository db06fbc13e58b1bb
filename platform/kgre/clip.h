#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kgre/export.h"
#include "platform/kgre/types.h"

namespace kgre {

// Clip complexity.
enum : uint8_t {
  kClipTrivial = 0,
  kClipRect = 1,
  kClipComplex = 3,
};

// Rectangle enumeration: what to enumerate, in which order.
enum : uint32_t {
  kEnumRectangles = 0,
  kEnumAnyOrder = 4,
};

// A clip region. A trivial clip limits nothing (its bounds are the
// surface's); a rectangle clip is its bounds; a complex clip is the union of
// its rectangles, which the engine hands out through the enumeration.
struct Clip {
  uint32_t unique_id = 0;
  Rect bounds{};
  uint8_t complexity = kClipTrivial;
  uint8_t options = 0;

  // The engine's side.
  std::vector<Rect> rects;
  size_t cursor = 0;
  uint32_t enum_limit = 0;
};

KGRE_API Clip TrivialClip(Rect bounds);
KGRE_API Clip RectClip(Rect r);
// The bounds are the rectangles' union.
KGRE_API Clip ComplexClip(std::vector<Rect> rects);

// Starts an enumeration of all the clip's rectangles; answers their count,
// or 0xFFFFFFFF when there are more than the limit.
KGRE_API uint32_t ClipEnumStart(Clip* clip, BOOL all, uint32_t type, uint32_t direction, uint32_t limit);
// Writes a 32-bit count and as many 16-byte rectangles as `bytes` holds;
// TRUE when more rectangles follow.
KGRE_API BOOL ClipEnum(Clip* clip, uint32_t bytes, void* area);

// Whether the pixel (x, y) lies inside the clip; a null clip limits nothing.
KGRE_API bool ClipContains(const Clip* clip, int32_t x, int32_t y);

}  // namespace kgre
