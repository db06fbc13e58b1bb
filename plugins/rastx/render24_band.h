#pragma once
// What every entry of the renderer checks before it touches memory, and the
// memory it takes from the job.
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/common/bitmap_obj.h"

struct DeviceContext;

namespace render24 {

// Non-zero for a job context: not null, with its size mark.
bool ValidContext(const DeviceContext* dc);

// A bitmap header that describes memory the renderer can walk: type 0,
// pixels, bits, and rows long enough for their width.
bool ValidHeader(const DEVBITMAP* h);

// The context's colour band when it is three planes of 8 bits; null
// otherwise. With `band` given it must describe the same bitmap.
BITMAP_OBJ* ColourBand(DeviceContext* dc, const DEVBITMAP* band = nullptr);

// The colour's channel k (0 red, 1 green, 2 blue).
inline uint8_t Channel(uint32_t colour, int k) { return uint8_t(colour >> (8 * k)); }

// Zero-filled memory from the context's band pool (source "render24"),
// locked; null when none can be had. Freed with Free.
uint8_t* Allocate(DeviceContext* dc, uint32_t bytes, CSMemBlock** block, int line);
void Free(DeviceContext* dc, CSMemBlock* block);

}  // namespace render24
