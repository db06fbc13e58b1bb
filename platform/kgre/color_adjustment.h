#pragma once
#include <cstdint>

namespace kgre {

// The engine's 24-byte colour adjustment record; the stream copies it as is.
#pragma pack(push, 1)
struct ColorAdjustment {
  uint16_t size;
  uint16_t flags;
  uint16_t illuminant;
  uint16_t red_gamma;
  uint16_t green_gamma;
  uint16_t blue_gamma;
  uint16_t reference_black;
  uint16_t reference_white;
  int16_t contrast;
  int16_t brightness;
  int16_t colorfulness;
  int16_t red_green_tint;
};
#pragma pack(pop)
static_assert(sizeof(ColorAdjustment) == 24);

}  // namespace kgre
