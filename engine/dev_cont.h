#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

class BITMAP_OBJ;
class Document;
class Page;
class PrinterCaps;
class VPCapabilities;
class SpoolFile;
class VirtualPrinter;

static_assert(std::endian::native == std::endian::little, "the page description is a little-endian record");

// Which half of a job runs: the front end records the pages, the back end
// plays a spooled job to the printer.
enum DRIVER_MODE : uint32_t { kFrontEnd = 0, kBackEnd = 1 };

// The size of a job context's stored form: the size to allocate as the
// record's owners count it, its size mark, and the bytes it takes in the
// spool-file trailer (DCEncode).
inline constexpr uint16_t kDCStoredSize = 2186;
inline constexpr uint32_t kDCVersion = 258;

#pragma pack(push, 1)

// One page's description: print mode, paper formats at the three
// resolutions and the effective resolution after the layout. It is copied
// into every page and spooled with it, so it keeps its byte layout.
struct PUBLICPAGEDATA {
  uint16_t quality;          // 0 best, 1 normal, 2 draft
  uint16_t pageWord2;
  uint16_t pageFlags;        // bit 0: print in grey
  uint16_t media;            // the print-mode key
  uint16_t intensity;        // 0-4
  uint32_t halftoning;       // halftoning algorithm
  uint16_t colourSelector;
  uint16_t modeSelector;     // colour selector of the current graphics mode
  uint16_t paperSize;        // the sheet's paper size code
  uint16_t paperIndex;       // the sheet's paper index
  uint16_t orientation;      // 1 portrait, 2 landscape
  uint16_t pageWord24;
  uint32_t notMirrored;      // 1 unless the output is mirrored
  PAPERFORMAT page;          // the document's page in dots of the effective resolution, placed by the layout
  PAPERFORMAT sheet;         // the sheet at the graphics resolution
  PAPERFORMAT colourSheet;   // the sheet at the colour resolution
  PAPERFORMAT blackSheet;    // the sheet at the black resolution
  PrintMode printMode;
  uint16_t effectiveRes;
  uint16_t blackXRes, blackYRes;
  uint16_t colourXRes, colourYRes;
  uint16_t xRes, yRes;       // the graphics resolution
  uint32_t palette[256];     // the colour of each index
  uint16_t contentClass;
  uint32_t pageScan;         // page-scan handle (the driver's)
  uint32_t listsUnloaded;    // the driver's: its page's render lists wait to be read back
  uint32_t word1308;         // the driver's
  uint32_t treatBlack;       // the driver's
  uint16_t customWidth, customHeight;
  uint32_t callCounts[16];   // the driver's drawing-call counters
};

#pragma pack(pop)

static_assert(sizeof(PUBLICPAGEDATA) == 1384);
static_assert(offsetof(PUBLICPAGEDATA, halftoning) == 10);
static_assert(offsetof(PUBLICPAGEDATA, notMirrored) == 26);
static_assert(offsetof(PUBLICPAGEDATA, page) == 30);
static_assert(offsetof(PUBLICPAGEDATA, sheet) == 54);
static_assert(offsetof(PUBLICPAGEDATA, colourSheet) == 78);
static_assert(offsetof(PUBLICPAGEDATA, blackSheet) == 102);
static_assert(offsetof(PUBLICPAGEDATA, printMode) == 126);
static_assert(offsetof(PUBLICPAGEDATA, effectiveRes) == 260);
static_assert(offsetof(PUBLICPAGEDATA, palette) == 274);
static_assert(offsetof(PUBLICPAGEDATA, pageScan) == 1300);
static_assert(offsetof(PUBLICPAGEDATA, customWidth) == 1316);
static_assert(offsetof(PUBLICPAGEDATA, callCounts) == 1320);

// The job-setup record that the drawing-interface driver builds from the
// device mode; DCCreate only reads it.
struct DCSETUP {
  uint16_t quality;
  uint16_t pageWord2;
  uint16_t pageFlags;
  uint16_t paperSize1;        // the document's paper
  uint16_t orientation;       // 2 landscape
  uint16_t customWidth;
  uint16_t customHeight;
  uint16_t media;             // bit 0x0200 asks for mirrored output
  uint16_t pageWord24;
  uint16_t colourSelector;
  uint16_t engineCopies;      // non-zero: the engine makes the copies
  uint16_t duplexMode;
  uint16_t layoutMode;
  uint16_t enlargeFactor;
  uint16_t reserved;
  uint16_t nUpChoice;
  uint16_t paperSize2;        // the sheet of layouts 1, 2, 8 and 16
  uint16_t paperSize3;        // the paper of the fit in layouts 32, 256 and 512
  uint16_t bookletOrder;
  uint32_t pageFrame;
  uint32_t carried1970;
  uint32_t thirdPaperSwitch;  // layout 512
  uint32_t options;
  uint32_t mirror;
  uint32_t carried2028;
  uint32_t copyMode;          // 1: the engine collates
  uint16_t copyCount;
  uint16_t xRes, yRes;        // the graphics resolution
  uint32_t halftoning;
  uint16_t intensity;
  uint32_t bookletFit;
  uint32_t largestPageWidth, largestPageHeight, tileMaskLeft, tileMaskSetUp, carried2126;
  uint32_t setupFlags;
  uint16_t carried1976;
  uint32_t report600Dpi;
  uint32_t secondPass;
  uint16_t duplexValue;
};

// The per-job record. Every engine entry that takes one refuses a record
// whose size mark is not kDCStoredSize. In memory its references are native
// pointers; DCEncode and DCDecode give its stored form (2,186 little-endian
// bytes, pointer slots stored as 0). The first member is the caller's word,
// which tells a context (non-zero) from a device bitmap (zero) where either
// may be passed.
struct PRNCORE_API DeviceContext {
  uint16_t callerWord = 0;        // 0
  uint32_t version = 0;           // 2
  uint32_t moduleHandle = 0;      // 6
  void* jobData = nullptr;        // 14, the driver's
  uint16_t sizeMark = 0;          // 22
  char16_t modelName[64] = {};    // 24
  char16_t printerName[64] = {};  // 152
  char16_t portName[128] = {};    // 672
  char16_t outputPort[128] = {};  // 928
  char16_t documentName[64] = {}; // 1184
  int32_t jobFailed = 0;          // 1312
  int32_t lastError = 0;          // 1316
  uint32_t directSaving = 0;      // 1320
  uint32_t savePages = 0;         // 1324: pages go to a spool file
  uint32_t callerLong = 0;        // 1328
  uint32_t driverMode = kFrontEnd;  // 1332
  uint32_t ownerWindow = 0;       // 1336, the driver's
  uint32_t driverWord1340 = 0;    // 1340
  uint32_t jobHandle = 0;         // 1344
  char16_t spoolFileName[144] = {};  // 1348, the driver's
  char16_t spillFileName[144] = {};  // 1636, the driver's
  uint32_t spillLength = 0;       // 1924
  int32_t spillHandle = 0;        // 1928
  uint16_t multiCopy = 0;         // 1932
  uint16_t copyCount = 0;         // 1934
  uint16_t duplexMode = 0;        // 1936: 1 one-sided
  uint16_t tileIndex = 0;         // 1938
  int16_t tileOriginX = 0;        // 1940
  int16_t tileOriginY = 0;        // 1942
  uint16_t doubling = 0;          // 1944: 1 height doubled, 2 width
  uint32_t tileMaskSetUp = 0;     // 1946: tiles selected (bit i = tile i)
  uint32_t tileMaskLeft = 0;      // 1950: tiles not yet printed
  uint16_t paperSize1 = 0;        // 1954
  int16_t pageOriginX = 0;        // 1956
  int16_t pageOriginY = 0;        // 1958
  int16_t extraOffsetX = 0;       // 1960
  int16_t extraOffsetY = 0;       // 1962
  uint16_t layoutMode = 0;        // 1964
  uint16_t enlargeFactor = 0;     // 1966
  uint16_t paperSize3 = 0;        // 1968
  uint32_t carried1970 = 0;       // 1970
  uint16_t paperSize2 = 0;        // 1974
  uint16_t carried1976 = 0;       // 1976
  uint16_t nUpChoice = 0;         // 1978
  uint16_t bookletOrder = 0;      // 1980
  uint32_t mirror = 0;            // 1982
  uint32_t pageFrame = 0;         // 1986: non-zero draws an outline round each page
  uint32_t options = 0;           // 1990
  uint32_t word1994 = 0;          // 1994
  uint32_t word1998 = 0;          // 1998
  uint32_t suppress = 0;          // 2002
  uint16_t pageCount = 0;         // 2006
  void* savedPagesTail = nullptr;  // 2008, the driver's
  void* savedPagesHead = nullptr;  // 2012, the driver's
  VirtualPrinter* printer = nullptr;  // 2016
  Document* document = nullptr;   // 2020
  uint32_t registryValue = 0;     // 2024
  uint32_t carried2028 = 0;       // 2028
  VPCapabilities* capabilities = nullptr;  // 2032, DLGSVC's object (null for one of the engine's own)
  CSMemCollection* pool1 = nullptr;     // 2036
  CSMemCollection* pool2 = nullptr;     // 2040, with a budget
  CSMemCollection* pool4 = nullptr;     // 2044
  CSMemCollection* bandPool = nullptr;  // 2048, pool 3
  CSMemCollection* keptBandPool = nullptr;  // 2052
  SpoolFile* spoolFile = nullptr;       // 2056
  uint32_t settingsWord = 0;            // 2060
  BITMAP_OBJ* blackBand = nullptr;      // 2064
  BITMAP_OBJ* colourBand = nullptr;     // 2068
  Page* currentPage = nullptr;          // 2076
  PUBLICPAGEDATA* pageData = nullptr;   // 2080
  uint32_t dotwellIndex = 0;      // 2084
  uint32_t word2088 = 0;          // 2088
  uint32_t resetMark = 0;         // 2092
  uint32_t word2100 = 0;          // 2100
  uint32_t grandel = 0;           // 2104
  uint32_t word2108 = 0;          // 2108
  uint8_t byte2112 = 0;           // 2112
  uint32_t osVersion = 0;         // 2113
  void* playbackState = nullptr;  // 2121, the driver's
  uint8_t penByte = 0;            // 2125
  uint32_t carried2126 = 0;       // 2126
  uint32_t setupFlags = 0;        // 2130
  uint32_t secondPass = 0;        // 2134
  uint32_t upscaling = 0;         // 2138, the driver's
  void* upscaleHandle = nullptr;  // 2142, the driver's
  uint32_t upscalingCopy = 0;     // 2146
  uint32_t bookletFit = 0;        // 2150
  uint32_t largestPageWidth = 0;  // 2154: the job's largest page, 1/2400 inch
  uint32_t largestPageHeight = 0;  // 2158
  int32_t copyMode = 0;           // 2162
  uint16_t bannerPaperIndex = 0;  // 2166
  uint32_t report600Dpi = 0;      // 2168: 600-dpi report flag (the summary's media lock)
  uint32_t closeFigures = 0;      // 2172
  uint16_t duplexValue = 0;       // 2176: the device mode's duplex value
  uint32_t thirdPaperTaken = 0;   // 2178
  uint32_t lineThickening = 0;    // 2182
};

// The stored form of a context: pointers become 0; read back, a context has
// no references until DCGetVP and its owner attach them again.
PRNCORE_API void DCEncode(const DeviceContext& context, uint8_t (&stored)[kDCStoredSize]);
PRNCORE_API void DCDecode(const uint8_t (&stored)[kDCStoredSize], DeviceContext* context);

// Flags of DCCreate.
enum : uint32_t {
  kDCNew = 0x1,
  kDCClear = 0x2,       // a new context: the reset mark is cleared
  kDCSizeOnly = 0x4,    // answer the size to allocate, do nothing else
  kDCCapsOnly = 0x8,    // the capability object without a virtual printer
  kDCKeep = 0x10,       // keep the pools, printer and capability object in the record
};
// Setup flags of DCCreate.
enum : uint32_t { kDCSkipSettings = 0x1, kDCReadSettings = 0x2 };
// Flags of DCDestroy.
enum : uint32_t { kDCRelease = 0x1 };

// Fills a context from the setup record and the printer's capabilities, and
// the first page description when page_data is not null: names (the model
// from the printer's data), the pools and the printer or capability object
// (unless kDCKeep), the setup's values, the print mode, paper formats and
// layout, then "GrandelTechnology" when the setup flags ask for settings.
// 2186 for kDCSizeOnly (nothing else is done); 0; -400 without kDCNew,
// kDCClear or kDCKeep; -401 (after all the rest) when the setup flags name
// neither kDCSkipSettings nor kDCReadSettings; -3 when a pool cannot be
// made; -4 for a null context or setup, or a graphics resolution of 0;
// else the status of the capability object or the registry. Pools made
// before a failure stay for DCDestroy.
extern "C" PRNCORE_API int32_t DCCreate(uint32_t flags, uint32_t setup_flags, DeviceContext* context,
                                        const char16_t* printer, const char16_t* port, const char16_t* output_port,
                                        const DCSETUP* setup, PUBLICPAGEDATA* page_data, uint16_t caller_word,
                                        uint32_t caller_long);
// Attaches the virtual printer and its capability object again, to a
// context read back from a spool file or made for capabilities only.
extern "C" PRNCORE_API int32_t DCGetVP(DeviceContext* context);
// Replaces the live record by a saved one, keeping the live record's pools.
extern "C" PRNCORE_API int32_t DCReset(DeviceContext* live, DeviceContext* saved);
// Releases what DCCreate and DCGetVP attached. Flag bit 0 is required.
extern "C" PRNCORE_API int32_t DCDestroy(DeviceContext* context, uint32_t flags);

// The engine's view of the context's capability object: its printer's, else
// the one in its capability slot; null without either.
PrinterCaps* DCCapabilityView(const DeviceContext& context);
