#pragma once
// The working colour map of a configuration: copied from a colour-map
// table, adjusted once for the intensity slider or turned into a grey map,
// and looked up by tetrahedral interpolation.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// Ink values travel packed as the map stores them: black, cyan, magenta and
// yellow in bytes 0 to 3.
constexpr uint32_t PackInks(uint8_t k, uint8_t c, uint8_t m, uint8_t y) {
  return uint32_t(k) | uint32_t(c) << 8 | uint32_t(m) << 16 | uint32_t(y) << 24;
}

// The inks of colour (a, b, c): the eight map entries that the offset table
// lists for the colour's cell, averaged ink by ink (rounded down).
uint32_t Interpolate(const uint8_t* map, const uint16_t* offsets, uint8_t a, uint8_t b, uint8_t c);

// The slider's ink correction of one ink value (packed as above).
uint32_t CorrectInks(const uint8_t matrix[8][4], uint32_t inks);

// Loads print-mode record `id` and builds the configuration's colour map,
// offset table and colour cache into the world's handles. 0, -1415 for a
// missing table, -1400 for a refused record or slider, or a memory status.
// Handles already taken stay in the world for the caller to release.
int32_t LoadPrintMode(THTWorld* world, const THTConfiguration& config, uint32_t id);

}  // namespace dotscrn
