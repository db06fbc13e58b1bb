#pragma once
#include <cstdint>
#include <vector>

#include "engine/device/machine_node.h"
#include "engine/prncore_api.h"

class PenLayout;
class RasterStore;

// Row windows that the sweep actions print and the guards count.

class PRNCORE_API FixedRange : public RowRangeSource {
 public:
  FixedRange(int32_t first, int32_t last, int32_t step) : first_(first), last_(last), step_(step) {}
  void SetPlane(uint8_t) override {}
  RowWindow GetWindow() const override { return {0, first_, last_, step_}; }

 private:
  int32_t first_;
  int32_t last_;
  int32_t step_;
};

// The pending rows of a plane up to its first n unmarked rows.
class PRNCORE_API PlaneWindowRange : public RowRangeSource {
 public:
  PlaneWindowRange(uint16_t n, const RasterStore* store) : n_(n), store_(store) {}
  void SetPlane(uint8_t plane) override {
    plane_ = plane;
    plane_set_ = true;
  }
  RowWindow GetWindow() const override;
  uint16_t n() const { return n_; }

 private:
  uint16_t n_;
  const RasterStore* store_;
  uint8_t plane_ = 0;
  bool plane_set_ = false;
};

// The rows a full-height black sweep may print: from the first unmarked row
// (flags bit 0) or the end of a blank run of n rows, up to what the pen
// reaches in one sweep, stopping before the first inked row of the "other"
// planes and before the last blank run of n rows.
class PRNCORE_API SmartPassRange : public RowRangeSource {
 public:
  static constexpr size_t kMaxPlanes = 7;
  static constexpr int32_t kFromFirstUnmarked = 1;
  static constexpr int32_t kToLastBlankRun = 2;

  SmartPassRange(uint16_t n, int32_t pen, uint16_t first_nozzle, uint16_t last_nozzle, int32_t flags,
                 const RasterStore* store, const PenLayout* layout)
      : n_(n), pen_(pen), first_nozzle_(first_nozzle), last_nozzle_(last_nozzle), flags_(flags), store_(store),
        layout_(layout) {}
  void SetPlane(uint8_t plane) override {
    plane_ = plane;
    plane_set_ = true;
  }
  bool AddBlankPlane(uint8_t plane);
  bool AddOtherPlane(uint8_t plane);
  RowWindow GetWindow() const override;

 private:
  uint16_t n_;
  int32_t pen_;
  uint16_t first_nozzle_;
  uint16_t last_nozzle_;
  int32_t flags_;
  const RasterStore* store_;
  const PenLayout* layout_;
  uint8_t plane_ = 0;
  bool plane_set_ = false;
  std::vector<uint8_t> blank_planes_;
  std::vector<uint8_t> other_planes_;
};
