/*
 * Builds test pictures in the pointer form the doubling takes: pixel bytes per plane, a table of
 * row addresses into them, and a table of the three row tables. Image hands out a view of this
 * storage, so it must not outlive the object.
 */
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "plugins/upscale/refina_image.h"

// A planar RGB picture the doubling can take, owning its rows.
class Planes {
 public:
  Planes(int rows, int columns) : rows_(rows), columns_(columns) {
    for (int p = 0; p < kRefinaPlanes; ++p) {
      // A negative size, such as the -2 that RefinaOutputSize gives for 3, leaves the plane empty.
      pixels_[p].assign(size_t(rows > 0 ? rows : 0) * size_t(columns > 0 ? columns : 0), 0);
      for (int r = 0; r < rows; ++r) rowTable_[p].push_back(pixels_[p].data() + size_t(r) * size_t(columns));
      // Taken once the row table is complete, since growing it can move its storage.
      planeTable_[p] = rowTable_[p].data();
    }
  }
  // A copied plane table would still point into the source object's rows.
  Planes(const Planes&) = delete;
  Planes& operator=(const Planes&) = delete;

  REFINAIMAGE Image() {
    REFINAIMAGE i{};
    i.rows = uint16_t(rows_);
    i.columns = uint16_t(columns_);
    i.mark0 = kRefinaMark0;
    i.mark1 = kRefinaMark1;
    i.planes = planeTable_.data();
    return i;
  }
  uint8_t& At(int plane, int row, int column) { return pixels_[plane][size_t(row) * size_t(columns_) + size_t(column)]; }
  void Set(int row, int column, uint8_t r, uint8_t g, uint8_t b) {
    At(0, row, column) = r;
    At(1, row, column) = g;
    At(2, row, column) = b;
  }
  void Fill(uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < rows_; ++y)
      for (int x = 0; x < columns_; ++x) Set(y, x, r, g, b);
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const std::vector<uint8_t>& plane(int p) const { return pixels_[p]; }

 private:
  int rows_, columns_;
  std::array<std::vector<uint8_t>, kRefinaPlanes> pixels_;
  std::array<std::vector<uint8_t*>, kRefinaPlanes> rowTable_;
  std::array<uint8_t**, kRefinaPlanes> planeTable_{};
};
