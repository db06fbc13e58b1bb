#include "engine/page_scan.h"

#include <algorithm>
#include <new>

#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/spoolfil.h"

namespace {

constexpr uint16_t kNoRow = 0xFFFF;
// One spool-file call carries at most this many bytes.
constexpr uint32_t kMaxChunk = 0xFFFF;

// Cell range of a rectangle, bounded by the planes so that a page
// description other than the one the planes were made for cannot reach
// past them.
struct CellRange {
  uint32_t col0, col1, row0, row1;
};

struct Rect {
  int32_t left, top, right, bottom;
};

int32_t Clamp(int32_t v, uint32_t size) { return std::clamp<int32_t>(v, 0, size ? static_cast<int32_t>(size) - 1 : 0); }

Rect Clamped(Rect r, const PageScanInfo::Geometry& page) {
  return {Clamp(r.left, page.width), Clamp(r.top, page.height), Clamp(r.right, page.width),
          Clamp(r.bottom, page.height)};
}

bool CellsOf(const PageScanInfo& info, const Rect& r, CellRange* out) {
  const PageScanInfo::Geometry& g = info.geometry;
  if (!info.planes[0] || g.bytesPerRow == 0 || g.rows == 0) return false;
  const uint32_t shift = info.cellShift;
  uint32_t c0 = static_cast<uint32_t>(r.left) >> shift, c1 = static_cast<uint32_t>(r.right) >> shift;
  uint32_t r0 = static_cast<uint32_t>(r.top) >> shift, r1 = static_cast<uint32_t>(r.bottom) >> shift;
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  const uint32_t lastCol = g.bytesPerRow * 8 - 1, lastRow = g.rows - 1;
  *out = {std::min(c0, lastCol), std::min(c1, lastCol), std::min(r0, lastRow), std::min(r1, lastRow)};
  return true;
}

// Calls f(byte index within the row, mask) for the bytes that cover columns
// c0..c1: a partial first byte, whole bytes, a partial last byte.
template <class F>
void ForEachByte(uint32_t c0, uint32_t c1, F f) {
  const uint32_t b0 = c0 >> 3, b1 = c1 >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFF >> (c0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (c1 & 7)));
  if (b0 == b1) {
    f(b0, static_cast<uint8_t>(head & tail));
    return;
  }
  f(b0, head);
  for (uint32_t b = b0 + 1; b < b1; ++b) f(b, uint8_t{0xFF});
  f(b1, tail);
}

void Mark(PageScanInfo& info, uint32_t plane, const CellRange& c) {
  uint8_t* p = info.planes[plane];
  for (uint32_t row = c.row0; row <= c.row1; ++row) {
    uint8_t* line = p + static_cast<size_t>(row) * info.geometry.bytesPerRow;
    ForEachByte(c.col0, c.col1, [line](uint32_t b, uint8_t mask) { line[b] |= mask; });
  }
}

bool AnyMark(const PageScanInfo& info, uint32_t plane, const CellRange& c) {
  const uint8_t* p = info.planes[plane];
  bool found = false;
  for (uint32_t row = c.row0; row <= c.row1 && !found; ++row) {
    const uint8_t* line = p + static_cast<size_t>(row) * info.geometry.bytesPerRow;
    ForEachByte(c.col0, c.col1, [&](uint32_t b, uint8_t mask) { found = found || (line[b] & mask); });
  }
  return found;
}

// The area query: the clamped rectangle, and which planes have a mark
// inside it. Mirrored, the rectangle is first turned half round within the
// printable area.
Rect Query(const PageScanInfo& info, const PageScanInfo::Geometry& page, Rect r, bool mirrored,
           uint32_t (&flags)[kPSIKinds]) {
  if (mirrored) {
    const int32_t w = static_cast<int32_t>(page.width) - 1, h = static_cast<int32_t>(page.height) - 1;
    r = {w - r.right, h - r.bottom, w - r.left, h - r.top};
  }
  r = Clamped(r, page);
  for (uint32_t& flag : flags) flag = 0;
  CellRange c;
  if (CellsOf(info, r, &c))
    for (uint32_t k = 0; k < kPSIKinds; ++k) flags[k] = AnyMark(info, k, c) ? 1 : 0;
  return r;
}

Rect RectOf(const PSIOBJECT& o) { return {o.left, o.top, o.right, o.bottom}; }

// A rectangle clamped from 16-bit edges fits them again.
void Store(const Rect& r, PSIOBJECT& o) {
  o.left = static_cast<int16_t>(r.left), o.top = static_cast<int16_t>(r.top);
  o.right = static_cast<int16_t>(r.right), o.bottom = static_cast<int16_t>(r.bottom);
}

bool TurnsSheet(const DeviceContext& c) {
  switch (c.layoutMode) {
    case 16:
      return c.nUpChoice == 1 || c.nUpChoice == 3;
    case 32:
    case 256:
    case 512:
      return true;
    default:
      return false;
  }
}

void PutLE(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Reads exactly count bytes at the file's position: a record cut short
// answers -521 whatever the file read gave.
int32_t ReadExactly(SpoolFile* file, uint8_t* to, uint32_t count) {
  while (count > 0) {
    const uint16_t n = static_cast<uint16_t>(std::min(count, kMaxChunk));
    const int32_t got = SFReadBytes(file, -1, n, to);
    if (got < 0) return got;
    if (got != n) return kSFErrEndOfFile;
    to += n;
    count -= n;
  }
  return kEngOk;
}

int32_t WriteAll(SpoolFile* file, const uint8_t* from, uint32_t count, uint32_t* total) {
  while (count > 0) {
    const uint16_t n = static_cast<uint16_t>(std::min(count, kMaxChunk));
    const int32_t put = SFWriteData(nullptr, file, n, from, nullptr);
    if (put < 0) return put;
    *total += static_cast<uint32_t>(put);
    from += n;
    count -= n;
  }
  return kEngOk;
}

}  // namespace

PageScanInfo::Geometry PageScanInfo::GeometryOf(const PUBLICPAGEDATA& page, uint16_t cell_shift) {
  const PAPERFORMAT& s = page.sheet;
  Geometry g;
  g.width = static_cast<uint32_t>(std::max(0, int32_t{s.width} - s.left - s.right));
  g.height = static_cast<uint32_t>(std::max(0, int32_t{s.height} - s.top - s.bottom));
  const uint32_t cell = 1u << cell_shift;
  g.bytesPerRow = (g.width + 8 * cell) / (8 * cell);
  g.rows = (g.height + cell) / cell;
  g.planeSize = g.bytesPerRow * g.rows;
  return g;
}

bool PageScanInfo::AllocatePlanes(const PUBLICPAGEDATA& page, uint16_t cell_shift) {
  FreePlanes();
  const Geometry g = GeometryOf(page, cell_shift);
  for (uint32_t k = 0; k < kPSIKinds; ++k) {
    void* address = nullptr;
    if (CSAllocMemory(g.planeSize, 0, &handles[k], nullptr) != 0 || CSLockMemory(handles[k], &address) != 0) {
      FreePlanes();
      return false;
    }
    planes[k] = static_cast<uint8_t*>(address);
  }
  cellShift = cell_shift;
  geometry = g;
  return true;
}

void PageScanInfo::FreePlanes() {
  for (uint32_t k = 0; k < kPSIKinds; ++k) {
    if (handles[k]) {
      if (planes[k]) CSUnlockMemory(handles[k]);
      CSDisposeMemory(handles[k]);
    }
    handles[k] = nullptr;
    planes[k] = nullptr;
  }
  geometry = {};
}

int32_t PSICreate(DeviceContext* context, PUBLICPAGEDATA* page, PageScanInfo** out) {
  if (!out) return kEngBadArg;
  *out = nullptr;
  if (!context || !page || context->sizeMark != kDCStoredSize) return kEngBadArg;
  auto* info = new (std::nothrow) PageScanInfo();
  if (!info) return kPSIErrNoMemory;
  info->resolution = page->yRes;
  info->turnedSheet = TurnsSheet(*context) ? 1 : 0;
  if (!info->AllocatePlanes(*page, 3) && !info->AllocatePlanes(*page, 4)) {
    delete info;
    return kPSIErrNoMemory;
  }
  *out = info;
  return kEngOk;
}

int32_t PSIDestroy(DeviceContext*, PageScanInfo* info) {
  if (!info) return kEngBadArg;
  delete info;
  return kEngOk;
}

int32_t PSIRegisterObject(PageScanInfo* info, PSIOBJECT* object, DeviceContext*, PUBLICPAGEDATA* page) {
  if (!info || !object || !page) return kEngBadArg;
  PSIOBJECT o = *object;
  const Rect r = Clamped(RectOf(o), PageScanInfo::GeometryOf(*page, info->cellShift));
  Store(r, o);
  if (o.flags[kPSIColour]) info->colourOnPage = 1, info->monochrome = 0;
  if (o.flags[kPSIGrey]) info->monochrome = 0;
  CellRange c;
  if (CellsOf(*info, r, &c)) {
    for (uint32_t k = 0; k < kPSIKinds; ++k) {
      if (!o.flags[k]) continue;
      // Black of an object that combines with the destination counts as
      // colour work: it goes to the colour plane.
      const uint32_t plane = (k == kPSIBlack && o.flags[kPSIDestination]) ? kPSIColour : k;
      Mark(*info, plane, c);
    }
  }
  *object = o;
  return kEngOk;
}

int32_t PSIGetAreaInfo(PageScanInfo* info, PSIOBJECT* object, DeviceContext*, PUBLICPAGEDATA* page) {
  if (!info || !object || !page) return kEngBadArg;
  PSIOBJECT o = *object;
  Store(Query(*info, PageScanInfo::GeometryOf(*page, info->cellShift), RectOf(o), false, o.flags), o);
  *object = o;
  return kEngOk;
}

int32_t PSIGetNextKArea(PageScanInfo* info, PUBLICPAGEDATA* page, uint16_t start_row, uint16_t* first_row,
                        uint16_t* last_row, uint16_t resolution) {
  if (!info || !page || !first_row || !last_row) return kEngBadArg;
  // Rows of another resolution are scaled by the whole ratio; a caller at a
  // lower resolution than the page's is taken as the same.
  uint32_t ratio = 1;
  if (resolution != info->resolution && info->resolution != 0) ratio = std::max(1, resolution / info->resolution);

  const PageScanInfo::Geometry g = PageScanInfo::GeometryOf(*page, info->cellShift);
  uint16_t orientation = page->orientation;
  if (info->turnedSheet) orientation = orientation == 2 ? 1 : 2;
  const bool columns = orientation == 2;
  const bool mirrored = page->sheet.landscapeAngle == 270 && page->orientation == 2;
  const uint32_t cell = 1u << info->cellShift;
  const uint32_t end = columns ? g.width : g.height;

  enum class Strip { kEmpty, kBlack, kColour };
  auto strip_at = [&](uint32_t pos) {
    const int32_t a = static_cast<int32_t>(pos), b = static_cast<int32_t>(pos + cell - 1);
    const Rect r = columns ? Rect{a, 0, b, static_cast<int32_t>(g.height) - 1}
                           : Rect{0, a, static_cast<int32_t>(g.width) - 1, b};
    uint32_t flags[kPSIKinds];
    Query(*info, g, r, mirrored, flags);
    if (flags[kPSIColour] || flags[kPSIGrey]) return Strip::kColour;
    return flags[kPSIBlack] ? Strip::kBlack : Strip::kEmpty;
  };
  // The remainder of an area already handled, or content touching colour.
  auto skip_content = [&](uint32_t pos) {
    while (pos < end && strip_at(pos) != Strip::kEmpty) pos += cell;
    return pos;
  };

  uint32_t first = kNoRow, last = kNoRow;
  uint32_t pos = (start_row / ratio) & ~(cell - 1);
  if (pos != 0) pos = skip_content(pos);
  while (pos < end) {
    const Strip here = strip_at(pos);
    if (here == Strip::kEmpty) {
      pos += cell;
      continue;
    }
    if (here == Strip::kColour) {
      pos = skip_content(pos + cell);
      continue;
    }
    // A black strip opens an area; it holds while no colour follows, and
    // ends at the last empty strip before colour or at the end.
    first = pos;
    bool empty_seen = false;
    for (pos += cell; pos < end; pos += cell) {
      const Strip next = strip_at(pos);
      if (next == Strip::kColour) break;
      if (next == Strip::kEmpty) last = pos, empty_seen = true;
    }
    if (pos >= end) {
      last = end;
      break;
    }
    if (empty_seen) break;
    // Black touching colour is not black-only.
    first = last = kNoRow;
    pos = skip_content(pos + cell);
  }

  // Scaled back to the caller's rows; a row beyond 16 bits is not one.
  auto scaled = [ratio](uint32_t row) -> uint16_t {
    if (row == kNoRow) return kNoRow;
    return static_cast<uint16_t>(std::min<uint32_t>(row * ratio, kNoRow - 1));
  };
  *first_row = scaled(first);
  *last_row = scaled(first == kNoRow ? kNoRow : last);
  return kEngOk;
}

uint32_t PSIIsColorOnPage(PageScanInfo* info) { return info ? info->colourOnPage : 0; }

uint32_t PSIIsMonochromePage(PageScanInfo* info) { return info ? info->monochrome : 0; }

int32_t PSISpoolPSInfo(PageScanInfo* info, DeviceContext*, SpoolFile* file, uint32_t* bytes) {
  if (!info || !file || !bytes) return kEngBadArg;
  *bytes = 0;
  uint8_t head[kPSIRecordHeader];
  PutLE(head, info->cellShift, 2);
  PutLE(head + 2, info->colourOnPage, 4);
  PutLE(head + 6, info->monochrome, 4);
  // The cell shift and the two flags go as three writes, as they are read.
  if (int32_t st = WriteAll(file, head, 2, bytes)) return st;
  if (int32_t st = WriteAll(file, head + 2, 4, bytes)) return st;
  if (int32_t st = WriteAll(file, head + 6, 4, bytes)) return st;
  const uint32_t size = info->planes[0] ? info->geometry.planeSize : 0;
  for (uint32_t k = 0; k < kPSIKinds; ++k)
    if (int32_t st = WriteAll(file, info->planes[k], size, bytes)) return st;
  return kEngOk;
}

int32_t PSIUnspoolPSInfo(PageScanInfo* info, DeviceContext*, PUBLICPAGEDATA* page, SpoolFile* file,
                         uint32_t* bytes) {
  if (!info || !page || !file || !bytes) return kEngBadArg;
  *bytes = 0;
  uint8_t head[kPSIRecordHeader];
  if (int32_t st = ReadExactly(file, head, 2)) return st;
  const uint16_t shift = static_cast<uint16_t>(GetLE(head, 2));
  if (shift != 3 && shift != 4) return kEngBadArg;
  // The record's planes have the shape the page gives at its cell shift.
  const PageScanInfo::Geometry g = PageScanInfo::GeometryOf(*page, shift);
  if (shift != info->cellShift || !info->planes[0] || g.planeSize != info->geometry.planeSize ||
      g.bytesPerRow != info->geometry.bytesPerRow) {
    if (!info->AllocatePlanes(*page, shift)) return kPSIErrNoMemory;
  }
  int32_t st = ReadExactly(file, head + 2, 8);
  for (uint32_t k = 0; k < kPSIKinds && st == kEngOk; ++k) st = ReadExactly(file, info->planes[k], g.planeSize);
  if (st != kEngOk) {
    for (uint8_t* p : info->planes) std::fill_n(p, g.planeSize, uint8_t{0});
    info->colourOnPage = 0;
    info->monochrome = 1;
    return st;
  }
  info->colourOnPage = GetLE(head + 2, 4);
  info->monochrome = GetLE(head + 6, 4);
  *bytes = kPSIRecordHeader + kPSIKinds * g.planeSize;
  return kEngOk;
}
