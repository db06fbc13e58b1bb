// A saved page's record in the front-end spool file: the header written at
// page start, the closing offsets, page-scan record and page-table entry at
// page end, and the reading back of a record.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "comsvc/cs_handles.h"
#include "engine/page_scan.h"
#include "engine/spoolfil.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/saved_pages.h"
#include "monitor/tlx_error.h"

namespace {

constexpr int32_t kBadRecord = -1602;
constexpr int32_t kIndexRefused = -1603;
constexpr int32_t kBadExtent = -504;
constexpr uint32_t kWorkBytes = 65535;

// The record's header as it lies in the file (little-endian).
#pragma pack(push, 1)
struct SpoolRecordHeader {
  uint16_t pageNumber;
  uint16_t recorderCount;
  uint16_t bandCount;
  uint16_t colourBitsPerPixel;
  uint16_t colourPlanes;
  uint16_t colourLayer;
  uint32_t colourRenderKind;
  PAGESTUFFtag colourStuff;
  uint16_t blackBitsPerPixel;
  uint16_t blackPlanes;
  uint16_t blackLayer;
  uint8_t blackRenderKind;
  PAGESTUFFtag blackStuff;
  PUBLICPAGEDATA pageData;
};
#pragma pack(pop)
static_assert(sizeof(SpoolRecordHeader) == 1519);
static_assert(offsetof(SpoolRecordHeader, colourRenderKind) == 12);
static_assert(offsetof(SpoolRecordHeader, colourStuff) == 16);
static_assert(offsetof(SpoolRecordHeader, blackBitsPerPixel) == 72);
static_assert(offsetof(SpoolRecordHeader, blackRenderKind) == 78);
static_assert(offsetof(SpoolRecordHeader, blackStuff) == 79);
static_assert(offsetof(SpoolRecordHeader, pageData) == 135);

// The header's fields in the order they are written, each by its own
// write; the page number starts the page in the file.
struct Field {
  uint16_t offset, size;
};
constexpr Field kHeaderFields[] = {
    {0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 2}, {12, 4},
    {16, 56}, {72, 2}, {74, 2}, {76, 2}, {78, 1}, {79, 56}, {135, 1384},
};

// The closing offsets of the page index trailers, after the record.
struct IndexOffsets {
  uint32_t black, colour;
};

SpoolRecordHeader HeaderOf(const DDIPage& p) {
  SpoolRecordHeader h;
  std::memset(&h, 0, sizeof h);
  h.pageNumber = p.PageNumber;
  h.recorderCount = p.RecorderCount;
  h.bandCount = p.BandCount;
  h.colourBitsPerPixel = p.ColourBitsPerPixel;
  h.colourPlanes = p.ColourPlanes;
  h.colourLayer = p.ColourLayer;
  h.colourRenderKind = p.ColourRenderKind;
  h.colourStuff = p.ColourStuff;
  h.blackBitsPerPixel = p.BlackBitsPerPixel;
  h.blackPlanes = p.BlackPlanes;
  h.blackLayer = p.BlackLayer;
  h.blackRenderKind = p.BlackRenderKind;
  h.blackStuff = p.BlackStuff;
  h.pageData = p.PageData;
  return h;
}

bool OneOf(uint32_t v, std::initializer_list<uint32_t> values) {
  for (uint32_t x : values)
    if (v == x) return true;
  return false;
}

// A layer the record describes must be one the page set-up could have made,
// cut into the page's bands.
bool LayerHolds(uint16_t code, uint32_t kind, uint16_t bits, uint16_t planes, const PAGESTUFFtag& s, uint8_t layer,
                uint16_t bands) {
  if (code == kNoLayer) return true;
  const bool pixels = (bits == 1 || bits == 8) && (planes == 1 || planes == 3);
  const uint32_t rows = uint32_t{s.bandHeight} * (bands - 1u) + s.lastBandHeight;
  return pixels && s.layer == layer && s.bandCount == bands && bands > 0 && s.bandHeight > 0 &&
         s.lastBandHeight > 0 && s.lastBandHeight <= s.bandHeight && rows <= 0xFFFF && s.pageWidth > 0 &&
         (layer == 1 ? OneOf(code, {0, 2, 8, 10}) && OneOf(kind, {0, 10})
                     : OneOf(code, {1, 2, 3}) && OneOf(kind, {4, 10, 15, kExternalRenderKind}));
}

bool HeaderHolds(const SpoolRecordHeader& h) {
  return LayerHolds(h.blackLayer, h.blackRenderKind, h.blackBitsPerPixel, h.blackPlanes, h.blackStuff, 1,
                    h.bandCount) &&
         LayerHolds(h.colourLayer, h.colourRenderKind, h.colourBitsPerPixel, h.colourPlanes, h.colourStuff, 2,
                    h.bandCount);
}

// Every block a page index trailer names lies among the record's blocks.
bool IndexInRecord(const uint8_t* index, uint16_t size, uint16_t bands, uint64_t first, uint64_t end) {
  if (size != sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * uint32_t{bands}) return false;
  const auto inside = [&](uint32_t complemented, uint32_t bytes) {
    if (complemented == 0) return true;
    const uint64_t at = ~complemented;
    return at >= first && at + bytes <= end;
  };
  if (!inside(LoadField<uint32_t>(index + 6), sizeof(RPLINDEXBLOCK))) return false;
  for (uint16_t b = 0; b < bands; ++b) {
    const uint8_t* e = index + sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * b;
    if (!inside(LoadField<uint32_t>(e), LoadField<uint16_t>(e + 4))) return false;
  }
  return true;
}

// A read of exactly `count` bytes at `offset`: 0, the file's failure, or
// -1602 for a short read.
int32_t ReadExactly(SpoolFile* file, uint32_t offset, uint16_t count, void* buffer) {
  const int32_t got = SFReadBytes(file, static_cast<int32_t>(offset), count, buffer);
  if (got < 0 && got != kSFErrEndOfFile) return got;
  return got == count ? kGfxOk : kBadRecord;
}

}  // namespace

int32_t DDIPage::SpoolPageHeader(DeviceContext* dc) {
  SpoolFile* file = dc->spoolFile;
  RecordStart = SFNextWritePosition(file);
  if (RecordStart < 0) return RecordStart;
  const SpoolRecordHeader header = HeaderOf(*this);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  for (const Field& f : kHeaderFields) {
    const int32_t wrote = f.offset == 0 ? SFStartPage(file, f.size, bytes)
                                        : SFWriteData(dc, file, f.size, bytes + f.offset, nullptr);
    // A header written in part would only be caught when it is read back.
    if (wrote != f.size) return wrote < 0 ? wrote : kSFErrShortWrite;
    RecordLength += f.size;
  }
  return kGfxOk;
}

int32_t DDIPage::SpoolPageEnd(DeviceContext* dc) {
  SpoolFile* file = dc->spoolFile;
  // Not counted in the record's length; an error they meet is the
  // context's and fails every later write.
  const IndexOffsets offsets{BlackStuff.indexOffset, ColourStuff.indexOffset};
  SFWriteData(dc, file, sizeof offsets.black, &offsets.black, nullptr);
  SFWriteData(dc, file, sizeof offsets.colour, &offsets.colour, nullptr);
  if (ScanInfo) {
    uint32_t bytes = 0;
    PSISpoolPSInfo(ScanInfo, dc, file, &bytes);
  }
  CSMemBlock* block = nullptr;
  void* address = nullptr;
  if (int32_t st = PoolAllocate(dc, sizeof(SavedPage), &block, &address, __FILE__, __LINE__); st < 0) return st;
  auto* node = new (address) SavedPage{PageNumber, static_cast<uint32_t>(RecordStart), RecordLength, nullptr, block};
  if (auto* tail = static_cast<SavedPage*>(dc->savedPagesTail))
    tail->next = node;
  else
    dc->savedPagesHead = node;
  dc->savedPagesTail = node;
  return kGfxOk;
}

int32_t DDIPage::UnspoolPage(SpoolFile* file, DeviceContext* dc, uint32_t start, uint32_t length) {
  if (!dc || !file) return kGfxBadArg;
  RecordLength = 0;
  SetCurrentPage(dc, this);
  const int32_t size = SFGetSize(file);
  if (size < 0) return size;
  // The record, its closing offsets and nothing beyond the file.
  const uint64_t end = uint64_t{start} + length;
  if (length < sizeof(SpoolRecordHeader) || end + sizeof(IndexOffsets) > static_cast<uint64_t>(size))
    return kBadRecord;

  CSMemBlock* block = nullptr;
  void* work = nullptr;
  int32_t st = PoolAllocate(dc, kWorkBytes, &block, &work, __FILE__, __LINE__);
  if (st < 0) return st;
  const auto done = [&](int32_t result) {
    PoolFree(dc, block);
    return result;
  };

  uint16_t number = 0;
  if ((st = ReadExactly(file, start, sizeof number, &number)) < 0) return done(st);
  if (number != PageNumber) return done(kBadRecord);
  SpoolRecordHeader h;
  if ((st = ReadExactly(file, start, sizeof h, &h)) < 0) return done(st);
  if (!HeaderHolds(h)) return done(kBadRecord);

  // The record replaces whatever the page held.
  int32_t ignored = 0;
  CloseLists(dc, &ignored);
  ForgetScanInfo(dc, &ignored);
  RecorderCount = h.recorderCount;
  BandCount = h.bandCount;
  ColourBitsPerPixel = h.colourBitsPerPixel;
  ColourPlanes = h.colourPlanes;
  ColourLayer = h.colourLayer;
  ColourRenderKind = h.colourRenderKind;
  ColourStuff = h.colourStuff;
  BlackBitsPerPixel = h.blackBitsPerPixel;
  BlackPlanes = h.blackPlanes;
  BlackLayer = h.blackLayer;
  BlackRenderKind = h.blackRenderKind;
  BlackStuff = h.blackStuff;
  PageData = h.pageData;
  PageData.pageScan = 0;
  RecordLength = sizeof h;

  // Blocks the lists spilled while recording are read from the spool file.
  dc->spillHandle = file->Handle();
  dc->spillLength = static_cast<uint32_t>(size);
  const bool black = BlackLayer != kNoLayer, colour = ColourLayer != kNoLayer;
  if (black && (st = OpenList(dc, &BlackStuff, &blackList, BlackRenderKind)) < 0) return done(st);
  if (colour && (st = OpenList(dc, &ColourStuff, &colourList, ColourRenderKind)) < 0) return done(st);

  IndexOffsets offsets{};
  if ((st = ReadExactly(file, static_cast<uint32_t>(end), sizeof offsets, &offsets)) < 0) return done(st);
  const uint64_t blocks = uint64_t{start} + sizeof h;
  const struct {
    bool present;
    uint32_t offset;
    const PAGESTUFFtag& stuff;
    RLDEVICE* list;
  } layers[] = {{black, offsets.black, BlackStuff, blackList.record},
                {colour, offsets.colour, ColourStuff, colourList.record}};
  auto* buffer = static_cast<uint8_t*>(work);
  for (const auto& l : layers) {
    if (!l.present || l.offset == 0) continue;
    const uint16_t bytes = l.stuff.indexSize;
    if (l.offset < blocks || uint64_t{l.offset} + bytes > end) return done(kBadRecord);
    if ((st = ReadExactly(file, l.offset, bytes, buffer)) < 0) return done(st);
    if (!IndexInRecord(buffer, bytes, BandCount, blocks, end)) return done(kBadRecord);
    if (RLSpoolBlock(l.list, buffer, bytes, 0) != 0) return done(dc->lastError < 0 ? dc->lastError : kIndexRefused);
  }

  // The page-scan record follows the closing offsets.
  if (SFReadBytes(file, static_cast<int32_t>(end + sizeof offsets), 0, nullptr) != 0) return done(kBadRecord);
  if ((st = PSICreate(dc, &PageData, &ScanInfo)) < 0) return done(st);
  if (ScanInfo) {
    PageData.pageScan = CSHandleNew(ScanInfo, kPageScanHandleKind);
    uint32_t bytes = 0;
    if ((st = PSIUnspoolPSInfo(ScanInfo, dc, &PageData, file, &bytes)) < 0) return done(st);
  }
  return done(kGfxOk);
}

int32_t DDIPage::SetSpoolExtent(SpoolFile* file, SpoolPageEntry entry) {
  if (!file || entry.start == 0 || entry.length == 0) {
    TlxLogInternalError(kBadExtent, u"gfxdrv/page_spool.cpp", __LINE__);
    return kBadExtent;
  }
  BackEndFile = file;
  BackEndStart = entry.start;
  BackEndLength = entry.length;
  return kGfxOk;
}
