/*
 * Builds a three-dimensional array from three global blocks: plane pointers lead into one table of
 * row pointers, and these into a single run of elements. The handles go into the caller's table,
 * where several sets can queue up for one freeing call.
 */
#include "plugins/upscutil/upscutil.h"

uint8_t*** AllocMem3(uint16_t elementSize, uint16_t planes, uint16_t rows, uint16_t columns, win::HGlobal* table,
                     uint16_t* count) {
  if (!table || !count || elementSize == 0 || planes == 0 || rows == 0 || columns == 0) return nullptr;
  const size_t rowBytes = size_t{columns} * elementSize;
  const size_t sizes[3] = {sizeof(uint8_t**) * planes, sizeof(uint8_t*) * planes * rows, rowBytes * planes * rows};
  win::HGlobal made[3] = {};
  void* memory[3] = {};
  for (int i = 0; i < 3; ++i) {
    made[i] = win::GlobalAlloc(win::kGhnd, sizes[i]);
    memory[i] = made[i] ? win::GlobalLock(made[i]) : nullptr;
    if (!memory[i]) {
      // Starts at i itself, since that block may have been allocated but not locked.
      for (int j = i; j >= 0; --j)
        if (made[j]) win::GlobalFree(made[j]);
      return nullptr;
    }
  }
  auto* planeTable = static_cast<uint8_t***>(memory[0]);
  auto* rowTable = static_cast<uint8_t**>(memory[1]);
  auto* pixels = static_cast<uint8_t*>(memory[2]);
  for (size_t p = 0; p < planes; ++p) {
    planeTable[p] = rowTable + p * rows;
    // With 4 rows a plane, row 2 of plane 1 is row pointer 6.
    for (size_t r = 0; r < rows; ++r) rowTable[p * rows + r] = pixels + (p * rows + r) * rowBytes;
  }
  // Appended after earlier sets, so the table needs room for three more handles.
  for (int i = 0; i < 3; ++i) table[*count + i] = made[i];
  *count = static_cast<uint16_t>(*count + 3);
  return planeTable;
}

void FreeMem3(win::HGlobal* table, uint16_t* count) {
  if (!table || !count) return;
  for (uint16_t i = *count; i-- > 0;) {
    if (!table[i]) continue;
    win::GlobalUnlock(table[i]);
    win::GlobalFree(table[i]);
  }
  *count = 0;
}
