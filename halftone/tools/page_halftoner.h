#pragma once
// Halftones a whole RGB picture through the library's entry points, playing
// the engine's side of the callback table: rows handed out band by band,
// one output raster lent per output row, every row handed back kept. The
// caller has recorded the module whose tables the library reads.
#include <cstdint>
#include <functional>
#include <vector>

#include "halftone/ht_types.h"

namespace ht_page {

// The ink a printed level stands for, as a share of full ink: equal steps,
// except the plane pair's colour inks at 600 dpi with four levels, whose
// levels stand for 0, 128, 224 and 255 of 255.
double LevelTone(int32_t algorithm, const THTDye& dye, int level);

// 8-bit RGB, three bytes a pixel, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 255) {}
  uint8_t* At(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = At(x, y);
    p[0] = r, p[1] = g, p[2] = b;
  }
};

// What came back: per dye, one level (0 to levels - 1) per output pixel at
// the dye's resolution; and every plane byte handed back, in order.
struct Result {
  int width = 0;
  int height = 0;
  std::vector<THTDye> dyes;
  int32_t algorithm = 0;  // as applied
  std::vector<std::vector<uint8_t>> levels;
  std::vector<uint8_t> bytes;
  // Filled when asked for: the ink values the library dithered, per dye
  // plane, one byte per output pixel.
  std::vector<std::vector<uint8_t>> inks;
  int32_t status = kHTOk;

  uint8_t Level(size_t dye, int x, int y) const { return levels[dye][size_t(y) * width + x]; }
  double Tone(size_t dye, int x, int y) const { return LevelTone(algorithm, dyes[dye], Level(dye, x, y)); }
};

struct Options {
  uint32_t bandRows = 32;
  bool keepInks = false;
};

// Every dye must have one resolution, a whole multiple of the input's.
// The configuration's input format is taken as chunky rows and its maximum
// width as the picture's.
Result Halftone(const Image& image, THTConfiguration config, const Options& options = {});

// The same a band at a time, for pictures of any size: `input` fills input
// row y (width * 3 bytes) as the band that holds it is halftoned, and
// `output` takes each output row as it comes back, one level per output
// pixel for every dye, with the algorithm as the library applied it.
// Memory is bounded by a band and an output row. The
// result's status, sizes, dyes and algorithm are filled; its levels, bytes
// and inks are not.
using RowInput = std::function<bool(int y, uint8_t* rgb)>;
using RowOutput =
    std::function<bool(int y, const std::vector<std::vector<uint8_t>>& levels, int32_t algorithm)>;
Result HalftoneRows(int width, int height, const RowInput& input, const RowOutput& output, THTConfiguration config,
                    const Options& options = {});

// FNV-1a, 64 bits: the fingerprint of a result's bytes.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes);

}  // namespace ht_page
