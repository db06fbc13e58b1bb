/*
 * Builds a page image from band bitmaps: CreateFor makes the image, AppendBitmap copies each band
 * below the last, and SaveToFile cuts the result to the rows taken and writes it. rows_ links the
 * steps, being both the next row to fill and the final height. CreateFor must succeed first; since
 * it resets before its checks, a failed call drops any earlier image.
 */
#include "engine/common/ipp_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPageInches = 14;
constexpr uint32_t kPaletteEntries = 256;
// Rows of a cut-down copy are staged through a window of about this size.
constexpr uint32_t kCopyWindowBytes = 1 << 20;

// 2^32 levels do not fit and a shift by 32 is undefined, so the largest value is used;
// IppBitsForLevels still turns it into 32 bits.
uint32_t LevelsForBits(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : 1u << bits; }

}  // namespace

void IppImage::Reset() {
  image_.reset();
  state_ = kEmpty;
  rows_ = 0;
}

bool IppImage::CreateFor(const BITMAP_OBJ* bitmap, const uint32_t* palette) {
  Reset();
  if (bitmap == nullptr || bitmap->header == nullptr || bitmap->header->planes == 0) return false;
  const DEVBITMAP& h = *bitmap->header;

  uint32_t type;
  std::vector<IPPPLANEINFO> planes(h.planes);
  const uint32_t* table = nullptr;
  if (h.planes == 1 && h.bitsPixel == 1) {
    type = kIppTypeBlack;
    planes[0] = IPPPLANEINFO{2, 600, 600, kIppBlack, kIppDefaultExtra};
  } else if (h.planes == 1) {
    type = kIppTypeIndexed;
    planes[0] = IPPPLANEINFO{256, 300, 300, kIppIndex, kIppDefaultExtra};
    table = palette;
  } else {
    // Only three planes are red, green and blue; other counts keep their
    // own count under a type that fixes none.
    type = h.planes == 3 ? uint32_t{kIppTypeRgb} : 0u;
    for (uint32_t p = 0; p < h.planes; ++p) {
      uint32_t kind = p < 3 ? kIppRed + p : 0;
      planes[p] = IPPPLANEINFO{LevelsForBits(h.bitsPixel), 300, 300, kind, kIppDefaultExtra};
    }
  }
  // The planes set above have equal resolutions both ways, so xRes serves for the height: 14 * 600
  // = 8400 rows for black, 4200 otherwise.
  uint32_t height = kPageInches * planes[0].xRes;
  auto image = std::make_unique<ImageFileRef>();
  if (!image->Create(h.width, height, kIppPackedRows, type, h.planes, planes, {}, 1,
                     table ? std::span<const uint32_t>(table, kPaletteEntries) : std::span<const uint32_t>()))
    return false;
  image_ = std::move(image);
  state_ = kCollecting;
  rows_ = 0;
  return true;
}

bool IppImage::AppendBitmap(BITMAP_OBJ* bitmap, bool invert) {
  ImageDescriptor* img = image();
  if (state_ != kCollecting || img == nullptr || bitmap == nullptr || bitmap->header == nullptr) return false;
  const DEVBITMAP& h = *bitmap->header;
  const IPPFILEHEADER& ih = img->header();
  // Summed in 64 bits so that a large band cannot wrap past the check. Of 8400 rows, at most 8399
  // can be taken.
  if (uint64_t{rows_} + h.height >= ih.height || h.planes != ih.planeCount) return false;
  invert = invert && ih.imageType == kIppTypeBlack;

  uint8_t* const saved[3] = {bitmap->prevRow, bitmap->currentRow, bitmap->nextRow};
  const uint16_t saved_index = bitmap->rowIndex;
  bool ok = true;
  bitmap->SetRow(0);
  for (uint32_t y = 0; ok && y < h.height; ++y, bitmap->NextRow()) {
    for (uint32_t p = 0; p < h.planes; ++p) {
      const uint8_t* src = bitmap->GetRow(p);
      uint8_t* dst = ImgRowPointer(img, rows_ + y, p, 0);
      if (src == nullptr || dst == nullptr) {
        ok = false;
        break;
      }
      // The smaller size keeps the copy inside the image's row when the two row lengths differ.
      uint32_t n = std::min<uint32_t>(img->layout().planes[p].rowSize, h.widthBytes);
      if (invert) {
        for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
      } else {
        std::memcpy(dst, src, n);
      }
    }
  }
  bitmap->prevRow = saved[0];
  bitmap->currentRow = saved[1];
  bitmap->nextRow = saved[2];
  bitmap->rowIndex = saved_index;
  // Counted only when the whole band was copied, so after a failure the next band overwrites the
  // partial one.
  if (ok) rows_ += h.height;
  return ok;
}

bool IppImage::SaveToFile(std::u16string_view name) {
  ImageDescriptor* img = image();
  if (state_ != kCollecting || img == nullptr || rows_ == 0) return false;
  // Not so on a second save: the cut copy is then the image and its height equals rows_, which
  // also makes AppendBitmap refuse more bands.
  if (rows_ < img->header().height) {
    // A copy of exactly the rows taken replaces the 14-inch image.
    const IPPFILEHEADER& h = img->header();
    const IppLayout& l = img->layout();
    // Groups of 2000 bytes give a window of 524; a group above 1 MiB still gets a window of one.
    int32_t window = static_cast<int32_t>(std::max<uint32_t>(1, kCopyWindowBytes / std::max<uint32_t>(l.groupSize, 1)));
    auto cut = std::make_unique<ImageFileRef>();
    if (!cut->Create(h.width, rows_, h.rowLayout, h.imageType, h.planeCount, img->planes(), img->block(), window,
                     img->table()))
      return false;
    for (uint32_t r = 0; r < rows_; ++r) {
      for (uint32_t p = 0; p < h.planeCount; ++p) {
        const uint8_t* src = ImgRowPointer(img, r, p, 0);
        uint8_t* dst = ImgRowPointer(cut->get(), r, p, 0);
        if (src == nullptr || dst == nullptr) return false;
        std::memcpy(dst, src, l.planes[p].rowSize);
      }
    }
    // Frees the old image, so img, h and l must not be used after this. A failure before this
    // point keeps the collected rows.
    image_ = std::move(cut);
  }
  return image_->Write(name);
}
