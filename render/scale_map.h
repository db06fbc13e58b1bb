#pragma once
// The row (or column) mapping of a stretched drawing: source extent S onto
// destination extent D, from source start s0 and destination start d0.
#include <cstdint>

#include "engine/common/draw_records.h"

class ScaleMap {
 public:
  ScaleMap(int32_t s0, int32_t source_extent, int32_t d0, int32_t dest_extent);

  // floor(n x larger / smaller), with 32-bit intermediates.
  int32_t Scale(int32_t n) const { return q_ * n + static_cast<int32_t>((int64_t{r_} * n) / m_); }
  // The larger of f and f + 1 whose Scale does not exceed e.
  int32_t Unscale(int32_t e) const;

  int32_t SourceOf(int32_t y) const { return s0_ + (enlarging_ ? Unscale(y - d0_) : Scale(y - d0_)); }
  int32_t TargetOf(int32_t i) const { return d0_ + (enlarging_ ? Scale(i - s0_) : Unscale(i - s0_)); }
  int32_t LastSourceOf(int32_t y) const {
    return s0_ + (enlarging_ ? Unscale(y - d0_) : Scale(y - d0_ + 1) - 1);
  }
  int32_t LastTargetOf(int32_t i) const {
    return d0_ + (enlarging_ ? Scale(i - s0_ + 1) - 1 : Unscale(i - s0_));
  }
  bool enlarging() const { return enlarging_; }

 private:
  int32_t s0_, d0_;
  bool enlarging_;
  int32_t q_, r_, m_;
};

// Clips the destination rectangle to the clip while each clipped edge moves
// the matching source edge in proportion. False when nothing is left.
bool ClipStretchRect(CVRECT* dest, CVRECT* source, const CVRECT& clip);
