#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/common/image_file.h"

// Turns the planes of an ".ipp" image into 8-bit red-green-blue rows for a
// person to look at. Each plane is scaled to its levels and sampled at the
// highest resolution; red, green and blue planes give light, an index plane
// the colour of its table entry (0x00BBGGRR, as the page palettes are), and
// black, cyan, magenta and yellow planes take their ink away from white
// (the band dumps store the black band inverted, so that in every dump a
// black value of 1 is ink and an empty plane is white paper). Planes of any
// other kind are not shown.
//
// Within a pixel the first bit of a row is the most significant; of the
// 1-bit rows of a bit-row image, the first is bit 0 of the level, as the
// halftoning writes a dye's level across its planes.
class IppRgbRenderer {
 public:
  // The largest picture shown: 27 inches at 2400 dpi each way, of more
  // planes than any image of the pipeline has. Within these a row of the
  // renderer takes a few megabytes, whatever a file's header claims.
  static constexpr uint64_t kMaxSide = 65535;
  static constexpr size_t kMaxPlanes = 64;

  // False when the image has no row to show.
  bool Init(ImageDescriptor* image);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Fills width() * 3 bytes; false when a row cannot be read.
  bool RenderRow(uint32_t y, uint8_t* rgb);

  // Where the 1-bit rows of a bit-row image come from: (row at the highest
  // vertical resolution, plane, bit row) to the row, null when it cannot be
  // read. Without one, the image's own rows.
  using BitRowSource = std::function<const uint8_t*(uint32_t y, uint32_t plane, uint32_t bit_row)>;
  void SetBitRowSource(BitRowSource source) { bitRows_ = std::move(source); }

 private:
  struct Plane {
    uint32_t kind = 0;
    uint32_t maxValue = 0;  // levels - 1, at least 1
    std::vector<uint32_t> column;  // plane pixel of each output column
    std::vector<float> norm;       // this row's values scaled to 0..1
    std::vector<uint32_t> raw;     // this row's values
    std::vector<float> scale;      // each level scaled to 0..1, for few levels
  };
  bool ReadPlane(uint32_t y, uint32_t p);

  ImageDescriptor* image_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool additive_ = false;
  std::vector<Plane> planes_;
  std::vector<uint32_t> last_values_;  // RenderRow's: the last pixel's plane values
  BitRowSource bitRows_;
};
