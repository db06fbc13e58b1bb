#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The ".ipp" raster dump format: a 46-byte header, one 20-byte descriptor
// per plane, an optional opaque data block, an optional table of 32-bit
// values and the row data. Header, descriptors and table are written in the
// writer's byte order, announced by the mark; row data is bytes and is never
// swapped (pixels of several bits are packed most significant bit first).

constexpr uint16_t kIppMark = 0xABCD;         // as read from a little-endian file
constexpr uint16_t kIppMarkSwapped = 0xCDAB;  // as read from a big-endian file
constexpr uint32_t kIppHeaderSize = 46;
constexpr uint32_t kIppPlaneInfoSize = 20;
constexpr uint32_t kIppDefaultExtra = 100;

// Image types.
enum : uint32_t {
  kIppTypeBlack = 1,
  kIppTypeRgb = 2,
  kIppTypeCmy = 3,
  kIppTypeKcmy = 4,
  kIppTypeIndexed = 5,
};

// Row layouts.
enum : uint32_t {
  kIppBitRows = 1,
  kIppPackedRows = 2,
  kIppInterleavedRows = 3,
};

// Colour kinds of a plane.
enum : uint32_t {
  kIppRed = 1,
  kIppGreen = 2,
  kIppBlue = 3,
  kIppBlack = 4,
  kIppCyan = 5,
  kIppMagenta = 6,
  kIppYellow = 7,
  kIppIndex = 8,
};

// The header with its fields as numbers; `mark` is the first two bytes read
// as a little-endian value, so kIppMarkSwapped means big-endian fields.
struct IPPFILEHEADER {
  uint16_t mark = kIppMark;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t imageType = 0;
  uint32_t planeCount = 0;
  uint32_t headerSize = kIppHeaderSize;
  uint32_t rowLayout = 0;
  uint32_t dataOffset = 0;
  uint32_t blockSize = 0;
  uint32_t blockOffset = 0;
  uint32_t tableCount = 0;
  uint32_t tableOffset = 0;

  bool BigEndian() const { return mark == kIppMarkSwapped; }
};

struct IPPPLANEINFO {
  uint32_t levels = 2;
  uint32_t xRes = 300;
  uint32_t yRes = 300;
  uint32_t colorKind = kIppBlack;
  uint32_t extra = kIppDefaultExtra;  // meaning unknown; carried unchanged
};

void EncodeIppHeader(const IPPFILEHEADER& h, uint8_t out[kIppHeaderSize]);
// False when the mark is neither byte order.
bool DecodeIppHeader(const uint8_t in[kIppHeaderSize], IPPFILEHEADER* h);
void EncodeIppPlaneInfo(const IPPPLANEINFO& p, bool big_endian, uint8_t out[kIppPlaneInfoSize]);
IPPPLANEINFO DecodeIppPlaneInfo(const uint8_t in[kIppPlaneInfoSize], bool big_endian);
void PutIpp32(uint8_t* out, uint32_t v, bool big_endian);
uint32_t GetIpp32(const uint8_t* in, bool big_endian);

// What follows from the header and the descriptors: how the row data is cut.
struct IppPlaneLayout {
  uint32_t pixels = 0;       // pixels per row at this plane's resolution
  uint32_t rowsPerGroup = 0;
  uint32_t packedBits = 0;   // bits per pixel in a packed or interleaved row
  uint32_t bitRows = 0;      // 1-bit rows per row (bit-row layout), else 1
  uint32_t rowSize = 0;      // bytes of one stored row, a multiple of 4
  uint32_t groupOffset = 0;  // where the plane's first row starts in a group
  uint32_t bitOffset = 0;    // interleaved rows: shift of the plane's value
  uint32_t mask = 0;         // interleaved rows: the value's bits in a pixel
};

struct IppLayout {
  uint32_t maxXRes = 0;
  uint32_t maxYRes = 0;
  uint32_t groupRows = 0;   // rows at the highest vertical resolution per group
  uint32_t groupCount = 0;
  uint32_t groupSize = 0;   // bytes
  uint32_t totalBits = 0;   // interleaved rows: bits per pixel
  uint64_t dataSize = 0;    // groupCount * groupSize
  std::vector<IppPlaneLayout> planes;
};

// False for an image this format cannot hold: a layout other than 1-3, no
// planes, a zero resolution, interleaved planes of unequal resolutions or
// more than 32 bits per pixel, no pixels or no row group, or sizes beyond 32
// bits.
bool ComputeIppLayout(const IPPFILEHEADER& h, std::span<const IPPPLANEINFO> planes, IppLayout* out);

// Bits for a plane of the given levels: the smallest b >= 1 with 2^b >= levels.
uint32_t IppBitsForLevels(uint32_t levels);
