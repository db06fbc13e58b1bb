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
// is saved. A saved image reads back the same way: a raster shaped after
// its planes, filled group by group.
class HalftonedImage {
 public:
  enum State : int32_t { kEmpty = 0, kReading = 1, kCollecting = 2 };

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

  // Opens a saved image for reading, a row group in memory at a time;
  // false (and empty) when the file cannot be read or holds no bit-row
  // image of ink planes whose groups a raster can carry.
  bool OpenForReading(std::u16string_view name);
  // The raster of one group of the image opened for reading: a dye per
  // image plane (the first of two planes of a colour is its high dye, the
  // second its low), the raster planes in the order the groups were taken,
  // their rows held by this object until the next BuildRaster or Reset.
  // False unless reading.
  bool BuildRaster(THTRaster* raster);
  // Fills the built raster with the next group; false after the last one.
  bool ReadNextGroup();
  // The raster plane that holds (row, bit row) of an image plane, as the
  // last group read left it; null for a place the image does not have.
  const uint8_t* RasterRow(uint32_t plane, uint32_t row, uint32_t bit_row) const;

  State state() const { return state_; }
  // The groups taken (collecting) or read (reading).
  uint32_t groups() const { return groups_; }
  ImageDescriptor* image() const { return image_ ? image_->get() : nullptr; }

 private:
  // Which raster plane holds (row, bit row) of an image plane.
  struct PlaneMap {
    uint32_t rows = 0, bits = 0;
    std::vector<uint16_t> plane;  // index row * bits + bit
  };

  // Shapes maps_ after the image's planes (row and bit rows of each);
  // false when they take more raster planes than a raster counts.
  bool MapImagePlanes();

  State state_ = kEmpty;
  std::unique_ptr<ImageFileRef> image_;
  uint16_t rasterPlanes_ = 0;
  uint32_t groups_ = 0;  // taken (collecting) or read (reading)
  std::vector<PlaneMap> maps_;
  // The raster handed out for reading, and what it points into.
  std::vector<THTDye> dyes_;
  std::vector<THTPlane> planes_;
  std::vector<std::vector<uint8_t>> rows_;
};
