#pragma once
#include <cstdint>

// Rows of one plane on the 600-dpi paper grid: first..last at a step, all
// in grid rows. Passed by value between the raster store, the plane sources,
// the state machines and the sweep records.
struct RowWindow {
  uint8_t plane = 0;  // 0 where not used
  int32_t first = 0;
  int32_t last = -1;
  int32_t step = 1;

  // A window without a positive step holds no rows: dividing by its step
  // would have no meaning.
  int32_t RowCount() const {
    return last >= first && step > 0 ? static_cast<int32_t>((int64_t{last} - first) / step + 1) : 0;
  }
  bool HasRows() const { return RowCount() > 0; }
};
