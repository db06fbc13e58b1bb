#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/common/bitmap_obj.h"
#include "engine/common/ht_rows.h"

class HalftonedImage;
class IppImage;

// The band renderer's image-pipeline dumps: with the settings on, each page's
// bands and row groups are collected at the enabled stages and written as
// image files at the page's end. With them off every call only tests a flag.
class IppDumpHook {
 public:
  enum Stage : uint32_t { kFrontEnd = 1, kPreHalftone = 2, kPostHalftone = 4, kPreEncapsulate = 8 };

  IppDumpHook();
  ~IppDumpHook();
  IppDumpHook(const IppDumpHook&) = delete;
  IppDumpHook& operator=(const IppDumpHook&) = delete;

  // Reads "ImageProfile" and the "IPP_" keys of section "Common".
  void ReadSettings();
  bool On() const { return profile_ != 0 && stages_ != 0; }
  uint32_t stages() const { return stages_; }
  const std::u16string& path() const { return path_; }

  void StartPage(BITMAP_OBJ* black, BITMAP_OBJ* plane_buffer, BITMAP_OBJ* colour, const uint32_t* palette);
  void FrontEndBand(BITMAP_OBJ* black, BITMAP_OBJ* colour);
  void PreHalftoneBand(BITMAP_OBJ* black, BITMAP_OBJ* plane_buffer, BITMAP_OBJ* colour);
  void PostHalftoneGroup(const THTRaster* group);
  void PreEncapsulateGroup(const THTRaster* group);
  // Saves every image of the page and forgets them.
  void EndPage();

 private:
  enum Image { kFErgb, kFEk, kHTrgb, kHTk, kHTk2, kImages };
  std::u16string FileName(const char16_t* image) const;

  uint16_t profile_ = 0;
  std::u16string path_;
  uint32_t stages_ = 0;
  uint16_t pageNumber_ = 0;
  std::unique_ptr<IppImage> bands_[kImages];
  std::unique_ptr<HalftonedImage> postHT_, preDE_;
};
