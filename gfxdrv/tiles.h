#pragma once
// The cells of a sheet that still wait for a page (posters and two tiles
// a page): bit i of the context's consumed tile mask is tile i, at most 25.
#include <cstdint>

struct DeviceContext;

// The lowest tile still set, or past the grid when none is (g x g in the
// poster layout, else 2); stored as the current tile index.
uint16_t NextTile(DeviceContext* dc);
// Clears the lowest tile still set and answers the new mask; 0x2000000,
// the mask left as it is, when none is set.
uint32_t ClearTile(DeviceContext* dc);
