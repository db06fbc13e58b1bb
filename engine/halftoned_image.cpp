/*
 * Gathers halftoned row groups into a file-backed image and writes it out. MakeFrom turns the dyes
 * of the first raster into image planes and records in maps_ which raster plane feeds each row and
 * bit row. Append follows that map to copy one group to position groups_, and Save trims the image
 * to the groups taken before writing it. state_ admits Append and Save only after MakeFrom has
 * succeeded.
 */
#include "engine/halftoned_image.h"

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
  // Six inks count as k 1, c 2, m 2, y 1, which matches none of these tests and ends at 0.
  if (k == 1 && c + m + y == 0) return kIppTypeBlack;
  if (k == 0 && c == 1 && m == 1 && y == 1) return kIppTypeCmy;
  if (k == 1 && c == 1 && m == 1 && y == 1) return kIppTypeKcmy;
  return 0;
}

}  // namespace

void HalftonedImage::Reset() {
  image_.reset();
  maps_.clear();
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
    if (dye.levels < 2 || dye.resY < r.resY || dye.resX == 0) return false;
    PlaneMap map;
    // A dye finer than the raster fills several rows per group: resY 600 over a raster resY of 300
    // gives rows 2, and with bits 2 it takes four raster planes. The check above keeps rows at 1
    // or more.
    map.rows = dye.resY / r.resY;
    map.bits = IppBitsForLevels(dye.levels);
    for (uint32_t i = 0; i < map.rows * map.bits; ++i) {
      // next runs on across the dyes, so raster planes are handed out dye by dye, then by row,
      // then by bit. Running out returns with state_ still kEmpty.
      if (next >= r.planeCount) return false;
      map.plane.push_back(next++);
    }
    maps_.push_back(std::move(map));
    planes.push_back(IPPPLANEINFO{dye.levels, dye.resX, dye.resY, ColourKindOfDye(dye.kind), kIppDefaultExtra});
    max_y = std::max<uint32_t>(max_y, dye.resY);
  }
  auto image = std::make_unique<ImageFileRef>();
  // Raster plane widths are in bytes, hence the 8: 600 bytes make an image width of 4800. The
  // height follows the finest dye, so a max_y of 600 gives 8400 rows.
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
        // Copying the shorter of the two lengths keeps within both rows when they differ. A null
        // source row leaves the image row as it was.
        if (src.row) std::memcpy(dst, src.row, std::min<uint32_t>(row_size, src.width));
      }
    }
  }
  // Counted only after every plane is copied, so the next Append writes over the place of a group
  // that failed.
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
    // img, l and h refer to the old image, so it may be replaced only after the copy is complete.
    // A failure before this point leaves the collected image in place.
    image_ = std::move(cut);
  }
  return image_->Write(name);
}
