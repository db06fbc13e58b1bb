#include "engine/common/cv_plane.h"

#include <cstring>

#include "comsvc/cs_types.h"
#include "engine/common/bit_reversal.h"
#include "platform/win/le_bytes.h"

namespace {

using le::Load64;

// First non-zero byte of [begin, end), or end: whole words, then bytes.
uint32_t FirstInked(const uint8_t* row, uint32_t begin, uint32_t end) {
  uint32_t i = begin;
  while (end - i >= 8 && Load64(row + i) == 0) i += 8;
  while (i < end && row[i] == 0) ++i;
  return i;
}

// One past the last non-zero byte of [first, end), where row[first] != 0.
uint32_t EndOfInk(const uint8_t* row, uint32_t first, uint32_t end) {
  uint32_t j = end;
  while (j - first >= 8 && Load64(row + j - 8) == 0) j -= 8;
  while (row[j - 1] == 0) --j;
  return j;
}

}  // namespace

int32_t CVPlaneSetDirty(THTPlane* plane) {
  if (!plane) return kCSErrBadArg;
  if (plane->dirtyCount == 0) return 0;
  if (!plane->row) return kCSErrBadArg;
  const uint8_t* row = plane->row;
  const uint32_t begin = plane->dirtyStart;
  const uint32_t end = begin + plane->dirtyCount;
  const uint32_t first = FirstInked(row, begin, end);
  if (first == end) {
    plane->dirtyStart = 0;
    plane->dirtyCount = 0;
    return 0;
  }
  // The start keeps the 4-byte grid of the old start (the first word that
  // holds ink), then drops to a multiple of 8.
  const uint32_t start = (begin + ((first - begin) & ~3u)) & ~7u;
  plane->dirtyStart = static_cast<uint16_t>(start);
  plane->dirtyCount = static_cast<uint16_t>(EndOfInk(row, first, end) - start);
  return 0;
}

int32_t CVPlaneMirror(THTPlane* plane) {
  if (!plane) return kCSErrBadArg;
  if (plane->dirtyCount == 0) return 0;
  const uint32_t width = plane->width;
  if (!plane->row && width) return kCSErrBadArg;
  uint8_t* row = plane->row;
  for (uint32_t i = 0, j = width; i < j;) {
    --j;
    const uint8_t a = row[i];
    row[i] = kBitReversal[row[j]];
    row[j] = kBitReversal[a];  // the middle byte of an odd row: i == j
    ++i;
  }
  const uint32_t start = plane->dirtyStart < width ? plane->dirtyStart : width;
  const uint32_t count = plane->dirtyCount < width - start ? plane->dirtyCount : width - start;
  plane->dirtyStart = static_cast<uint16_t>(count ? width - count - start : 0);
  plane->dirtyCount = static_cast<uint16_t>(count);
  return 0;
}

int32_t CVMirrorRaster(THTRaster* raster) {
  if (!raster || (raster->planeCount && !raster->planes)) return kCSErrBadArg;
  int32_t st = 0;
  for (uint16_t p = 0; p < raster->planeCount; ++p) st = CVPlaneMirror(&raster->planes[p]);
  return st;
}

void* PassPointer(void* pointer, void*) { return pointer; }
