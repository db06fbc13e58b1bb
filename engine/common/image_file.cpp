/*
 * Creates, opens and writes plane image files while holding only a window of consecutive row
 * groups in memory when asked to. Row access runs from ImgRowPointer or directly through
 * ImgRowWindow to Bring, which loads the group wanted after SyncWindow has saved changes to the
 * old ones. These steps share window_, first_ and loaded_, so a row pointer holds only until a
 * call brings in a group outside the window. A created image spills to a temporary file, an opened
 * one reads from its source, and one that fits its window needs neither.
 */
#include "engine/common/image_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/win/text.h"

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// The types listed fix the count whatever the caller gave: kIppTypeKcmy with 6 given still has 4
// planes.
uint32_t PlanesOfType(uint32_t type, uint32_t given) {
  switch (type) {
    case kIppTypeBlack:
    case kIppTypeIndexed:
      return 1;
    case kIppTypeRgb:
    case kIppTypeCmy:
      return 3;
    case kIppTypeKcmy:
      return 4;
    default:
      return given;
  }
}

std::vector<IPPPLANEINFO> DefaultPlanes(uint32_t type) {
  std::vector<uint32_t> kinds;
  switch (type) {
    case kIppTypeBlack: kinds = {kIppBlack}; break;
    case kIppTypeRgb: kinds = {kIppRed, kIppGreen, kIppBlue}; break;
    case kIppTypeCmy: kinds = {kIppCyan, kIppMagenta, kIppYellow}; break;
    case kIppTypeKcmy: kinds = {kIppBlack, kIppCyan, kIppMagenta, kIppYellow}; break;
    case kIppTypeIndexed: kinds = {kIppIndex}; break;
    default: break;
  }
  std::vector<IPPPLANEINFO> planes(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) planes[i].colorKind = kinds[i];
  return planes;
}

// A window request below 1, or one that covers every group, holds it all.
uint32_t WindowGroups(int32_t asked, uint32_t group_count) {
  // With 50 groups, requests of -1, 0 and 60 all give 50, and 1 gives 1. A result below
  // group_count is what makes Create and Open keep a backing file.
  if (asked < 1 || static_cast<uint32_t>(asked) >= group_count) return group_count;
  return static_cast<uint32_t>(asked);
}

bool FitsIn(uint64_t offset, uint64_t size, uint64_t file_size) {
  // Subtracting avoids a sum that could wrap: in a file of 1000 bytes, offset 100 leaves 900,
  // however large the size is.
  return offset <= file_size && size <= file_size - offset;
}

}  // namespace

const ImageIoFile* ImageDescriptor::backing() const {
  if (temp_.file().IsOpen()) return &temp_.file();
  if (source_.IsOpen()) return &source_;
  return nullptr;
}

// Callers write through bare row pointers, so changes are found by comparing the window with
// shadow_, its content as last read or written. An opened image has no shadow, and nothing is
// written back for it.
bool ImageDescriptor::SyncWindow() {
  if (shadow_.empty() || loaded_ == 0) return true;
  size_t n = size_t{loaded_} * layout_.groupSize;
  if (std::memcmp(window_.data(), shadow_.data(), n) == 0) return true;
  if (!temp_.file().WriteAt(backing_data_offset_ + uint64_t{first_} * layout_.groupSize, window_.data(), n))
    return false;
  // Updated only after the write succeeded, so after a failure the groups still differ and are
  // tried again.
  std::memcpy(shadow_.data(), window_.data(), n);
  return true;
}

bool ImageDescriptor::Bring(uint32_t group) {
  if (group >= layout_.groupCount) return false;
  // The first test keeps the unsigned subtraction from wrapping for a group before the window.
  if (group >= first_ && group - first_ < loaded_) return true;
  const ImageIoFile* file = backing();
  // Changes must be saved before the read below overwrites the window.
  if (file == nullptr || !SyncWindow()) return false;
  // The window is shorter at the end of the image: with 10 groups and a window of 4, bringing in
  // group 8 loads 2.
  uint32_t count = std::min(window_groups_, layout_.groupCount - group);
  size_t n = size_t{count} * layout_.groupSize;
  if (!file->ReadAt(backing_data_offset_ + uint64_t{group} * layout_.groupSize, window_.data(), n)) {
    loaded_ = 0;  // the window holds nothing usable now
    return false;
  }
  first_ = group;
  loaded_ = count;
  if (!shadow_.empty()) std::memcpy(shadow_.data(), window_.data(), n);
  return true;
}

// Places the plane records, block, table and row data one after another behind the header, with
// offset 0 for an absent block or table. A 10-byte block and 3 table entries put the data 10 + 12
// = 22 bytes after the block's start. The sum is kept in 64 bits, so the final test catches any
// offset that was cut to 32.
bool ImageDescriptor::PlanOffsets() {
  uint64_t at = kIppHeaderSize + uint64_t{kIppPlaneInfoSize} * planes_.size();
  header_.headerSize = kIppHeaderSize;
  header_.blockSize = static_cast<uint32_t>(block_.size());
  header_.blockOffset = block_.empty() ? 0 : static_cast<uint32_t>(at);
  at += block_.size();
  header_.tableCount = static_cast<uint32_t>(table_.size());
  header_.tableOffset = table_.empty() ? 0 : static_cast<uint32_t>(at);
  at += uint64_t{4} * table_.size();
  if (at > kMax32) return false;
  header_.dataOffset = static_cast<uint32_t>(at);
  return true;
}

// PlanOffsets has to run first: dataOffset sets the buffer's size, and the block and table go to
// the offsets it chose. Numbers follow the header's byte order; the block is copied byte for byte.
std::vector<uint8_t> ImageDescriptor::EncodeMeta() const {
  bool be = header_.BigEndian();
  std::vector<uint8_t> out(header_.dataOffset);
  EncodeIppHeader(header_, out.data());
  for (size_t i = 0; i < planes_.size(); ++i)
    EncodeIppPlaneInfo(planes_[i], be, out.data() + kIppHeaderSize + kIppPlaneInfoSize * i);
  if (!block_.empty()) std::memcpy(out.data() + header_.blockOffset, block_.data(), block_.size());
  for (size_t i = 0; i < table_.size(); ++i) PutIpp32(out.data() + header_.tableOffset + 4 * i, table_[i], be);
  return out;
}

bool ImageDescriptor::WriteTo(const std::string& path) {
  if (!SyncWindow()) return false;
  // The old row data is found through this offset, because PlanOffsets replaces header_.dataOffset
  // with the position in the new file.
  uint64_t source_offset = backing_data_offset_;
  if (!PlanOffsets()) return false;
  ImageFileWriter out;
  std::vector<uint8_t> meta = EncodeMeta();
  if (!out.Begin(path) || !out.Append(meta.data(), meta.size())) return false;

  const uint64_t gs = layout_.groupSize;
  const ImageIoFile* file = backing();
  if (file == nullptr) return out.Append(window_.data(), window_.size()) && out.Commit();

  // Groups in the window come from memory (they may be newer than the
  // file), the others from the backing file in pieces.
  std::vector<uint8_t> piece(size_t{1} << 20);
  auto copy_from_file = [&](uint32_t from, uint32_t to) {
    uint64_t pos = source_offset + from * gs;
    uint64_t left = (to - from) * gs;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
      if (!file->ReadAt(pos, piece.data(), n) || !out.Append(piece.data(), n)) return false;
      pos += n;
      left -= n;
    }
    return true;
  };
  // With 10 groups and groups 4 and 5 in the window, 0 to 3 come from the file, then the window,
  // then 6 to 9. An empty window counts as starting at the end, so the file supplies everything.
  uint32_t first = loaded_ == 0 ? layout_.groupCount : first_;
  uint32_t end = first + (loaded_ == 0 ? 0 : loaded_);
  return copy_from_file(0, first) && out.Append(window_.data(), size_t(end - first) * gs) &&
         copy_from_file(end, layout_.groupCount) && out.Commit();
}

bool ImageFileRef::Create(uint32_t width, uint32_t height, uint32_t layout, uint32_t type,
                          uint32_t plane_count, std::span<const IPPPLANEINFO> planes,
                          std::span<const uint8_t> block, int32_t window_groups,
                          std::span<const uint32_t> table) {
  Release();
  try {
    auto img = std::make_unique<ImageDescriptor>();
    IPPFILEHEADER& h = img->header_;
    h.mark = kIppMark;
    h.width = width;
    h.height = height;
    h.imageType = type;
    h.rowLayout = layout;
    h.planeCount = PlanesOfType(type, plane_count);
    if (!planes.empty()) {
      // Too few planes are refused, while surplus ones are dropped: a three-plane type given 4
      // keeps the first 3.
      if (planes.size() < h.planeCount) return false;
      img->planes_.assign(planes.begin(), planes.begin() + h.planeCount);
    } else {
      img->planes_ = DefaultPlanes(type);  // none for other types: refused below
    }
    if (block.size() > kMax32 || table.size() > kMax32 / 4) return false;
    if (!ComputeIppLayout(h, img->planes_, &img->layout_)) return false;
    const IppLayout& l = img->layout_;
    img->block_.assign(block.begin(), block.end());
    img->table_.assign(table.begin(), table.end());
    if (!img->PlanOffsets()) return false;

    img->window_groups_ = WindowGroups(window_groups, l.groupCount);
    if (uint64_t{img->window_groups_} * l.groupSize > std::numeric_limits<size_t>::max()) return false;
    img->window_.assign(size_t{img->window_groups_} * l.groupSize, 0);
    // A new image is zero both in memory and in its file, so the first groups count as loaded
    // without a read.
    img->loaded_ = img->window_groups_;
    if (img->window_groups_ < l.groupCount) {
      img->shadow_.assign(img->window_.size(), 0);
      if (!img->temp_.Create()) return false;
      img->file_name_ = img->temp_.path();
      img->backing_data_offset_ = h.dataOffset;
      std::vector<uint8_t> meta = img->EncodeMeta();
      const ImageIoFile& f = img->temp_.file();
      // Extending the file fills the row data with zeros without writing them.
      if (!f.WriteAt(0, meta.data(), meta.size()) || !f.Resize(h.dataOffset + l.dataSize)) return false;
    }
    image_ = std::move(img);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ImageFileRef::Open(std::u16string_view name, int32_t window_groups) {
  Release();
  try {
    auto img = std::make_unique<ImageDescriptor>();
    img->file_name_ = win::ToUtf8(name);
    ImageIoFile& f = img->source_;
    uint64_t size = 0;
    if (!f.OpenRead(img->file_name_) || !f.Size(&size)) return false;

    uint8_t raw[kIppHeaderSize];
    IPPFILEHEADER& h = img->header_;
    if (!FitsIn(0, kIppHeaderSize, size) || !f.ReadAt(0, raw, sizeof raw) || !DecodeIppHeader(raw, &h))
      return false;
    bool be = h.BigEndian();

    // The plane records start at headerSize, so a header longer than the known fields is accepted
    // and its extra bytes are skipped.
    if (h.headerSize < kIppHeaderSize || h.planeCount == 0 ||
        !FitsIn(h.headerSize, uint64_t{kIppPlaneInfoSize} * h.planeCount, size))
      return false;
    // Each size taken from the header is checked against the file's length before memory is
    // reserved for it.
    std::vector<uint8_t> desc(size_t{kIppPlaneInfoSize} * h.planeCount);
    if (!f.ReadAt(h.headerSize, desc.data(), desc.size())) return false;
    img->planes_.resize(h.planeCount);
    for (uint32_t i = 0; i < h.planeCount; ++i)
      img->planes_[i] = DecodeIppPlaneInfo(desc.data() + size_t{kIppPlaneInfoSize} * i, be);
    if (!ComputeIppLayout(h, img->planes_, &img->layout_)) return false;
    const IppLayout& l = img->layout_;

    if (h.blockSize > 0) {
      if (!FitsIn(h.blockOffset, h.blockSize, size)) return false;
      img->block_.resize(h.blockSize);
      if (!f.ReadAt(h.blockOffset, img->block_.data(), h.blockSize)) return false;
    }
    if (h.tableCount > 0) {
      if (!FitsIn(h.tableOffset, uint64_t{4} * h.tableCount, size)) return false;
      std::vector<uint8_t> t(size_t{4} * h.tableCount);
      if (!f.ReadAt(h.tableOffset, t.data(), t.size())) return false;
      img->table_.resize(h.tableCount);
      for (uint32_t i = 0; i < h.tableCount; ++i) img->table_[i] = GetIpp32(t.data() + 4 * size_t{i}, be);
    }
    if (!FitsIn(h.dataOffset, l.dataSize, size)) return false;

    // The window's size is bounded by the row data, which the file holds.
    img->window_groups_ = WindowGroups(window_groups, l.groupCount);
    img->window_.resize(size_t{img->window_groups_} * l.groupSize);
    img->backing_data_offset_ = h.dataOffset;
    // With nothing loaded, Bring has to read group 0 instead of taking it as present. An image
    // without groups fails here.
    img->loaded_ = 0;
    if (!img->Bring(0)) return false;
    // Once all groups are in memory the source is no longer needed; with it closed, backing()
    // gives null and WriteTo writes from the window alone.
    if (img->window_groups_ == l.groupCount) f.Close();
    image_ = std::move(img);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ImageFileRef::Write(std::u16string_view name) {
  if (!image_) return false;
  try {
    return image_->WriteTo(win::ToUtf8(name));
  } catch (const std::exception&) {
    return false;
  }
}

uint8_t* ImgRowWindow(ImageDescriptor* image, uint32_t group, uint32_t plane, uint32_t row,
                      uint32_t bit_row) {
  if (image == nullptr || plane >= image->planes_.size()) return nullptr;
  const IppLayout& l = image->layout_;
  const IppPlaneLayout& p = l.planes[plane];
  // Bring comes last, so a bad row or bit row does not move the window, and before the sum, which
  // uses first_. With groups of 1000 bytes, group 5 in a window from 4, plane offset 200, row 1 of
  // 2 bit rows, bit row 1 and rows of 100 bytes, the place is 1000 + 200 + 3 * 100 = 1500.
  if (row >= p.rowsPerGroup || bit_row >= p.bitRows || !image->Bring(group)) return nullptr;
  size_t at = size_t{group - image->first_} * l.groupSize + p.groupOffset +
              (size_t{row} * p.bitRows + bit_row) * p.rowSize;
  return image->window_.data() + at;
}

uint8_t* ImgRowPointer(ImageDescriptor* image, uint32_t row, uint32_t plane, uint32_t bit_row) {
  if (image == nullptr || plane >= image->planes().size()) return nullptr;
  const IppLayout& l = image->layout();
  uint32_t r = l.planes[plane].rowsPerGroup;
  // Scales an image row to a plane that may have fewer rows per group. With 4 image rows and 2
  // plane rows per group, row 7 is row 3 of group 1 and gives 2 * 3 / 4 = 1.
  uint32_t in_group = static_cast<uint32_t>(uint64_t{r} * (row % l.groupRows) / l.groupRows);
  return ImgRowWindow(image, row / l.groupRows, plane, in_group, bit_row);
}
