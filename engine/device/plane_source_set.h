#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/device/pass_mask.h"
#include "engine/device/plane_source.h"
#include "engine/prncore_api.h"

class RasterStore;

// One source per pass; each sweep takes the current one and steps on, so
// consecutive sweeps over the same paper use consecutive masks. Deleting a
// set deletes its sources.
class PRNCORE_API PlaneSourceSet {
 public:
  static constexpr uint16_t kMaxSources = 8;

  // False (the source is dropped) when the set is full.
  bool Add(std::unique_ptr<PlaneSourceBase> source);
  // Null for an empty set.
  PlaneSourceBase* Current() const { return count_ != 0 ? sources_[index_].get() : nullptr; }
  void Advance() {
    if (count_ != 0) index_ = static_cast<uint16_t>((index_ + 1) % count_);
  }
  uint16_t Count() const { return count_; }
  uint16_t Index() const { return index_; }
  PlaneSourceBase* At(uint16_t i) const { return i < count_ ? sources_[i].get() : nullptr; }

 private:
  std::array<std::unique_ptr<PlaneSourceBase>, kMaxSources> sources_;
  uint16_t count_ = 0;
  uint16_t index_ = 0;
};

// One unmasked source.
PRNCORE_API std::unique_ptr<PlaneSourceSet> MakeUnmaskedSet(uint8_t plane, uint16_t dot_width, RasterStore* store);
// One masked source per mask, in mask order (at most eight).
PRNCORE_API std::unique_ptr<PlaneSourceSet> MakeMaskedSet(std::span<const PassMask> masks, uint8_t plane,
                                                          RasterStore* store, const MaskGeometry& geometry);
// One paired source per pass i with first-bit mask 1[i], second-bit mask
// 2[i] and both-bits mask 3[i]; the shortest list sets the count.
PRNCORE_API std::unique_ptr<PlaneSourceSet> MakePairedSet(std::span<const PassMask> masks1,
                                                          std::span<const PassMask> masks2,
                                                          std::span<const PassMask> masks3, uint8_t first_plane,
                                                          uint8_t second_plane, RasterStore* store,
                                                          const MaskGeometry& geometry);
