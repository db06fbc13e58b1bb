#pragma once
// The records and codes that callers of the halftoning library share with
// it: the per-page configuration, the dye records and the callback table.
#include <cstddef>
#include <cstdint>

#include "engine/common/ht_rows.h"

// Status codes: -1400 is the library's own; -1415 comes from the table
// routines (a table resource is missing) and is passed on unchanged.
constexpr int32_t kHTOk = 0;
constexpr int32_t kHTError = -1400;
constexpr int32_t kHTTableMissing = -1415;

// Dye kinds (THTDye's kind).
enum : int32_t {
  kHTDyeKHigh = 0,
  kHTDyeKLow = 1,
  kHTDyeCHigh = 2,
  kHTDyeCLow = 3,
  kHTDyeMHigh = 4,
  kHTDyeMLow = 5,
  kHTDyeYHigh = 6,
  kHTDyeYLow = 7,
};

// Input formats.
enum : uint16_t {
  kHTInputChunky = 0,  // three component rows (THTChunky)
  kHTInputRGB32 = 1,   // 32-bit pixels (THTRGB32)
  kHTInputIndex8 = 2,  // 8-bit palette indexes (THTIndex8)
};

// Halftoning algorithms.
enum : int32_t {
  kHTBayer = 0,
  kHTCluster = 1,
  kHTErrorDiffusion = 2,
  kHTIMED = 3,
  kHTFDAC = 4,
  kHTSprings = 5,
  kHTSpringsFED = 6,
  kHTPlaneDependentFED = 7,
};

// Media types.
enum : int32_t {
  kHTMediaPlain = 0,
  kHTMediaOldSpecial = 1,
  kHTMediaSkink = 2,
  kHTMediaTransparency = 3,
  kHTMediaGlossy = 4,
  kHTMediaPibble = 5,
  kHTMediaWendle = 6,
  kHTMediaFerrow = 7,
  kHTMediaKodak = 8,
};

// Product types (14 and 15 are not defined).
enum : int32_t {
  kHTMonoBV = 0,
  kHTMonoBrisk = 1,
  kHTColorBrisk = 2,
  kHTOnePenBV = 3,
  kHTTwoPenBV = 4,
  kHTLunt = 5,
  kHTOnePCCastellan = 6,
  kHTTwoPCCastellan = 7,
  kHTBrannock = 8,
  kHTQuenby = 9,
  kHTVantry = 10,
  kHTDunmere = 11,
  kHTZephra = 12,
  kHTHalvorn = 13,
  kHTOstrel = 16,
  kHTOstrelPlus = 17,
  kHTSablewick = 18,
};

// Print qualities and intensity-slider positions.
enum : int32_t { kHTBest = 0, kHTNormal = 1, kHTDraft = 2 };
enum : int32_t { kHTDarkest = 0, kHTDark = 1, kHTMiddle = 2, kHTLight = 3, kHTLightest = 4 };

#pragma pack(push, 1)

// The configuration of one page: 36 bytes with a 32-bit dye pointer; in
// this 64-bit build the pointer slot holds the native pointer. The input
// format is 16 bits wide, which is what makes the 36 bytes (its codes are 0
// to 2; the capture file writes it as one byte).
struct THTConfiguration {
  THTDye* dyes;
  uint16_t dyeCount;     // 1, 4 or 6
  uint16_t inputFormat;  // kHTInput*
  uint16_t inputResX, inputResY;
  uint16_t maxInputWidth;  // pixels; sizes every row buffer
  int32_t algorithm;
  int32_t mediaType;
  int32_t productType;
  int32_t printQuality;
  int32_t intensitySlider;
  uint16_t grayscale;  // non-zero: print the page in grey
};

#pragma pack(pop)

constexpr size_t kTHTConfigurationSize32 = 36;
static_assert(sizeof(THTConfiguration) == kTHTConfigurationSize32 - 4 + sizeof(void*),
              "THTConfiguration keeps its stored layout apart from the pointer slot");

struct THTWorld;

// The nine callbacks, in their fixed order. Every one gets, last, the context
// value handed to the entry point that is running.
struct HTCBTABLE {
  int32_t (*SendRasterMayYield)(void* context);
  int32_t (*GetInputRasterChunkyRow)(THTChunky* row, void* context);
  int32_t (*GetInputRaster32)(THTRGB32* row, void* context);
  int32_t (*GetInputRasterIndex8)(THTIndex8* row, void* context);
  int32_t (*GetCVRaster)(THTRaster** raster, void* context);
  int32_t (*SendCVRaster)(THTRaster* raster, void* context);
  int32_t (*SaveData)(THTWorld* world, uint32_t size, void* context);
  int32_t (*RestoreData)(THTWorld* world, uint32_t size, void* context);
  // A colour, not a status: components in bits 8-15, 16-23 and 24-31.
  uint32_t (*GetIndexColor)(uint32_t index, void* context);
};
