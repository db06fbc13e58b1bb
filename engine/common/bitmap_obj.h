#pragma once
#include <cstdint>
#include <type_traits>

#include "comsvc/cs_memory.h"

// The job record; it owns the memory pools a bitmap's header comes from.
struct DeviceContext;

// Band bitmap header in the device-bitmap layout that the renderers read.
// It lives in memory only, so its references are native pointers.
struct DEVBITMAP {
  int16_t type;             // 0: a bitmap (a DeviceContext starts non-zero)
  uint16_t width;           // pixels
  uint16_t height;          // rows
  uint16_t widthBytes;      // bytes of one plane of one row, a multiple of 4
  uint8_t planes;
  uint8_t bitsPixel;
  uint8_t* bits;            // row r, plane p: bits + (r * planes + p) * widthBytes
  uint32_t planeSize;       // widthBytes * height
  DeviceContext* device;    // the context the bitmap belongs to
  uint16_t segmentIndex;    // 0: one flat block
  uint16_t rowsPerSegment;  // the height: the rows are never split
  uint16_t segmentFill;     // 0
  uint16_t currentRow;      // 0: the object keeps the cursor
  uint16_t reserved;        // 0
};
static_assert(std::is_standard_layout_v<DEVBITMAP>);

// The pool that gives the job's bitmap headers; defined and exported by the
// engine, which knows where its context keeps its pools.
__attribute__((visibility("default"))) CSMemCollection* DCBitmapPool(DeviceContext* dc);

// A band bitmap: rows of all their planes one after the other, in one
// movable block, with a cursor on the previous, current and next row.
// The fields are public and in this order because several deliverables
// read the object directly.
class BITMAP_OBJ {
 public:
  static constexpr int32_t kPastLastRow = 1000;

  // The job's bitmap: the header comes from the context's bitmap pool
  // (DCBitmapPool). Status 0; -5 for a non-zero `reserved`; -14 when a
  // plane row would not fit 16 bits; the pool's error when it gives no
  // header (the object stays empty); -3 when the pixels cannot be had.
  // With `owner` non-zero the object frees the pixels and the header.
  BITMAP_OBJ(DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes, uint8_t bitsPerPixel,
             int32_t reserved, int32_t* status, uint8_t fill, uint32_t owner);
  // The same with the header from `pool`; `dc` is only recorded in it.
  BITMAP_OBJ(CSMemCollection* pool, DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes,
             uint8_t bitsPerPixel, int32_t reserved, int32_t* status, uint8_t fill, uint32_t owner);
  // Attaches to the caller's header and bits, owning neither; the bitmap is
  // taken as one segment (rows per segment, when set, become the height)
  // and the cursor starts on row 0. Status 0; -4 without a header (the
  // object stays empty).
  BITMAP_OBJ(DEVBITMAP* attach, int32_t* status);
  ~BITMAP_OBJ();
  BITMAP_OBJ(const BITMAP_OBJ&) = delete;
  BITMAP_OBJ& operator=(const BITMAP_OBJ&) = delete;

  // Moves the cursor to `row`: 0; 1000 when the row is not below the height
  // (the cursor is cleared); -4 without header.
  int32_t SetRow(uint32_t row);
  // Moves the cursor one row down, with the results of SetRow; a cleared
  // cursor stays cleared (1000).
  int32_t NextRow();
  // That plane of the current, previous or next row; null when there is no
  // such row or plane.
  uint8_t* GetRow(uint32_t plane) const { return PlaneOf(currentRow, plane); }
  uint8_t* GetPrevRow(uint32_t plane) const { return PlaneOf(prevRow, plane); }
  uint8_t* GetNextRow(uint32_t plane) const { return PlaneOf(nextRow, plane); }
  // Sets every byte of every plane: 0; -4 without header or pixels.
  int32_t FillBits(uint8_t value);

  DEVBITMAP* header = nullptr;  // null when construction failed
  uint8_t* prevRow = nullptr;
  uint8_t* currentRow = nullptr;
  uint8_t* nextRow = nullptr;
  uint16_t rowIndex = 0;
  uint32_t owner = 0;                // 1: frees the pixels and the header
  CSMemObject pixels = nullptr;      // movable block of the pixels
  uint32_t segmented = 0;            // always 0: the pixels are one block
  CSMemCollection* pool = nullptr;   // gave the header
  CSMemBlock* headerBlock = nullptr; // the pool's block that holds the header

 private:
  int32_t Create(CSMemCollection* from, DeviceContext* dc, uint16_t width, uint16_t height, uint8_t planes,
                 uint8_t bitsPerPixel, uint8_t fill, uint32_t owns);
  uint8_t* PlaneOf(uint8_t* row, uint32_t plane) const;
  void ClearCursor();
};
