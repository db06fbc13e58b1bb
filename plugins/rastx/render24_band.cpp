/*
 * Checks contexts and bitmap headers, and lends out locked memory from the context's band pool.
 * ColourBand relies on both checks, while Allocate and Free test the context before they reach the
 * pool.
 */
#include "plugins/rastx/render24_band.h"

#include "engine/dev_cont.h"

namespace render24 {

bool ValidContext(const DeviceContext* dc) { return dc && dc->sizeMark == kDCStoredSize; }

bool ValidHeader(const DEVBITMAP* h) {
  if (!h || h->type != 0 || !h->bits || h->width == 0 || h->height == 0 || h->planes == 0 || h->bitsPixel == 0)
    return false;
  // Row bytes cover one plane: 10 pixels of 1 bit need 10 bits, so 1 byte fails and 2 pass.
  return uint32_t{h->widthBytes} * 8 >= uint32_t{h->width} * h->bitsPixel;
}

BITMAP_OBJ* ColourBand(DeviceContext* dc, const DEVBITMAP* band) {
  if (!ValidContext(dc) || !dc->colourBand) return nullptr;
  const DEVBITMAP* h = dc->colourBand->header;
  if (!ValidHeader(h) || h->planes != 3 || h->bitsPixel != 8) return nullptr;
  // A separate header is accepted when its width, height and row bytes equal the band's, but the
  // context's own bitmap is what gets returned.
  if (band && band != h &&
      (band->width != h->width || band->height != h->height || band->widthBytes != h->widthBytes))
    return nullptr;
  return dc->colourBand;
}

uint8_t* Allocate(DeviceContext* dc, uint32_t bytes, CSMemBlock** block, int line) {
  *block = nullptr;
  if (!ValidContext(dc) || !dc->bandPool || bytes == 0) return nullptr;
  if (dc->bandPool->AllocateBlock(bytes, 0, block, "render24", line) != 0 || !*block) {
    *block = nullptr;
    return nullptr;
  }
  auto* p = static_cast<uint8_t*>((*block)->Lock());
  if (!p) {
    dc->bandPool->FreeBlock(*block);
    *block = nullptr;
  }
  return p;
}

void Free(DeviceContext* dc, CSMemBlock* block) {
  if (!block || !ValidContext(dc) || !dc->bandPool) return;
  block->Unlock();
  dc->bandPool->FreeBlock(block);
}

}  // namespace render24
