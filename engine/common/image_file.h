#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/image_format.h"
#include "engine/common/image_io.h"

// An image of the ".ipp" format in memory. Its rows live in a window of row
// groups; when the window is smaller than the image, the rest lives in a
// file: a private temporary for images made here, the source file for
// images read from one. Rows are reached through ImgRowWindow and
// ImgRowPointer, which move the window as needed.
class ImageDescriptor {
 public:
  ImageDescriptor() = default;
  ImageDescriptor(const ImageDescriptor&) = delete;
  ImageDescriptor& operator=(const ImageDescriptor&) = delete;

  const IPPFILEHEADER& header() const { return header_; }
  const std::vector<IPPPLANEINFO>& planes() const { return planes_; }
  const IppLayout& layout() const { return layout_; }
  const std::vector<uint8_t>& block() const { return block_; }
  const std::vector<uint32_t>& table() const { return table_; }
  const std::string& fileName() const { return file_name_; }
  bool isTempFile() const { return temp_.file().IsOpen(); }
  bool isFileOpen() const { return backing() != nullptr; }
  uint32_t windowFirst() const { return first_; }
  uint32_t windowGroups() const { return window_groups_; }

  // The byte order the image is written in; images made here are
  // little-endian, images read keep the order of their file.
  bool bigEndian() const { return header_.BigEndian(); }
  void setBigEndian(bool big) { header_.mark = big ? kIppMarkSwapped : kIppMark; }

 private:
  friend class ImageFileRef;
  friend uint8_t* ImgRowWindow(ImageDescriptor*, uint32_t, uint32_t, uint32_t, uint32_t);

  const ImageIoFile* backing() const;
  // Makes `group` part of the window; false when the file failed.
  bool Bring(uint32_t group);
  // Writes the window to the temporary file when it changed since it was
  // read; images read from a file are never written back.
  bool SyncWindow();
  // Offsets as a written file has them; false past 32 bits.
  bool PlanOffsets();
  std::vector<uint8_t> EncodeMeta() const;
  bool WriteTo(const std::string& path);

  IPPFILEHEADER header_;
  std::vector<IPPPLANEINFO> planes_;
  IppLayout layout_;
  std::vector<uint8_t> window_;  // window_groups_ groups
  std::vector<uint8_t> shadow_;  // the window as last read or written; temp-backed only
  std::vector<uint8_t> block_;
  std::vector<uint32_t> table_;
  std::string file_name_;
  ImageTempFile temp_;
  ImageIoFile source_;             // the file read, while it backs a window
  uint64_t backing_data_offset_ = 0;
  uint32_t first_ = 0;             // first group in the window
  uint32_t window_groups_ = 0;     // room in the window
  uint32_t loaded_ = 0;            // groups of the window that hold data
};

// Owns at most one image.
class ImageFileRef {
 public:
  ImageFileRef() = default;
  ~ImageFileRef() { Release(); }
  ImageFileRef(const ImageFileRef&) = delete;
  ImageFileRef& operator=(const ImageFileRef&) = delete;

  // A new zero-filled image. Types 1 to 5 fix the plane count (1, 3, 3, 4,
  // 1) and have default planes (2 levels, 300 dpi, the type's colours) when
  // none are given; other types need `planes`. `window_groups` below 1 or
  // not below the group count holds the whole image in memory; a smaller
  // window backs the image with a private temporary file.
  bool Create(uint32_t width, uint32_t height, uint32_t layout, uint32_t type, uint32_t plane_count,
              std::span<const IPPPLANEINFO> planes, std::span<const uint8_t> block,
              int32_t window_groups, std::span<const uint32_t> table);
  // Reads a file of either byte order. Every offset and size in it is
  // checked against the file's length before use; a short read fails.
  bool Open(std::u16string_view name, int32_t window_groups);
  // Writes the whole image; a failed write leaves no file of that name
  // behind (nor changes one that was there).
  bool Write(std::u16string_view name);
  void Release() { image_.reset(); }

  ImageDescriptor* get() const { return image_.get(); }
  explicit operator bool() const { return image_ != nullptr; }

 private:
  std::unique_ptr<ImageDescriptor> image_;
};

// The address of one stored row: `row` counts the plane's rows within the
// group, `bit_row` the 1-bit rows of a bit-row image (0 otherwise). Brings
// the group into the window first. Null for a value out of range or when
// the backing file fails. The address holds until the window next moves.
uint8_t* ImgRowWindow(ImageDescriptor* image, uint32_t group, uint32_t plane, uint32_t row,
                      uint32_t bit_row);
// The same by row at the highest vertical resolution: a plane of lower
// resolution answers its row that covers `row`.
uint8_t* ImgRowPointer(ImageDescriptor* image, uint32_t row, uint32_t plane, uint32_t bit_row);
