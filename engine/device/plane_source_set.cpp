/*
 * Fills the sets that hold one source per pass, in the order of the masks, so that Current and
 * Advance step through the masks sweep by sweep. The sources point into the caller's mask arrays,
 * which must outlive the set.
 */
#include "engine/device/plane_source_set.h"

#include <algorithm>

bool PlaneSourceSet::Add(std::unique_ptr<PlaneSourceBase> source) {
  // The limit is tested before the slot is written, since count_ is also the index of the next
  // free slot.
  if (count_ == kMaxSources || !source) return false;
  sources_[count_++] = std::move(source);
  return true;
}

std::unique_ptr<PlaneSourceSet> MakeUnmaskedSet(uint8_t plane, uint16_t dot_width, RasterStore* store) {
  auto set = std::make_unique<PlaneSourceSet>();
  set->Add(std::make_unique<PlaneSource>(store, plane, dot_width));
  return set;
}

std::unique_ptr<PlaneSourceSet> MakeMaskedSet(std::span<const PassMask> masks, uint8_t plane, RasterStore* store,
                                              const MaskGeometry& geometry) {
  auto set = std::make_unique<PlaneSourceSet>();
  for (size_t i = 0; i < masks.size() && i < PlaneSourceSet::kMaxSources; ++i)
    set->Add(std::make_unique<MaskedPlaneSource>(store, plane, &masks[i], geometry));
  return set;
}

std::unique_ptr<PlaneSourceSet> MakePairedSet(std::span<const PassMask> masks1, std::span<const PassMask> masks2,
                                              std::span<const PassMask> masks3, uint8_t first_plane,
                                              uint8_t second_plane, RasterStore* store, const MaskGeometry& geometry) {
  auto set = std::make_unique<PlaneSourceSet>();
  // One empty list makes an empty set, whose Current is null. Lists of 2, 1 and 1 masks give one
  // source.
  const size_t count = std::min({masks1.size(), masks2.size(), masks3.size(), size_t{PlaneSourceSet::kMaxSources}});
  for (size_t i = 0; i < count; ++i)
    set->Add(std::make_unique<PairedPlaneSource>(store, first_plane, second_plane, &masks1[i], &masks2[i], &masks3[i],
                                                 geometry));
  return set;
}
