#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/common/ht_rows.h"
#include "engine/common/image_file.h"

// Collects the halftoned row groups of a page into one bit-row image: one
// image plane per dye, each raster plane of a group mapped to a (row, bit
// row) of its dye's image plane. The image is 14 inches tall, backed by a
// temporary file a row group at a time, and cut to the groups taken when it
// is saved.
class HalftonedImage {
 public:
  enum State : int32_t { kEmpty = 0, kCollecting = 2 };

  HalftonedImage() = default;
  HalftonedImage(const HalftonedImage&) = delete;
  HalftonedImage& operator=(const HalftonedImage&) = delete;

  // An image shaped after the raster of a first group; false when the
  // raster cannot be described (no dyes, unknown levels).
  bool MakeFrom(const THTRaster& raster);
  // Appends one group: refused unless collecting and below the image's
  // group count, or when the group's planes differ from the first's.
  bool Append(const THTRaster& group);
  // Writes the groups taken; refused when empty or not collecting.
  bool Save(std::u16string_view name);
  void Reset();

  State state() const { return state_; }
  uint32_t groups() const { return groups_; }
  ImageDescriptor* image() const { return image_ ? image_->get() : nullptr; }

 private:
  // Which raster plane holds (row, bit row) of an image plane.
  struct PlaneMap {
    uint32_t rows = 0, bits = 0;
    std::vector<uint16_t> plane;  // index row * bits + bit
  };

  State state_ = kEmpty;
  std::unique_ptr<ImageFileRef> image_;
  uint16_t rasterPlanes_ = 0;
  uint32_t groups_ = 0;
  std::vector<PlaneMap> maps_;
};
