/*
 * Walks a mask of waiting tiles from the lowest bit up. NextTile only looks, so it repeats its
 * answer until ClearTile removes that tile.
 */
#include "gfxdrv/tiles.h"

#include <bit>

#include "engine/dev_cont.h"

namespace {

constexpr uint32_t kTileBits = 0x1FFFFFF;
constexpr uint32_t kNoTileLeft = 0x2000000;
constexpr uint16_t kPosterLayout = 8;

}  // namespace

uint16_t NextTile(DeviceContext* dc) {
  const uint32_t mask = dc->tileMaskLeft & kTileBits;
  const uint16_t grid = dc->enlargeFactor;
  uint16_t index;
  if (mask) index = static_cast<uint16_t>(std::countr_zero(mask));
  else index = dc->layoutMode == kPosterLayout ? static_cast<uint16_t>(grid * grid) : 2;
  dc->tileIndex = index;
  return index;
}

uint32_t ClearTile(DeviceContext* dc) {
  const uint32_t mask = dc->tileMaskLeft & kTileBits;
  if (!mask) return kNoTileLeft;
  // The and with the negated mask isolates the lowest set bit: 12 gives 4, which leaves 8.
  dc->tileMaskLeft &= ~(mask & (0u - mask));
  return dc->tileMaskLeft;
}
