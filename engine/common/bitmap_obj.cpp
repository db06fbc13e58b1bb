/*
 * Builds a band bitmap, or attaches to one the caller holds, and walks a cursor of three row
 * pointers over it. Create takes the header from the pool and then the pixels from a memory
 * object; a failure on the way gives back what was taken and leaves the header null, which the
 * other methods test first. SetRow derives the three pointers from a row number, and NextRow goes
 * through it.
 */
#include "engine/common/bitmap_obj.h"

#include <new>

namespace {

constexpr int32_t kBadCount = -14;

}  // namespace

BITMAP_OBJ::BITMAP_OBJ(CSMemCollection* from, DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes,
                       uint8_t bitsPerPixel, int32_t reserved, int32_t* status, uint8_t fill, uint32_t owns) {
  int32_t st = reserved != 0 ? kCSErrRefused : Create(from, dc, width, height, planes, bitsPerPixel, fill, owns);
  if (status) *status = st;
}

int32_t BITMAP_OBJ::Create(CSMemCollection* from, DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes,
                           uint8_t bitsPerPixel, uint8_t fill, uint32_t owns) {
  owner = owns;
  pool = from;

  // Bytes of one plane row, raised to whole 32-bit words; a row that the
  // header cannot describe is refused rather than wrapped.
  const uint32_t widthBytes = ((uint32_t{width} * bitsPerPixel + 7) / 8 + 3) & ~3u;
  // A row of 100 one-bit pixels takes 13 bytes, raised to 16. At 8 bits the widest row that passes
  // is 65532 pixels; 65533 rounds up to 65536, which the 16-bit widthBytes cannot hold.
  if (widthBytes > UINT16_MAX) return kBadCount;
  if (!pool) return kCSErrBadArg;

  void* place = nullptr;
  int32_t st = pool->AllocateBlock(sizeof(DEVBITMAP), 0, &headerBlock, __FILE__, __LINE__);
  if (st == kCSOk && !(place = headerBlock->Lock())) st = kCSErrNoMemory;
  if (st != kCSOk) {
    // The block may have been allocated and only its lock have failed, so it still has to go back
    // to the pool.
    if (headerBlock) pool->FreeBlock(headerBlock);
    headerBlock = nullptr;
    return st;
  }
  header = new (place) DEVBITMAP{};
  header->width = width;
  header->height = height;
  header->widthBytes = static_cast<uint16_t>(widthBytes);
  header->planes = planes;
  header->bitsPixel = bitsPerPixel;
  // Fits 32 bits: at most 65532 * 65535. The product with the planes may not, hence the 64-bit
  // total below.
  header->planeSize = widthBytes * height;
  header->device = dc;
  header->rowsPerSegment = height;

  const uint64_t total = uint64_t{header->planeSize} * planes;
  void* bits = nullptr;
  // The cleanup has to be complete here, since the destructor returns at once when the header is
  // null. The header block was locked above, so it is unlocked before it is freed.
  if (total > UINT32_MAX || CSAllocMemory(static_cast<uint32_t>(total), 0, &pixels, nullptr) != kCSOk ||
      CSLockMemory(pixels, &bits) != kCSOk) {
    if (pixels) CSDisposeMemory(pixels);
    pixels = nullptr;
    headerBlock->Unlock();
    pool->FreeBlock(headerBlock);
    headerBlock = nullptr;
    header = nullptr;
    return kCSErrNoMemory;
  }
  header->bits = static_cast<uint8_t*>(bits);
  FillBits(fill);
  SetRow(0);
  return kCSOk;
}

BITMAP_OBJ::BITMAP_OBJ(DEVBITMAP* attach, int32_t* status) {
  int32_t st = kCSErrBadArg;
  if (attach) {
    header = attach;
    header->currentRow = 0;
    header->segmentFill = 0;
    if (header->rowsPerSegment != 0) header->rowsPerSegment = header->height;
    SetRow(0);
    st = 0;
  }
  if (status) *status = st;
}

BITMAP_OBJ::~BITMAP_OBJ() {
  if (!owner || !header) return;
  if (pixels) {
    CSUnlockMemory(pixels);
    CSDisposeMemory(pixels);
  }
  if (pool && headerBlock) {
    headerBlock->Unlock();
    pool->FreeBlock(headerBlock);
  }
}

void BITMAP_OBJ::ClearCursor() {
  prevRow = currentRow = nextRow = nullptr;
  rowIndex = 0;
}

int32_t BITMAP_OBJ::SetRow(uint32_t row) {
  if (!header) return kCSErrBadArg;
  if (row >= header->height || !header->bits) {
    ClearCursor();
    return kPastLastRow;
  }
  const size_t stride = size_t{header->widthBytes} * header->planes;
  currentRow = header->bits + row * stride;
  prevRow = row > 0 ? currentRow - stride : nullptr;
  nextRow = row + 1 < header->height ? currentRow + stride : nullptr;
  rowIndex = static_cast<uint16_t>(row);
  return 0;
}

int32_t BITMAP_OBJ::NextRow() {
  if (!header) return kCSErrBadArg;
  // A cleared cursor has rowIndex 0, so without this test the next step would land on row 1
  // instead of staying past the end.
  if (!currentRow) {
    ClearCursor();
    return kPastLastRow;
  }
  return SetRow(uint32_t{rowIndex} + 1);
}

uint8_t* BITMAP_OBJ::PlaneOf(uint8_t* row, uint32_t plane) const {
  if (!header || !header->bits || !row || plane >= header->planes) return nullptr;
  return row + size_t{plane} * header->widthBytes;
}

int32_t BITMAP_OBJ::FillBits(uint8_t value) {
  if (!header || !header->bits) return kCSErrBadArg;
  CSSetMemory(header->bits, header->planeSize * header->planes, value);
  return 0;
}
