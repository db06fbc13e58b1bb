#include "engine/common/bitmap_obj.h"

// Kept apart so that a program that never makes a job's bitmap needs no
// engine to resolve DCBitmapPool.
BITMAP_OBJ::BITMAP_OBJ(DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes, uint8_t bitsPerPixel,
                       int32_t reserved, int32_t* status, uint8_t fill, uint32_t owner)
    : BITMAP_OBJ(dc ? DCBitmapPool(dc) : nullptr, dc, width, height, planes, bitsPerPixel, reserved, status, fill,
                 owner) {}
