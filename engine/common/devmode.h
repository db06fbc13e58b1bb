#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// The driver's device mode: the system's 220-byte public device mode
// followed by 1,154 private bytes. It is stored by the spooler, travels with
// every job and is copied into spool files, so its layout is a stored format
// (little-endian). Packed to 2 so that every field sits at its fixed offset
// while the UTF-16 texts stay addressable.
static_assert(std::endian::native == std::endian::little, "the device mode is a little-endian record");

// dmFields bits.
enum : uint32_t {
  DM_ORIENTATION = 0x1,
  DM_PAPERSIZE = 0x2,
  DM_PAPERLENGTH = 0x4,
  DM_PAPERWIDTH = 0x8,
  DM_SCALE = 0x10,
  DM_COPIES = 0x100,
  DM_DEFAULTSOURCE = 0x200,
  DM_PRINTQUALITY = 0x400,
  DM_COLOR = 0x800,
  DM_DUPLEX = 0x1000,
  DM_COLLATE = 0x8000,
  DM_FORMNAME = 0x10000,
  DM_ICMMETHOD = 0x2000000,
  DM_ICMINTENT = 0x4000000,
  DM_MEDIATYPE = 0x8000000,
  DM_DITHERTYPE = 0x10000000,
};

inline constexpr uint16_t kDevModeSpecVersion = 0x401;
inline constexpr uint16_t kDevModeDriverVersion = 0x4003;
inline constexpr uint16_t kDevModePublicSize = 220;
inline constexpr uint16_t kDevModePrivateSize = 1154;
inline constexpr uint32_t kDevModeSize = kDevModePublicSize + kDevModePrivateSize;
inline constexpr uint32_t kDevModeSignature = 0x02123859;

#pragma pack(push, 2)

// The public part (layout version 0x401).
struct DEVMODEW {
  char16_t dmDeviceName[32];
  uint16_t dmSpecVersion;
  uint16_t dmDriverVersion;
  uint16_t dmSize;
  uint16_t dmDriverExtra;
  uint32_t dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;  // 0.1 mm
  int16_t dmPaperWidth;   // 0.1 mm
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char16_t dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFlags;
  uint32_t dmDisplayFrequency;
  uint32_t dmICMMethod;
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
  uint32_t dmPanningWidth;
  uint32_t dmPanningHeight;
};

// The whole record. Lengths "in dots" are at the private GDI resolution,
// paper sizes in 1/300 inch.
struct DRIVERDEVMODE {
  DEVMODEW dmPublic;
  uint32_t PrivSignatureHead;  // kDevModeSignature
  uint16_t Units;              // 0 millimetres, 1 inches
  uint16_t QualityIndex;       // 0, 1 or 2
  uint16_t MediaCode;
  uint16_t Choice9080;
  uint16_t Flag9084;
  uint16_t Level10024;  // 0 to 4
  uint32_t Choice10020;
  uint32_t Flag9440;
  uint32_t Flag9441;
  uint16_t BannerPage;
  uint16_t XResolution;  // copy of dmPrintQuality
  uint16_t YResolution;  // copy of dmYResolution
  uint16_t PrintableWidthMm;
  uint16_t PrintableHeightMm;
  uint16_t PrintableWidth;
  uint16_t PrintableHeight;
  uint16_t PaperWidth;
  uint16_t PaperHeight;
  uint16_t LeftMargin;
  uint16_t TopMargin;
  uint16_t FormatWidth;
  uint16_t FormatHeight;
  uint32_t UserModeText;
  char16_t DocumentName[256];
  uint16_t PrintModeCode;
  uint16_t ScaleFactor;    // 2 to 6
  uint16_t PagesPerSheet;  // 1 to 4
  uint16_t OutputRotated;
  uint16_t OutputPaperSize;
  uint32_t Flag9442;
  uint8_t Unused804[4];
  uint16_t ScaledXResolution;
  uint16_t ScaledYResolution;
  uint16_t OutPrintableWidthMm;
  uint16_t OutPrintableHeightMm;
  uint16_t OutPrintableWidth;
  uint16_t OutPrintableHeight;
  uint16_t OutLeftMargin;
  uint16_t OutTopMargin;
  uint16_t OutFormatWidth;
  uint16_t OutFormatHeight;
  uint16_t PaperSource;
  uint32_t OptionBits;  // tile mask
  uint16_t Choice9550;
  char16_t ProgramName[255];
  uint32_t ProgramFlags;
  uint32_t ProgramNumber;
  uint32_t Flag9556;
  uint32_t RulesApplied;
  uint16_t GdiXResolution;
  uint16_t GdiYResolution;
  uint32_t HighResFlag;
  uint32_t PrivSignatureTail;  // kDevModeSignature
};

#pragma pack(pop)

static_assert(sizeof(DEVMODEW) == kDevModePublicSize);
static_assert(sizeof(DRIVERDEVMODE) == 1374);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmFields) == 72 &&
              offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmLogPixels) == 166 &&
              offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmPanningHeight) == 216);
static_assert(offsetof(DRIVERDEVMODE, PrivSignatureHead) == 220 && offsetof(DRIVERDEVMODE, Choice10020) == 236 &&
              offsetof(DRIVERDEVMODE, BannerPage) == 248 && offsetof(DRIVERDEVMODE, UserModeText) == 274 &&
              offsetof(DRIVERDEVMODE, DocumentName) == 278 && offsetof(DRIVERDEVMODE, PrintModeCode) == 790 &&
              offsetof(DRIVERDEVMODE, Flag9442) == 800 && offsetof(DRIVERDEVMODE, ScaledXResolution) == 808 &&
              offsetof(DRIVERDEVMODE, PaperSource) == 828 && offsetof(DRIVERDEVMODE, OptionBits) == 830 &&
              offsetof(DRIVERDEVMODE, ProgramName) == 836 && offsetof(DRIVERDEVMODE, ProgramFlags) == 1346 &&
              offsetof(DRIVERDEVMODE, GdiXResolution) == 1362 && offsetof(DRIVERDEVMODE, PrivSignatureTail) == 1370);

// Fills the system's defaults, A4 or Letter by IsMetricCountry; bytes the
// defaults do not name keep their values. The device name is the printer
// name cut to 31 characters (left alone without a name). Nothing for null.
void FillDefaultDevMode(DRIVERDEVMODE* dm, const char16_t* printer_name, uint32_t reserved = 0);

// Driver version and public size.
bool IsDevModePublicValid(const DRIVERDEVMODE* dm);
// Private size and both signatures.
bool IsDevModePrivateValid(const DRIVERDEVMODE* dm);
bool IsDevModeValid(const DRIVERDEVMODE* dm);

// True for A4 countries: every user country code but 1, 2, 50 to 59 and 500
// to 599; false when the code cannot be read.
bool IsMetricCountry();
