#pragma once
// The library's table resources (type 300): their ids, sizes and layouts,
// shared by the library and by the program that generates them.
#include <cstddef>
#include <cstdint>

namespace dotscrn {

constexpr uint32_t kTableType = 300;

enum : uint32_t {
  kResBayer = 100,          // 8 x 8 threshold matrix
  kResMatrix101 = 101,      // named by two algorithms, never present
  kResBlueNoise = 105,      // 128 x 128 threshold matrix
  kResSpringsTables = 130,  // noise, A, B and C tables of dot-spacing diffusion
  kResFedTables = 131,      // noise, G and S tables of error diffusion
  kResInterpOffsets = 132,  // tetrahedral interpolation offsets
  kResColorMapFirst = 350,  // colour maps 350 to 363, 362 absent
  kResColorMapAbsent = 362,
  kResColorMapLast = 363,
  kResPrintModeFirst = 450,  // print-mode records 450 to 476
  kResPrintModeLast = 476,
  kResSliderCurveFirst = 600,  // slider tone curves 600 to 604
  kResSliderCurveLast = 604,
  kResBlackCurveFirst = 650,  // black tone curves 650 to 661
  kResBlackCurveLast = 661,
  kResLevelFirst = 750,  // level tables 750 to 759
  kResLevelLast = 759,
  kResDiagSwitch = 995,
  kResDiagPath = 996,
};

// Threshold matrices: a 4-byte header (mask = side - 1, log2 of the side,
// phase step, one more byte) and side x side thresholds, row after row.
constexpr size_t kMatrixHeader = 4;
constexpr size_t kBayerSize = kMatrixHeader + 8 * 8;  // 68
constexpr size_t kBlueNoiseSide = 128;
constexpr size_t kBlueNoiseSize = kMatrixHeader + 128 * 128;  // 16,388

// Diffusion tables: three runs of 256 signed 16-bit entries.
constexpr size_t kDiffusionTableEntries = 256;
constexpr size_t kDiffusionTablesSize = 3 * 256 * 2;  // 1,536

// Colour maps: 17 x 17 x 17 entries of black, cyan, magenta, yellow.
constexpr int kMapSide = 17;
constexpr size_t kMapEntries = 17 * 17 * 17;
constexpr size_t kMapSize = kMapEntries * 4;  // 19,652
constexpr size_t kMapStrideI = 17 * 17 * 4;   // 1,156
constexpr size_t kMapStrideJ = 17 * 4;        // 68
constexpr size_t kMapStrideK = 4;
enum : size_t { kInkBlack = 0, kInkCyan = 1, kInkMagenta = 2, kInkYellow = 3 };
constexpr size_t MapOffset(int i, int j, int k) { return static_cast<size_t>((i * 17 + j) * 17 + k) * 4; }
// Lattice value of node n: 0, 15, 31, ..., 239, 255.
constexpr int LatticeValue(int n) { return n * 255 / 16; }

// Interpolation offsets: 512 cells of eight 16-bit byte offsets.
constexpr size_t kInterpCells = 512;
constexpr size_t kInterpSize = kInterpCells * 8 * 2;  // 8,192

// Print-mode record: five 32-byte slider matrices (slider 4 first), then
// the black-enabled byte, the colour-map and black-curve numbers.
constexpr size_t kPrintModeSize = 168;
constexpr size_t kSliderMatrixSize = 32;
constexpr size_t SliderMatrixOffset(int slider) { return static_cast<size_t>(4 - slider) * 32; }
constexpr size_t kPrintModeBlackEnabled = 160;
constexpr size_t kPrintModeMapNumber = 161;
constexpr size_t kPrintModeCurveNumber = 162;
// Rows of a slider matrix (inks present in the input); columns are the
// output cyan, magenta, yellow and black.
enum : int {
  kRowCyan = 0,
  kRowMagenta,
  kRowYellow,
  kRowMagentaYellow,
  kRowCyanYellow,
  kRowCyanMagenta,
  kRowAllThree,
  kRowBlack,
};

constexpr size_t kCurveSize = 256;
constexpr size_t kLevelTableSize = 256;
constexpr size_t kColorCacheSize = 32768;

}  // namespace dotscrn
