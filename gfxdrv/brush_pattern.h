#pragma once
// The pattern of a style-3 brush. The logical brush names the caller's
// pattern bitmap by a handle of kind kPatternHandleKind; the physical brush
// holds a private copy (one plane of one bit, or three planes of eight
// bits) under a handle of kind kOwnPatternHandleKind.
#include <cstdint>
#include <vector>

#include "engine/common/bitmap_obj.h"

struct DeviceContext;
struct PhysicalBrush;

inline constexpr uint32_t kPatternHandleKind = 0x47440003;
inline constexpr uint32_t kOwnPatternHandleKind = 0x47440004;

// A pattern bitmap the driver owns: its header names its own bits.
struct PatternCopy {
  DEVBITMAP header{};
  std::vector<uint8_t> bits;
  uint8_t* Row(uint32_t row, uint32_t plane) {
    return bits.data() + (size_t{row} * header.planes + plane) * header.widthBytes;
  }
};

// The brush's own copy of the pattern its logical colour field names,
// converted to one of the two forms, and the colour kinds of a three-plane
// pattern (entered in the page palette while tracked). Null when the
// pattern cannot be used (-1601 logged for a shape no layer takes).
PatternCopy* CopyPattern(DeviceContext* dc, uint32_t handle, uint32_t* black, uint32_t* grey, uint32_t* colour);
// The copy a physical brush holds; null for other brushes.
PatternCopy* PatternOf(const PhysicalBrush& brush);
// Frees the copy a physical brush holds and forgets it.
void FreePattern(PhysicalBrush* brush);
