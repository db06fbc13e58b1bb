/*
 * Stores the halftoned rows of a page in an image file one row group at a time, and reads such a
 * file back into raster form. Writing runs from MakeFrom through repeated Append to Save, reading
 * from OpenForReading through BuildRaster to repeated ReadNextGroup; state_ decides which of the
 * two paths is accepted. Both share maps_, which ties raster plane numbers to rows and bit rows of
 * the image planes, and groups_, the next group to fill or read.
 */
#include "engine/common/halftoned_image.h"

#include <algorithm>
#include <cstring>

#include "engine/common/image_format.h"

namespace {

constexpr uint32_t kPageInches = 14;

uint32_t ColourKindOfDye(int32_t kind) {
  switch (kind) {
    case 0: case 1: return kIppBlack;
    case 2: case 3: return kIppCyan;
    case 4: case 5: return kIppMagenta;
    case 6: case 7: return kIppYellow;
    default: return 0;
  }
}

// The image type of a dye set: black alone, three colours, four inks, or
// the six inks of two cyans and two magentas (no fixed type).
uint32_t ImageType(const THTRaster& r) {
  // One black, two cyans, two magentas and one yellow match no test and give 0; the file then
  // takes its plane count from the caller.
  int k = 0, c = 0, m = 0, y = 0;
  for (uint16_t d = 0; d < r.dyeCount; ++d) {
    switch (ColourKindOfDye(r.dyes[d].kind)) {
      case kIppBlack: ++k; break;
      case kIppCyan: ++c; break;
      case kIppMagenta: ++m; break;
      case kIppYellow: ++y; break;
      default: break;
    }
  }
  if (k == 1 && c + m + y == 0) return kIppTypeBlack;
  if (k == 0 && c == 1 && m == 1 && y == 1) return kIppTypeCmy;
  if (k == 1 && c == 1 && m == 1 && y == 1) return kIppTypeKcmy;
  return 0;
}

// The dye kind of an image plane: high for the first plane of its colour,
// low for a second; -1 for a plane that is no ink.
int32_t DyeKindOfPlane(uint32_t colour_kind, bool second) {
  switch (colour_kind) {
    case kIppBlack: return second ? 1 : 0;
    case kIppCyan: return second ? 3 : 2;
    case kIppMagenta: return second ? 5 : 4;
    case kIppYellow: return second ? 7 : 6;
    default: return -1;
  }
}

}  // namespace

void HalftonedImage::Reset() {
  image_.reset();
  maps_.clear();
  dyes_.clear();
  planes_.clear();
  rows_.clear();
  state_ = kEmpty;
  groups_ = 0;
  rasterPlanes_ = 0;
}

bool HalftonedImage::MakeFrom(const THTRaster& r) {
  Reset();
  if (!r.dyes || !r.planes || r.dyeCount == 0 || r.planeCount == 0 || r.resY == 0) return false;
  std::vector<IPPPLANEINFO> planes;
  uint16_t next = 0;
  uint32_t max_y = 0;
  for (uint16_t d = 0; d < r.dyeCount; ++d) {
    const THTDye dye = r.dyes[d];
    // A dye coarser than the raster would make map.rows 0 and leave the dye without raster planes.
    if (dye.levels < 2 || dye.resY < r.resY || dye.resX == 0) return false;
    PlaneMap map;
    map.rows = dye.resY / r.resY;
    map.bits = IppBitsForLevels(dye.levels);
    // Raster planes are dealt out in dye order, row by row with the bit rows innermost. A first
    // dye of 600 rows per inch in a raster of 300, needing 2 bits, takes 2 * 2 = 4 planes, and its
    // row 1, bit row 0 is plane 2.
    for (uint32_t i = 0; i < map.rows * map.bits; ++i) {
      if (next >= r.planeCount) return false;
      map.plane.push_back(next++);
    }
    maps_.push_back(std::move(map));
    planes.push_back(IPPPLANEINFO{dye.levels, dye.resX, dye.resY, ColourKindOfDye(dye.kind), kIppDefaultExtra});
    max_y = std::max<uint32_t>(max_y, dye.resY);
  }
  // The first plane's width counts bytes of 8 pixels, so 300 gives 2400 pixels. The height follows
  // the finest dye: 14 * 600 = 8400 rows at 600 per inch.
  auto image = std::make_unique<ImageFileRef>();
  if (!image->Create(uint32_t(r.planes[0].width) * 8, kPageInches * max_y, kIppBitRows, ImageType(r),
                     uint32_t(planes.size()), planes, {}, 1, {})) {
    maps_.clear();
    return false;
  }
  image_ = std::move(image);
  rasterPlanes_ = r.planeCount;
  state_ = kCollecting;
  return true;
}

bool HalftonedImage::Append(const THTRaster& g) {
  ImageDescriptor* img = image();
  if (state_ != kCollecting || !img || groups_ >= img->layout().groupCount) return false;
  if (g.planeCount != rasterPlanes_ || !g.planes) return false;
  for (size_t p = 0; p < maps_.size(); ++p) {
    const PlaneMap& map = maps_[p];
    const uint32_t row_size = img->layout().planes[p].rowSize;
    for (uint32_t row = 0; row < map.rows; ++row) {
      for (uint32_t bit = 0; bit < map.bits; ++bit) {
        const THTPlane& src = g.planes[map.plane[row * map.bits + bit]];
        uint8_t* dst = ImgRowWindow(img, groups_, uint32_t(p), row, bit);
        if (!dst) return false;
        // A longer row is clipped; a shorter or null one leaves the remaining bytes as they were,
        // which is zero in a group not written before.
        if (src.row) std::memcpy(dst, src.row, std::min<uint32_t>(row_size, src.width));
      }
    }
  }
  // Counted only once all rows are in, so a group that failed halfway is not saved and the next
  // Append starts on it again.
  ++groups_;
  return true;
}

bool HalftonedImage::Save(std::u16string_view name) {
  ImageDescriptor* img = image();
  if (state_ != kCollecting || !img || groups_ == 0) return false;
  const IppLayout& l = img->layout();
  if (groups_ < l.groupCount) {
    // A copy of exactly the groups taken replaces the 14-inch image.
    const IPPFILEHEADER& h = img->header();
    auto cut = std::make_unique<ImageFileRef>();
    if (!cut->Create(h.width, groups_ * l.groupRows, h.rowLayout, h.imageType, h.planeCount, img->planes(),
                     img->block(), 1, img->table()))
      return false;
    for (uint32_t group = 0; group < groups_; ++group) {
      for (uint32_t p = 0; p < h.planeCount; ++p) {
        const IppPlaneLayout& pl = l.planes[p];
        for (uint32_t row = 0; row < pl.rowsPerGroup; ++row) {
          for (uint32_t bit = 0; bit < pl.bitRows; ++bit) {
            const uint8_t* src = ImgRowWindow(img, group, p, row, bit);
            uint8_t* dst = ImgRowWindow(cut->get(), group, p, row, bit);
            if (!src || !dst) return false;
            std::memcpy(dst, src, pl.rowSize);
          }
        }
      }
    }
    // Replaced only after the whole copy, so a failure keeps the collected image. From here on
    // img, h and l refer to the old image and must not be used.
    image_ = std::move(cut);
  }
  return image_->Write(name);
}

// Numbers the raster planes in the order MakeFrom uses. Two image planes of 1 row and 2 bit rows
// each get 0, 1 and 2, 3.
bool HalftonedImage::MapImagePlanes() {
  maps_.clear();
  uint32_t next = 0;
  for (const IppPlaneLayout& pl : image()->layout().planes) {
    PlaneMap map;
    map.rows = pl.rowsPerGroup;
    map.bits = pl.bitRows;
    for (uint32_t i = 0; i < map.rows * map.bits; ++i) {
      if (next > UINT16_MAX) return false;
      map.plane.push_back(uint16_t(next++));
    }
    maps_.push_back(std::move(map));
  }
  rasterPlanes_ = uint16_t(next);
  return next > 0;
}

bool HalftonedImage::OpenForReading(std::u16string_view name) {
  Reset();
  auto image = std::make_unique<ImageFileRef>();
  if (!image->Open(name, 1)) return false;
  const IPPFILEHEADER& h = image->get()->header();
  const IppLayout& l = image->get()->layout();
  if (h.rowLayout != kIppBitRows || l.groupCount == 0) return false;
  // Every plane's rows of a group span the same height, which is the
  // raster's vertical resolution.
  const std::vector<IPPPLANEINFO>& info = image->get()->planes();
  for (size_t p = 0; p < info.size(); ++p) {
    const uint32_t rows = l.planes[p].rowsPerGroup;
    // A plane of 600 with 2 rows and one of 300 with 1 row both give 300 and pass together. The
    // upper limits keep the values within the 16-bit fields of THTDye and THTPlane.
    if (rows == 0 || info[p].yRes % rows != 0 || info[p].yRes / rows != info[0].yRes / l.planes[0].rowsPerGroup ||
        info[p].yRes > UINT16_MAX || info[p].xRes > UINT16_MAX || info[p].levels > UINT16_MAX ||
        DyeKindOfPlane(info[p].colorKind, false) < 0 || (l.planes[p].rowSize > UINT16_MAX))
      return false;
  }
  image_ = std::move(image);
  if (!MapImagePlanes()) {
    Reset();
    return false;
  }
  state_ = kReading;
  return true;
}

// Building again frees the rows of an earlier raster but leaves groups_ alone, so reading goes on
// with the next group; until then the rows are zero.
bool HalftonedImage::BuildRaster(THTRaster* raster) {
  ImageDescriptor* img = image();
  if (state_ != kReading || !img || !raster) return false;
  const std::vector<IPPPLANEINFO>& info = img->planes();
  const IppLayout& l = img->layout();
  dyes_.clear();
  planes_.clear();
  rows_.clear();
  uint32_t seen[8] = {};
  for (size_t p = 0; p < info.size(); ++p) {
    const uint32_t kind = info[p].colorKind;
    THTDye dye{};
    // The count is still 0 for the first plane of a colour, so two cyan planes become kinds 2 and
    // 3.
    dye.kind = DyeKindOfPlane(kind, seen[kind & 7]++ > 0);
    dye.levels = uint16_t(info[p].levels);
    dye.resX = uint16_t(info[p].xRes);
    dye.resY = uint16_t(info[p].yRes);
    dyes_.push_back(dye);
    // 2401 pixels round up to 301 bytes. The buffer is larger when rowSize is, and the whole width
    // is marked as possibly inked.
    const uint16_t width = uint16_t((l.planes[p].pixels + 7) / 8);
    for (size_t i = 0; i < maps_[p].plane.size(); ++i) {
      rows_.emplace_back(std::max<uint32_t>(width, l.planes[p].rowSize), 0);
      planes_.push_back(THTPlane{nullptr, width, 0, width, 1});
    }
  }
  // Pointers are taken only after the last element is added, since growing the vectors can move
  // their contents.
  for (size_t i = 0; i < planes_.size(); ++i) planes_[i].row = rows_[i].data();
  raster->dyes = dyes_.data();
  raster->planes = planes_.data();
  raster->planeCount = rasterPlanes_;
  raster->dyeCount = uint16_t(dyes_.size());
  raster->unused = 0;
  raster->resY = uint16_t(info[0].yRes / l.planes[0].rowsPerGroup);
  return true;
}

bool HalftonedImage::ReadNextGroup() {
  ImageDescriptor* img = image();
  // planes_ stays empty until BuildRaster has run, so that call has to come first.
  if (state_ != kReading || !img || planes_.empty() || groups_ >= img->layout().groupCount) return false;
  for (size_t p = 0; p < maps_.size(); ++p) {
    const PlaneMap& map = maps_[p];
    const uint32_t row_size = img->layout().planes[p].rowSize;
    for (uint32_t row = 0; row < map.rows; ++row) {
      for (uint32_t bit = 0; bit < map.bits; ++bit) {
        const uint8_t* src = ImgRowWindow(img, groups_, uint32_t(p), row, bit);
        if (!src) return false;
        // The buffers are overwritten in place, so the raster already handed out shows the new
        // group without being rebuilt.
        std::vector<uint8_t>& dst = rows_[map.plane[row * map.bits + bit]];
        std::memcpy(dst.data(), src, std::min<size_t>(row_size, dst.size()));
      }
    }
  }
  ++groups_;
  return true;
}

const uint8_t* HalftonedImage::RasterRow(uint32_t plane, uint32_t row, uint32_t bit_row) const {
  if (state_ != kReading || plane >= maps_.size() || row >= maps_[plane].rows || bit_row >= maps_[plane].bits)
    return nullptr;
  const uint16_t index = maps_[plane].plane[row * maps_[plane].bits + bit_row];
  return index < rows_.size() ? rows_[index].data() : nullptr;
}
