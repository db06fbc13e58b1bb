#pragma once
// The outline drawn round each page on its sheet, and the tiles of the
// poster and two-up layouts that still wait to be printed.
#include <cstdint>

struct DeviceContext;

// Draws the page's frame through Output when the job asks for one: the
// result of freeing the frame's pen (0 when no frame is drawn).
int32_t DrawPageFrame(DeviceContext* dc);

// The lowest tile of the consumed tile mask (bits 0-24) still to print,
// stored as the current tile; with none, g x g in the poster layout (g the
// grid size) and 2 in the others.
uint16_t NextTile(DeviceContext* dc);
// Clears the lowest tile still to print and answers the new mask;
// 0x2000000 (the mask untouched) when none is left.
uint32_t ClearTile(DeviceContext* dc);
