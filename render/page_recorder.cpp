/*
 * Records one page layer as a stream of blocks divided into bands, with a page index when the
 * layer is spooled. Open checks the geometry and sets up an empty sink table and a glyph batch;
 * drawing then reaches the sinks through GetBandSink, and blocks go out through WriteRecord, which
 * notes their offsets in the index. Close flushes the batch before it writes the index trailer,
 * since that flush can still add entries. A direct page writes nothing: its records are found in
 * memory by id. Failures are left in the context's lastError, which HasError tests.
 */
#include "render/page_recorder.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/bitmap_writer.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"

namespace {

// At this size a full block still fits the 16-bit size that WriteIndexBlock passes on.
constexpr uint32_t kIndexBlockBytes = sizeof(RPLINDEXBLOCK) + sizeof(RPLOBJENTRY) * kIndexBlockEntries;  // 65520

// Page serials are shared by every job that records in the process.
std::atomic<uint32_t> g_pageSerial{0};

int32_t NextSerial() {
  // fetch_add answers the old value, so 1 is added to get the new one. After a wrap 0 is skipped,
  // as it is the serial of a recorder not yet opened.
  uint32_t s = g_pageSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  while (s == 0) s = g_pageSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return static_cast<int32_t>(s);
}

// Lets through 0, 4, 10, 14, 15 and everything from 18 up.
bool Refused(uint32_t render_type) {
  return (render_type >= 1 && render_type <= 3) || (render_type >= 5 && render_type <= 9) ||
         (render_type >= 11 && render_type <= 13) || render_type == 16 || render_type == 17;
}

// Physical brush fields (bytes of the 40-byte record).
constexpr int kBrushStyle = 12, kBrushColour = 14, kBrushSerial = 28, kBrushId = 32, kBrushPattern = 36;
constexpr uint16_t kPatternBrush = 3;

}  // namespace

PageRecorder::~PageRecorder() { Close(); }

bool PageRecorder::HasError() const { return !context || context->lastError < 0; }

// With 3 bands of 100 rows, row 250 is in band 2, and so is row 350: the clamp also serves a last
// band taller than the others.
uint16_t PageRecorder::BandOfRow(int32_t row) const {
  if (row < 0 || page.bandHeight == 0) return 0;
  const int32_t band = row / page.bandHeight;
  return static_cast<uint16_t>(band < page.bandCount ? band : page.bandCount - 1);
}

// With bands of 100 rows and a last one of 50, band 2 ends at row 200 + 50 - 1 = 249.
uint16_t PageRecorder::LastRowOf(uint16_t band) const {
  const uint16_t height = band + 1 == page.bandCount ? page.lastBandHeight : page.bandHeight;
  return static_cast<uint16_t>(FirstRowOf(band) + height - 1);
}

void PageRecorder::Open(PAGESTUFFtag* caller, uint32_t render_type, DeviceContext* dc, RBDEVICE* device,
                        bool direct) {
  // These are set before the first check, so that after a refused Open HasError and Close still
  // have a context to work with.
  serial = NextSerial();
  owner = device;
  flags = direct ? uint32_t{kRecorderDirect} : 0u;
  context = dc;
  if (Refused(render_type)) {
    dc->lastError = kRPErrRenderType;
    return;
  }
  renderType = render_type;
  idCounter = 0;
  page = *caller;
  const int32_t rows = page.rotated ? page.pageWidth : page.pageLength;
  // The bands must cover the page exactly: 3 bands of 100 rows, the last of 50, need 250 rows. On
  // a rotated page the rows are counted along the width.
  if (page.pageLength > 0x7FFF || page.pageWidth < 0 || page.bandCount == 0 || rows < page.bandCount ||
      rows < page.bandHeight || rows < page.lastBandHeight ||
      rows != (page.bandCount - 1) * int32_t{page.bandHeight} + page.lastBandHeight) {
    dc->lastError = kRPErrArgument;
    return;
  }
  // A saved layer's page index must fit the 16-bit size field.
  const bool spooled = (page.flags & kLayerSpooled) != 0;
  if (spooled && sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * uint32_t{page.bandCount} > 0xFFFF) {
    dc->lastError = kRPErrArgument;
    return;
  }
  // The divisor is one more than the bands: 10 bands give 530264 / 11 = 48205 bytes. A single
  // band's 265132 is cut to 64974, which fits the 16-bit field.
  const uint32_t budget = 530264u / (page.bandCount + 1u);
  bandBudget = static_cast<uint16_t>(budget < 100 ? 100 : budget > 64974 ? 64974 : budget);
  void* p = nullptr;
  if (RBPAAlloc(dc, &sinksHandle, &p, kMemGeneral, sizeof(BandSink*) * page.bandCount) < 0) return;
  sinks = static_cast<BandSink**>(p);
  batch = new (std::nothrow) GlyphBatch(this, bandBudget);
  if (!batch) {
    dc->lastError = kRPErrNoMemory;
    return;
  }
  batch->Reset();
  scanGeneration = 1;
  if (direct) page.layer = 0;  // nothing a direct page draws is written
  flags &= ~kRecorderDrew;
  recordFlag = 0;
  if (spooled) {
    caller->indexSize = static_cast<uint16_t>(sizeof(RPLPAGEINDEX) + sizeof(RPLBANDENTRY) * page.bandCount);
    caller->indexOffset = 0;
    callerPage = caller;
    if (RBPAAlloc(dc, &bandIndexHandle, &p, kMemGeneral, sizeof(RPLBANDENTRY) * page.bandCount) < 0) return;
    bandIndex = static_cast<uint8_t*>(p);
  } else {
    caller->indexSize = 0;
    caller->indexOffset = 0;
  }
}

// A second call does nothing, because context is cleared at the end. That must stay the last step:
// freeing the glyphs, the sink table and the index all goes through the context.
void PageRecorder::Close() {
  if (!context) return;
  if (batch) {
    batch->Flush();
    delete batch;
    batch = nullptr;
  }
  if (sinks) {
    for (uint16_t b = 0; b < page.bandCount; ++b) {
      delete sinks[b];
      sinks[b] = nullptr;
    }
    RBPAFree(context, &sinksHandle, kMemGeneral);
    sinks = nullptr;
  }
  // index is null until the first indexed block, so a layer without one gets no trailer and the
  // caller's indexOffset keeps the 0 from Open.
  if ((page.flags & kLayerSpooled) && index && !HasError()) {
    // The trailer names the last index block written: the one in memory
    // when it holds entries, else the last full one (if any).
    uint16_t count = indexCount;
    // The count in memory can be 0 after a full block was written to make room for a band list,
    // which takes no entry.
    bool ok = true;
    if (count > 0)
      ok = WriteIndexBlock();
    else
      count = lastIndexOffset ? kIndexBlockEntries : 0;
    uint8_t head[sizeof(RPLPAGEINDEX)];
    rl::Put32(head, static_cast<uint32_t>(idCounter));
    rl::Put16(head + 4, count);
    rl::Put32(head + 6, lastIndexOffset);
    uint32_t at = 0;
    // The offset of this first piece stands for the whole trailer. The caller gets it as it is,
    // not complemented like the offsets inside the index.
    ok = ok && RBPAWriteRecord(page.layer, context, head, 4, &at) >= 0;
    if (ok && callerPage) callerPage->indexOffset = at;
    ok = ok && RBPAWriteRecord(page.layer, context, head + 4, 2, nullptr) >= 0;
    ok = ok && RBPAWriteRecord(page.layer, context, head + 6, 4, nullptr) >= 0;
    ok = ok && RBPAWriteRecord(page.layer, context, bandIndex,
                               static_cast<uint16_t>(sizeof(RPLBANDENTRY) * page.bandCount), nullptr) >= 0;
  }
  FreeIndex();
  context = nullptr;
}

void PageRecorder::FreeIndex() {
  RBPAFree(context, &indexHandle, kMemGeneral);
  index = nullptr;
  indexCount = 0;
  RBPAFree(context, &bandIndexHandle, kMemGeneral);
  bandIndex = nullptr;
}

// Sets the entry count at byte 8 and writes just the entries in use. The offset is kept
// complemented, so a block at offset 0 gives 0xFFFFFFFF and lastIndexOffset 0 can mean that none
// was written.
bool PageRecorder::WriteIndexBlock() {
  rl::Put16(index + 8, indexCount);
  uint32_t at = 0;
  if (RBPAWriteRecord(page.layer, context, index,
                      static_cast<uint16_t>(sizeof(RPLINDEXBLOCK) + sizeof(RPLOBJENTRY) * indexCount), &at) < 0)
    return false;
  ++indexBlocks;
  lastIndexOffset = ~at;
  return true;
}

// A direct page and an empty piece count as written. The index block is rolled over before a
// block's header goes out, so it does not land between the pieces of one block.
int PageRecorder::WriteRecord(bool first, const void* bytes, uint16_t size) {
  if (size == 0 || (flags & kRecorderDirect)) return 1;
  if (page.layer == 0 || !context) return 0;
  const bool indexed = first && (page.flags & kLayerSpooled) && size >= sizeof(RPLBLOCKHDR);
  if (indexed) {
    if (!index) {
      void* p = nullptr;
      if (RBPAAlloc(context, &indexHandle, &p, kMemGeneral, kIndexBlockBytes) < 0) return 0;
      index = static_cast<uint8_t*>(p);
      rl::Put32(index, 1);
      indexCount = 0;
    } else if (indexCount == kIndexBlockEntries) {
      // A full index block is written and the next one links back to it;
      // blocks are numbered 1, 2, ... in the order written.
      if (!WriteIndexBlock()) return 0;
      rl::Put32(index, indexBlocks + 1u);
      rl::Put32(index + 4, lastIndexOffset);
      indexCount = 0;
    }
  }
  uint32_t at = 0;
  // The index is updated after the write succeeds, so a failed header leaves no entry behind.
  if (RBPAWriteRecord(page.layer, context, bytes, size, &at) < 0) return 0;
  if (!indexed) return 1;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  const uint16_t block_size = static_cast<uint16_t>(rl::Get32(b + 8));
  // Band lists go to the table by band number, where a later list for the same band replaces the
  // earlier one; other blocks are appended by id. The size noted is the one in the header, for the
  // whole block and not this piece.
  if (static_cast<int16_t>(rl::Get16(b + 4)) == kBlockBandList) {
    const uint16_t band = rl::Get16(b + 6);
    if (band < page.bandCount) {
      rl::Put32(bandIndex + sizeof(RPLBANDENTRY) * band, ~at);
      rl::Put16(bandIndex + sizeof(RPLBANDENTRY) * band + 4, block_size);
    }
  } else {
    uint8_t* e = index + sizeof(RPLINDEXBLOCK) + sizeof(RPLOBJENTRY) * indexCount++;
    std::memcpy(e, b, 4);
    rl::Put32(e + 4, ~at);
    rl::Put16(e + 8, block_size);
  }
  return 1;
}

// A sink already made is returned even after an error, but a new one is kept just when the context
// is free of errors once it is built.
BandSink* PageRecorder::GetBandSink(uint16_t band) {
  if (!sinks || band >= page.bandCount) return nullptr;
  if (sinks[band]) return sinks[band];
  BandSink* sink = makeSink                       ? makeSink(*this, band)
                   : (flags & kRecorderDirect) ? static_cast<BandSink*>(new (std::nothrow) BandPainter(this))
                                               : new (std::nothrow) BandRecorder(this, band);
  if (!sink) {
    if (context) context->lastError = kRPErrNoMemory;
    return nullptr;
  }
  if (HasError()) {
    delete sink;
    return nullptr;
  }
  sinks[band] = sink;
  return sink;
}

// An id added twice keeps the later record. The view points into the caller's memory, which must
// stay in place until the id is dropped.
void PageRecorder::AddDirectRecord(uint32_t id, const RLObjectView& record) {
  DropDirectRecord(id);
  directRecords.push_back({id, record});
}

void PageRecorder::DropDirectRecord(uint32_t id) {
  std::erase_if(directRecords, [id](const DirectEntry& e) { return e.id == id; });
}

RLObjectView PageRecorder::DirectRecord(uint32_t id) const {
  for (const DirectEntry& e : directRecords)
    if (e.id == id) return e.record;
  return RLObjectView{};
}

BandSink* PageRecorder::SinkOfRow(int32_t row) { return GetBandSink(BandOfRow(row)); }

// Goes through GetBandSink, so a band without a sink gets one made here.
void PageRecorder::BreakRuns() {
  for (uint16_t b = 0; b < page.bandCount; ++b)
    if (BandSink* s = GetBandSink(b)) s->BreakRun();
}

// After 65535 the numbers start again at 1, so the runs are broken there to keep old ones apart
// from the new scans.
void PageRecorder::NextScanGeneration() {
  if (++scanGeneration == 0) {
    scanGeneration = 1;
    BreakRuns();
  }
}

// Serial and id are cached in the brush itself; both must match this page before the id is reused,
// so a brush last used on another page is recorded again.
uint32_t PageRecorder::RecordBrush(uint8_t* brush) {
  if (rl::Get32(brush + kBrushSerial) == static_cast<uint32_t>(serial) && rl::Get32(brush + kBrushId) != 0)
    return rl::Get32(brush + kBrushId);
  const uint16_t style = rl::Get16(brush + kBrushStyle);
  if (flags & kRecorderDirect) {
    // The brush itself is the record its sink draws with; a pattern stays
    // named by its handle.
    const int32_t id = NextId();
    // The first 12 bytes of the brush become the block header in place, and the view points at the
    // brush, so it must outlive its use on the direct page.
    rl::Put32(brush, static_cast<uint32_t>(id));
    rl::Put16(brush + 4, static_cast<uint16_t>(kBlockBrush));
    rl::Put16(brush + 6, page.bandCount);
    rl::Put32(brush + 8, sizeof(RPLBRUSHOBJ));
    rl::Put32(brush + kBrushSerial, static_cast<uint32_t>(serial));
    rl::Put32(brush + kBrushId, static_cast<uint32_t>(id));
    AddDirectRecord(static_cast<uint32_t>(id), RLObjectView{brush, sizeof(RPLBRUSHOBJ), nullptr});
    return static_cast<uint32_t>(id);
  }
  // Needs no record, as the id carries the colour: 0x0000FF gives 0xFF0000FF.
  if (style == 0) return kSolidBrushId | rl::Get32(brush + kBrushColour);
  if (style == kPatternBrush) {
    // The pattern is written first (once per page); the brush names it.
    PatternObject* pattern = PatternOf(rl::Get32(brush + kBrushPattern));
    rl::Put32(brush + kBrushColour, pattern ? WritePatternObject(this, pattern) : 0);
  }
  const int32_t id = NextId();
  uint8_t record[sizeof(RPLBRUSHOBJ)];
  rl::Put32(record, static_cast<uint32_t>(id));
  rl::Put16(record + 4, static_cast<uint16_t>(kBlockBrush));
  rl::Put16(record + 6, page.bandCount);
  rl::Put32(record + 8, sizeof(RPLBRUSHOBJ));
  // Copies bytes 12 to 27, style and colour included; the cached serial, the id and the pattern
  // handle from byte 28 on stay out of the record.
  std::memcpy(record + 12, brush + 12, 16);
  // The id is cached after a good write alone, so a failed brush is tried again at its next use.
  // The new id is returned either way.
  if (WriteRecord(true, record, sizeof record)) {
    rl::Put32(brush + kBrushSerial, static_cast<uint32_t>(serial));
    rl::Put32(brush + kBrushId, static_cast<uint32_t>(id));
  }
  return static_cast<uint32_t>(id);
}

// On a nonzero answer the batch owns the handle and frees it. The call may start a new batch, so
// read id() after it, not before.
uint8_t GlyphBatch::AddGlyph(CSMemBlock* handle, uint8_t* bits, uint16_t width, uint16_t height) {
  // Rows are padded to 32 bits: a glyph 33 wide and 10 high takes 2 x 4 x 10 = 80 bytes.
  const uint32_t size = (width + 31u) / 32u * 4u * height;
  if (sizeof(RPLGLYPHOBJ) + 2 + 4 + size > kMaxBlockBytes) return 0;
  // 255 is the highest number the 8-bit answer can hold. A glyph over the budget but within
  // kMaxBlockBytes still goes in, as the first of a new batch.
  if (count_ == 255 || bytes_ + size > limit_) {
    Write();
    Reset();
  }
  // Offsets count bitmap bytes without the 4-byte sizes: glyphs of 80 and 40 bytes give 0, 80,
  // 120. bytes_ does count the sizes: 14 + 84 + 44 = 142.
  offsets_[count_ + 1] = static_cast<uint16_t>(offsets_[count_] + size);
  glyphs_[count_] = {height, width, handle, bits};
  bytes_ = static_cast<uint16_t>(bytes_ + size + 4);
  return static_cast<uint8_t>(++count_);
}

// Sends header, offset table, then size and bits of each glyph; just the header is marked first,
// so the batch gets one index entry. The glyphs stay in the batch, so a Reset must follow or they
// would be written again.
void GlyphBatch::Write() {
  if (count_ == 0) return;
  uint8_t head[sizeof(RPLGLYPHOBJ)];
  rl::Put32(head, static_cast<uint32_t>(id_));
  rl::Put16(head + 4, static_cast<uint16_t>(kBlockGlyphBatch));
  rl::Put16(head + 6, owner_->page.bandCount);
  rl::Put32(head + 8, bytes_ + 2u * count_);
  rl::Put16(head + 12, count_);
  if (!owner_->WriteRecord(true, head, sizeof head)) return;
  uint8_t table[2 * 255];
  for (uint16_t i = 0; i < count_; ++i) rl::Put16(table + 2 * i, offsets_[i]);
  if (!owner_->WriteRecord(false, table, static_cast<uint16_t>(2 * count_))) return;
  for (uint16_t i = 0; i < count_; ++i) {
    const Entry& g = glyphs_[i];
    uint8_t size[4];
    rl::Put16(size, g.height);
    rl::Put16(size + 2, g.width);
    if (!owner_->WriteRecord(false, size, 4)) return;
    // A glyph with no width or height has 0 bytes and is stored as its size alone.
    const uint16_t bytes = static_cast<uint16_t>((g.width + 31u) / 32u * 4u * g.height);
    if (bytes && !owner_->WriteRecord(false, g.bits, bytes)) return;
  }
}

void GlyphBatch::FreeGlyphs() {
  for (uint16_t i = 0; i < count_; ++i) RBPAFree(owner_->context, &glyphs_[i].handle, kMemGeneral);
  count_ = 0;
}

// The glyphs are freed before the memset wipes their handles. The 14 is the length of the header
// that Write fills, whose last field ends at byte 12 + 2.
void GlyphBatch::Reset() {
  FreeGlyphs();
  id_ = owner_->NextId();
  bytes_ = 14;
  std::memset(offsets_, 0, sizeof offsets_);
  std::memset(glyphs_, 0, sizeof glyphs_);
}

// After an error the glyphs are dropped unwritten, but their memory is still freed.
void GlyphBatch::Flush() {
  if (count_ && !owner_->HasError()) Write();
  Reset();
}

int32_t OpenDirectPage(RBDEVICE* device, void* target, DeviceContext** context, PageRecorder** recorder) {
  if (!device || !target) return kRPErrArgument;
  PageRecorder* r = device->recorder;
  if (!r) return kRPErrArgument;
  // A nonzero first word marks a context, a zero one a bitmap.
  if (*static_cast<const uint16_t*>(target) != 0) {
    auto* dc = static_cast<DeviceContext*>(target);
    r->context = dc;
    *context = dc;
    *recorder = r;
    return 0;
  }
  auto* bitmap = static_cast<DEVBITMAP*>(target);
  uint32_t type;
  if (bitmap->planes == 1 && bitmap->bitsPixel == 1)
    type = kRenderMono;
  else if (bitmap->planes == 3 && bitmap->bitsPixel == 8)
    type = kRenderRGB24;
  else
    return kRPErrBitmapFormat;
  // A row must hold all its pixels: 33 pixels of 1 bit need 5 bytes, as 4 give just 32 bits.
  if (bitmap->width == 0 || bitmap->height == 0 || bitmap->width > 0x7FFF || bitmap->height > 0x7FFF || !bitmap->bits ||
      uint32_t{bitmap->widthBytes} * 8 < uint32_t{bitmap->width} * bitmap->bitsPixel)
    return kRPErrBitmapFormat;
  auto* dc = static_cast<DeviceContext*>(bitmap->device);
  if (!dc) dc = r->context;
  PageRecorder* direct = device->direct;
  // An open direct page of the same type is re-targeted and keeps its ids and sink. Without a sink
  // table its Open had failed, so it is replaced.
  if (direct && direct->renderType == type && direct->sinks) {
    direct->context = dc;
    direct->page.pageWidth = static_cast<int16_t>(bitmap->width);
    direct->page.pageLength = bitmap->height;
    direct->page.bandHeight = direct->page.lastBandHeight = bitmap->height;
    direct->target = bitmap;
    if (auto* painter = static_cast<BandPainter*>(direct->sinks[0])) painter->Retarget(bitmap);
  } else {
    if (direct) {
      direct->Close();
      delete direct;
      device->direct = nullptr;
    }
    direct = new (std::nothrow) PageRecorder();
    if (!direct) return kRPErrNoMemory;
    PAGESTUFFtag page = r->page;
    page.originColumn = page.originRow = 0;
    page.pageWidth = page.printableWidth = static_cast<int16_t>(bitmap->width);
    page.pageLength = bitmap->height;
    page.printableLength = static_cast<int16_t>(bitmap->height);
    page.bandCount = 1;
    page.bandHeight = page.lastBandHeight = bitmap->height;
    page.rotated = 0;
    // With this flag clear, Open does not keep the pointer to the page, which is a local here.
    page.flags = static_cast<uint8_t>(page.flags & ~kLayerSpooled);
    direct->target = bitmap;
    direct->Open(&page, type, dc, device, true);
    // Stored before the error check, so that a failed page is still held by the device and the
    // next call can replace it.
    device->direct = direct;
    if (dc->lastError < 0) return dc->lastError;
  }
  *context = dc;
  *recorder = direct;
  return 0;
}
