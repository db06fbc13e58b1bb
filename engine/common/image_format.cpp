/*
 * Converts the image header and plane descriptors between structs and bytes, and works out from
 * them how row data is cut into groups. The encoders and decoders move each 32-bit number through
 * PutIpp32 and GetIpp32, in the byte order that the header's mark selects. ComputeIppLayout sizes
 * each plane with IppBitsForLevels and fills its output only once its checks have passed. Nothing
 * here keeps state between calls.
 */
#include "engine/common/image_format.h"

#include <algorithm>
#include <limits>

// Shifts rather than a memory copy make the result independent of the host's byte order:
// 0x12345678 becomes 78 56 34 12 little-endian and 12 34 56 78 big-endian.
void PutIpp32(uint8_t* out, uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    int shift = big_endian ? 8 * (3 - i) : 8 * i;
    out[i] = static_cast<uint8_t>(v >> shift);
  }
}

uint32_t GetIpp32(const uint8_t* in, bool big_endian) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = big_endian ? 8 * (3 - i) : 8 * i;
    // Widened before the shift, as a byte promoted to int could reach the sign bit when shifted by
    // 24.
    v |= static_cast<uint32_t>(in[i]) << shift;
  }
  return v;
}

void EncodeIppHeader(const IPPFILEHEADER& h, uint8_t out[kIppHeaderSize]) {
  bool be = h.BigEndian();
  // The mark is 0xABCD in the writer's order: CD AB little-endian, AB CD big.
  out[0] = be ? 0xAB : 0xCD;
  out[1] = be ? 0xCD : 0xAB;
  const uint32_t fields[] = {h.width,      h.height,    h.imageType,  h.planeCount,
                             h.headerSize, h.rowLayout, h.dataOffset, h.blockSize,
                             h.blockOffset, h.tableCount, h.tableOffset};
  // A 2-byte mark and eleven 4-byte numbers make 46, so a field added or dropped here alone stops
  // the build.
  static_assert(2 + sizeof fields == kIppHeaderSize);
  for (size_t i = 0; i < std::size(fields); ++i) PutIpp32(out + 2 + 4 * i, fields[i], be);
}

bool DecodeIppHeader(const uint8_t in[kIppHeaderSize], IPPFILEHEADER* h) {
  uint16_t mark = static_cast<uint16_t>(in[0] | (in[1] << 8));
  if (mark != kIppMark && mark != kIppMarkSwapped) return false;
  bool be = mark == kIppMarkSwapped;
  h->mark = mark;
  // The order must match the list in EncodeIppHeader. Values are stored as read; only the mark is
  // checked here.
  uint32_t* fields[] = {&h->width,      &h->height,    &h->imageType,  &h->planeCount,
                        &h->headerSize, &h->rowLayout, &h->dataOffset, &h->blockSize,
                        &h->blockOffset, &h->tableCount, &h->tableOffset};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = GetIpp32(in + 2 + 4 * i, be);
  return true;
}

void EncodeIppPlaneInfo(const IPPPLANEINFO& p, bool big_endian, uint8_t out[kIppPlaneInfoSize]) {
  PutIpp32(out + 0, p.levels, big_endian);
  PutIpp32(out + 4, p.xRes, big_endian);
  PutIpp32(out + 8, p.yRes, big_endian);
  PutIpp32(out + 12, p.colorKind, big_endian);
  PutIpp32(out + 16, p.extra, big_endian);
}

IPPPLANEINFO DecodeIppPlaneInfo(const uint8_t in[kIppPlaneInfoSize], bool big_endian) {
  IPPPLANEINFO p;
  p.levels = GetIpp32(in + 0, big_endian);
  p.xRes = GetIpp32(in + 4, big_endian);
  p.yRes = GetIpp32(in + 8, big_endian);
  p.colorKind = GetIpp32(in + 12, big_endian);
  p.extra = GetIpp32(in + 16, big_endian);
  return p;
}

// Levels 0, 1 and 2 give 1 bit, 256 give 8, 257 give 9, and anything above 2^31 gives 32.
uint32_t IppBitsForLevels(uint32_t levels) {
  uint32_t b = 1;
  while (b < 32 && (uint64_t{1} << b) < levels) ++b;
  return b;
}

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// Bytes of a row of `bits` bits, raised to a multiple of 4.
uint64_t RowBytes(uint64_t bits) { return ((bits + 7) / 8 + 3) / 4 * 4; }

// Interleaved pixels take a size that divides a byte or a multiple of bytes.
uint32_t RaiseInterleavedBits(uint32_t b) {
  // Totals of 1, 4, 8, 16 and 32 pass unchanged; three 8-bit planes, 24 bits, go to 32.
  if (b == 2 || b == 3) return 4;
  if (b >= 5 && b <= 7) return 8;
  if (b >= 9 && b <= 15) return 16;
  if (b >= 17 && b <= 31) return 32;
  return b;
}

}  // namespace

bool ComputeIppLayout(const IPPFILEHEADER& h, std::span<const IPPPLANEINFO> planes, IppLayout* out) {
  if (h.rowLayout < kIppBitRows || h.rowLayout > kIppInterleavedRows) return false;
  if (planes.empty() || planes.size() != h.planeCount || h.width == 0) return false;

  IppLayout l;
  uint32_t min_y = std::numeric_limits<uint32_t>::max();
  for (const IPPPLANEINFO& p : planes) {
    if (p.xRes == 0 || p.yRes == 0) return false;
    l.maxXRes = std::max(l.maxXRes, p.xRes);
    l.maxYRes = std::max(l.maxYRes, p.yRes);
    min_y = std::min(min_y, p.yRes);
  }
  // A group covers one row of the coarsest plane: planes at 600 and 300 dpi give 2 rows per group.
  // A height below one group leaves a count of 0 and is refused.
  l.groupRows = l.maxYRes / min_y;
  l.groupCount = h.height / l.groupRows;
  if (l.groupCount == 0) return false;
  l.planes.resize(planes.size());

  uint64_t group = 0;
  if (h.rowLayout == kIppInterleavedRows) {
    uint32_t total = 0;
    for (const IPPPLANEINFO& p : planes) {
      if (p.xRes != planes[0].xRes || p.yRes != planes[0].yRes) return false;
      total += IppBitsForLevels(p.levels);  // at most 32 per plane: no wrap before the check
      if (total > 32) return false;
    }
    l.totalBits = RaiseInterleavedBits(total);
    group = RowBytes(uint64_t{h.width} * l.totalBits);
    // The last plane sits in the lowest bits, each earlier plane above it.
    uint32_t shift = 0;
    // Three 8-bit planes get shifts 16, 8 and 0 and masks 0xFF0000, 0xFF00 and 0xFF; the 8 bits
    // added by raising 24 to 32 belong to no plane.
    for (size_t i = planes.size(); i-- > 0;) {
      IppPlaneLayout& pl = l.planes[i];
      uint32_t b = IppBitsForLevels(planes[i].levels);
      pl.pixels = h.width;
      pl.rowsPerGroup = 1;
      pl.packedBits = b;
      pl.bitRows = 1;
      // The cast may drop high bits; the check of group after both branches rejects such a layout.
      pl.rowSize = static_cast<uint32_t>(group);
      pl.bitOffset = shift;
      // Needs 64 bits: a single 32-bit plane shifts by 32, which is undefined on a 32-bit value.
      pl.mask = static_cast<uint32_t>(((uint64_t{1} << b) - 1) << shift);
      shift += b;
    }
  } else {
    for (size_t i = 0; i < planes.size(); ++i) {
      const IPPPLANEINFO& p = planes[i];
      IppPlaneLayout& pl = l.planes[i];
      uint32_t b = IppBitsForLevels(p.levels);
      // Rounded up so that a partial last pixel is kept: a width of 1001 at 300 of 600 dpi gives
      // 501.
      uint64_t w = (uint64_t{h.width} * p.xRes + l.maxXRes - 1) / l.maxXRes;
      pl.pixels = static_cast<uint32_t>(w);  // never above the width
      pl.rowsPerGroup = p.yRes / min_y;
      uint64_t row;
      uint64_t rows;
      // For 100 pixels of 8 bits, bit rows take 8 rows of 16 bytes, while a packed row takes 100
      // bytes.
      if (h.rowLayout == kIppBitRows) {
        pl.packedBits = 1;
        pl.bitRows = b;
        row = RowBytes(w);
        rows = uint64_t{pl.rowsPerGroup} * b;
      } else {
        pl.packedBits = b;
        pl.bitRows = 1;
        row = RowBytes(w * b);
        rows = pl.rowsPerGroup;
      }
      // row >= 4 as the width is not 0; the checks keep every sum in 32 bits.
      if (row > kMax32 || rows > kMax32 / row) return false;
      pl.rowSize = static_cast<uint32_t>(row);
      // Taken before this plane's size is added, so the planes follow one another within the
      // group.
      pl.groupOffset = static_cast<uint32_t>(group);
      group += rows * row;
      if (group > kMax32) return false;
    }
  }
  if (group > kMax32) return false;
  l.groupSize = static_cast<uint32_t>(group);
  l.dataSize = uint64_t{l.groupCount} * l.groupSize;
  *out = std::move(l);
  return true;
}
