#pragma once
// The halftoning world: all the state one binding carries between calls,
// in one movable memory block that stays locked for the world's life.
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/common/cv_routines.h"
#include "engine/common/ht_rows.h"
#include "halftone/ht_types.h"

// Ink sets of a validated configuration.
enum : int32_t {
  kHTInkBlack = 0,   // black only
  kHTInkColour = 1,  // three colour inks (never produced)
  kHTInkFour = 2,    // black and three colour inks
  kHTInkSix = 3,     // black, three colour and two light inks
};

// Job, page and palette states.
enum : int32_t { kHTClosed = 0, kHTOpen = 2 };

// The colour-mapping routine a configuration chooses.
enum THTPixelGenerator : int32_t {
  kHTGenNone = 0,
  kHTGenChunky,        // chunky rows through the colour cache
  kHTGenChunkyDirect,  // chunky rows by interpolation alone (processor class 5)
  kHTGen32,            // 32-bit pixels
  kHTGenIndexed,       // palette indexes
  kHTGenSixInk,        // six inks, any input
};

struct THTDitherContext;
using THTDitherKernel = void (*)(THTDitherContext* context, void* p);
// Kernels that dither the cyan and magenta pair together.
using THTPairKernel = void (*)(THTDitherContext* context, THTDitherContext* partner, void* p);
constexpr uint8_t kHTNoPartner = 0xFF;

// One dye's dithering state for the current output row.
struct THTDitherContext {
  uint32_t kind;
  uint32_t paired;       // one of the plane pair
  uint8_t partner;       // index of the pair's other dye; kHTNoPartner: none
  uint16_t width;        // pixels to dither
  const uint8_t* input;  // first dirty contone byte
  const uint8_t* partnerInput;
  uint8_t* out0;  // output planes at the first dirty byte
  uint8_t* out1;
  uint8_t* out2;
  const uint8_t* matrixRow;
  const uint8_t* matrixRow2;  // the second pass's row
  uint16_t phase;
  uint16_t start;  // dirty start in pixels
  uint16_t columnMask;
  const uint8_t* levelTable[3];
  uint16_t levels;
  const int16_t* noise;  // 256 thresholds
  uint8_t minLevel;
  int16_t* errorRow;
  uint8_t* fedRow;  // distance row
  uint8_t* partnerFedRow;
  uint16_t noiseOffset;
  uint16_t forward;  // 1: left to right
  uint32_t square;   // equal resolutions across and down
  uint32_t secondPass;
  uint32_t skip;
  THTDitherKernel kernel;
  // A multi-level dye taller than the raster writes its second row into
  // bit planes of their own, taken after the first row's.
  uint8_t* secondRowOut[3];
};

// Handles that live as long as one applied configuration, released
// together. Planes, error and diffusion rows are in the order black, cyan,
// magenta, yellow, light cyan, light magenta.
struct THTConfigHandles {
  CVResource thresholdMatrix;
  CVResource kLevels[3];
  CVResource cLevels[3];
  CVResource interpOffsets;
  CSMemObject colorCache;
  CSMemObject colorMap;
  CVResource unused[3];  // no configuration loads these
  CVResource mediaTables[2];
  CSMemObject planeRows[6];
  uint32_t kRowBytes;
  uint32_t cRowBytes;
  CVResource noiseTable;
  CSMemObject diffusionRows[6];
  CSMemObject errorRows[6];
};

// Cleared together whenever a changed configuration is applied.
struct THTConfigState {
  uint32_t ditherRowCount;
  uint32_t pageRow;  // output rows produced or skipped on this page
  THTConfigHandles handles;
};

// Per-band pointers into the locked tables, zeroed at every band's start.
struct THTBandTables {
  uint16_t spanWidth;
  const void* inputRow;
  uint32_t spanByteOffset;
  uint32_t spanPixel;
  uint32_t prevSpanByteOffset;
  uint16_t prevSpanWidth;
  uint32_t prevSpanPixel;
  uint16_t kPhase, cPhase, myPhase;
  const uint8_t* kLevels[3];
  const uint8_t* cLevels[3];
  const uint16_t* interpOffsets;
  uint32_t* colorCache;
  uint8_t* colorMap;
  const uint32_t* mediaTables[2];
  const uint8_t* kLevelCopies[2];
  const uint8_t* cLevelCopies[2];
  const void* reserved[3];
  uint8_t matrixMask;
  const uint8_t* kMatrixRow;
  const uint8_t* kMatrixRow2;
  const uint8_t* cMatrixRow;
  const uint8_t* myMatrixRow;
  const uint8_t* reservedRow;
  const uint8_t* kMatrixRow2Phased;
  const uint8_t* cMatrixRowPhased;
  const uint8_t* myMatrixRowPhased;
  uint32_t* palettePointer;
  const int16_t* noiseTable;
  uint8_t* diffusionPos[6];
  int16_t* errorPos[6];
  int16_t* errorBase[6];
  uint8_t* diffusionBase[6];
  const uint8_t* prevInput[3];
  uint32_t prevInputBytes;  // bytes each row of the previous converted input holds
  uint32_t firstRowOfBand;
};

struct THTStopwatch {
  uint32_t startCount;
  uint32_t endCount;
  uint32_t total;  // 1/10000 s
  uint32_t state;  // 0 reset, 1 running, 2 stopped
};

// The diagnostics block: a second movable block, from world set-up to the
// end of the job.
struct THTDiagnostics {
  uint32_t timingOn;
  uint32_t captureOn;
  uint32_t dumpOn;
  THTStopwatch* pixelWatch;
  THTStopwatch* ditherWatch;
  CVResource switchResource;
  CSMemObject self;  // this block's own memory object
  CSMemObject watchMemory[2];
  uint16_t captureRows;
  uint16_t captureLimit;
  uint16_t bytesPerPixel;
  uint32_t palette[256];
  uint32_t headerWritten;
  char baseName[255 + 5];
  CVResource pathResource;
  const void* pathPointer;
  intptr_t timingFile;
  intptr_t captureFile;
  intptr_t dumpFile;
  uint16_t baseLength;
};

struct THTWorld {
  HTCBTABLE callbacks;
  uint32_t context16;  // 0: callbacks are called directly
  // Work slots of 16-bit callers; never used while context16 is 0.
  uint32_t rows16[6];
  uint32_t rasters16[3];
  uint32_t planes16[16];
  uint32_t dyes16[16];
  uint16_t planeCount16;
  // The last applied configuration; its grayscale field is the applied
  // grayscale flag.
  THTConfiguration configuration;
  uint16_t kLevels, cLevels, kResX, cResX, kResY, cResY;
  int32_t inkSet;
  int32_t kAniso, cAniso;
  uint16_t cScaleX, cScaleY, kScaleX, kScaleY;
  int32_t colorHiRes4;  // colour dyes at 600 x 600 with 4 levels
  int32_t sysArch;
  uint8_t sliderMatrix[8][4];
  uint8_t blackEnabled;
  uint16_t colorMapId, curveId;
  THTPixelGenerator pixelGenerator;
  THTConfigState work;
  THTBandTables bandTables;
  uint32_t palette[256];
  int32_t jobState;
  int32_t pageState;
  int32_t paletteState;
  int32_t firstBandOfPage;
  int32_t configurationApplied;
  THTPlane planes[6];
  THTRaster* raster;
  THTDitherContext ditherContexts[6];
  THTDiagnostics* diagnostics;
  // A copy of the applied dyes: the caller's array may change or go away
  // while its configuration stays applied.
  THTDye appliedDyes[6];
};
