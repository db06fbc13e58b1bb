#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/common/bitmap_obj.h"
#include "engine/common/image_file.h"

// Collects the bands of one page, as band bitmaps, into one image file: an
// image 14 inches tall laid out like the bitmap, backed by a temporary file
// a row group at a time, cut to the rows taken when it is saved.
class IppImage {
 public:
  enum : int32_t { kEmpty = 0, kCollecting = 2 };

  IppImage() = default;
  ~IppImage() { Reset(); }
  IppImage(const IppImage&) = delete;
  IppImage& operator=(const IppImage&) = delete;

  void Reset();
  // An image for bands like `bitmap`: one 1-bit plane is black at 600 dpi;
  // one deeper plane is 8-bit palette indexes at 300 dpi, with `palette`
  // (256 entries) as its table when given; three planes are red, green and
  // blue at 300 dpi. Two or more than three planes make an image of planes
  // without a set type (kinds red, green, blue, then 0).
  bool CreateFor(const BITMAP_OBJ* bitmap, const uint32_t* palette);
  // Appends every row of the bitmap below the rows taken so far; refused
  // when not collecting, when the planes differ, or when the rows would
  // reach the image's height. `invert` flips every bit of a black image.
  // The bitmap's cursor is left where it was.
  bool AppendBitmap(BITMAP_OBJ* bitmap, bool invert);
  // Writes the rows taken so far; refused before the first row.
  bool SaveToFile(std::u16string_view name);

  int32_t state() const { return state_; }
  uint32_t rowsWritten() const { return rows_; }
  ImageDescriptor* image() const { return image_ ? image_->get() : nullptr; }

 private:
  int32_t state_ = kEmpty;
  std::unique_ptr<ImageFileRef> image_;
  uint32_t rows_ = 0;
};
