#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/device/pass_mask.h"
#include "engine/device/plane_ring.h"
#include "engine/device/row_window.h"
#include "engine/prncore_api.h"

class RasterStore;

// What produces, for one ink plane (or a 2-bit pair of planes) and one
// sweep, the bytes that go to the printer. The sources in a set are
// templates; each sweep binds a copy to its rows.
class PRNCORE_API PlaneSourceBase {
 public:
  virtual ~PlaneSourceBase();
  // A new source of the same kind and settings bound to the window.
  virtual std::unique_ptr<PlaneSourceBase> Bind(const RowWindow& window) const = 0;
  // One byte per window row for the byte column at the horizontal position
  // (grid dots), to consecutive output bytes; answers how many were written
  // (fewer when the output is shorter). A bound source whose rows cannot be
  // read produces zeros; a window without rows produces nothing.
  virtual uint32_t Produce(int32_t position, std::span<uint8_t> output) = 0;
  // The planes the source reads: 1 or 2 of them.
  virtual uint32_t GetPlanes(std::array<uint8_t, 2>& planes) const = 0;
  virtual uint8_t Coverage() const = 0;
};

// The rows of one plane as stored.
class PRNCORE_API PlaneSource : public PlaneSourceBase {
 public:
  PlaneSource(RasterStore* store, uint8_t plane, uint16_t dot_width);
  std::unique_ptr<PlaneSourceBase> Bind(const RowWindow& window) const override;
  uint32_t Produce(int32_t position, std::span<uint8_t> output) override;
  uint32_t GetPlanes(std::array<uint8_t, 2>& planes) const override;
  uint8_t Coverage() const override { return 100; }

  bool bound() const { return bound_; }
  bool has_reader() const { return reader_ != nullptr; }

 protected:
  void BindTo(const RowWindow& window);

  RasterStore* store_;
  uint8_t plane_;
  uint16_t dot_width_;  // grid dots per data dot
  bool bound_ = false;
  RowWindow window_;
  std::unique_ptr<RowReader> reader_;
};

// Masking arithmetic shared by the masked and paired sources: x and y are
// the table's resolutions (600), mask res the resolution the mask rows are
// counted in, data res that of the plane's data.
struct MaskGeometry {
  uint16_t x_resolution;
  uint16_t y_resolution;
  uint16_t mask_resolution;
  uint16_t data_resolution;

  // ANDs one byte per window row with the mask, anchored to the page.
  void Apply(const PassMask& mask, const RowWindow& window, int32_t position, std::span<uint8_t> output) const;
};

// The rows of one plane, thinned by the pass mask.
class PRNCORE_API MaskedPlaneSource : public PlaneSource {
 public:
  MaskedPlaneSource(RasterStore* store, uint8_t plane, const PassMask* mask, const MaskGeometry& geometry);
  std::unique_ptr<PlaneSourceBase> Bind(const RowWindow& window) const override;
  uint32_t Produce(int32_t position, std::span<uint8_t> output) override;
  uint8_t Coverage() const override { return coverage_; }

 private:
  const PassMask* mask_;
  MaskGeometry geometry_;
  uint8_t coverage_;
};

// 2-bit colour: a first-bit plane (1-3) and its second-bit plane (4-6). A
// pixel of level 1 prints through the first-bit mask, level 2 through the
// second-bit mask, level 3 through all three.
class PRNCORE_API PairedPlaneSource : public PlaneSourceBase {
 public:
  PairedPlaneSource(RasterStore* store, uint8_t first_plane, uint8_t second_plane, const PassMask* first_mask,
                    const PassMask* second_mask, const PassMask* both_mask, const MaskGeometry& geometry);
  std::unique_ptr<PlaneSourceBase> Bind(const RowWindow& window) const override;
  uint32_t Produce(int32_t position, std::span<uint8_t> output) override;
  uint32_t GetPlanes(std::array<uint8_t, 2>& planes) const override;
  uint8_t Coverage() const override { return coverage_; }

 private:
  RasterStore* store_;
  uint8_t first_plane_;
  uint8_t second_plane_;
  const PassMask* first_mask_;
  const PassMask* second_mask_;
  const PassMask* both_mask_;
  MaskGeometry geometry_;
  uint8_t coverage_;
  bool bound_ = false;
  RowWindow window_;
  std::unique_ptr<RowReader> first_reader_;
  std::unique_ptr<RowReader> second_reader_;
  // Sized to the bound window, so that any window fits.
  std::vector<uint8_t> scratch1_;
  std::vector<uint8_t> scratch2_;
};
