/*
 * Builds bitmap, stretched and pattern records as single blocks of bytes and sends them to the
 * page's recorder. A bitmap or stretch writer takes its id and fills in header and palette at
 * construction, the caller fills the rows, and Finish sends the record and releases it; a writer
 * destroyed before that discards its record unsent. A direct page's sink can see the record while
 * it is being built, so it is withdrawn before its memory is freed. Patterns outlive a page: they
 * stay behind a handle and get a new id at each write.
 */
#include "render/bitmap_writer.h"

#include <cstring>
#include <new>

#include "comsvc/cs_handles.h"
#include "engine/dev_cont.h"
#include "render/page_recorder.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"

namespace {

void PutHeader(uint8_t* r, uint32_t id, int16_t kind, uint16_t uses, uint32_t size) {
  rl::Put32(r, id);
  rl::Put16(r + 4, static_cast<uint16_t>(kind));
  rl::Put16(r + 6, uses);
  rl::Put32(r + 8, size);
}

// The 22-byte descriptor at `d`; the bits slot stays 0.
void PutDescriptor(uint8_t* d, const BitmapShape& s, uint32_t row_bytes) {
  d[0] = 0;
  d[1] = s.phase;
  rl::Put16(d + 2, s.rows);
  rl::Put16(d + 4, s.width);
  d[6] = s.planes;
  d[7] = s.bitsPixel;
  rl::Put16(d + 8, static_cast<uint16_t>(row_bytes));
  rl::Put16(d + 16, s.paletteCount);
}

// Allocates a zeroed record of header_bytes + palette + padding + rows in
// render-list memory; null when it would pass 64 KB or memory is short.
uint8_t* Allocate(PageRecorder* rec, uint32_t bits_at, uint32_t bits_bytes, CSMemBlock** block, uint32_t* size) {
  // A record's lengths are passed to WriteRecord in 16 bits, so 65535 bytes is the most that can
  // be sent.
  const uint64_t total = uint64_t{bits_at} + bits_bytes;
  if (total > 0xFFFF) return nullptr;
  void* p = nullptr;
  if (RBPAAlloc(rec->context, block, &p, kMemRenderList, static_cast<uint32_t>(total)) < 0) return nullptr;
  *size = static_cast<uint32_t>(total);
  return static_cast<uint8_t*>(p);
}

// A direct page draws the record from memory: its sink finds it by id
// while the writer holds it.
void ShowToDirectPage(PageRecorder* rec, uint32_t id, uint8_t* record, uint32_t size, uint8_t* bits) {
  // The view holds pointers, so rows filled in later are seen through it, and it must be dropped
  // before the block is freed.
  if (rec->flags & kRecorderDirect) rec->AddDirectRecord(id, RLObjectView{record, size, bits});
}

}  // namespace

BitmapObjectWriter::BitmapObjectWriter(PageRecorder* recorder, const BitmapShape& s) : recorder_(recorder) {
  if (s.width == 0 || s.rows == 0 || recorder->HasError()) return;
  rowBytes_ = s.RowBytes();
  planes_ = s.planes;
  // With two palette entries the palette ends at byte 40 and the bits start at 44.
  const uint32_t bits_at = BitmapBitsOffset(s.paletteCount);
  record_ = Allocate(recorder, bits_at, s.rows * s.planes * rowBytes_, &block_, &size_);
  if (!record_) return;
  // Taken only once the memory is there, so a refused shape uses up no id.
  id_ = static_cast<uint32_t>(recorder->NextId());
  PutHeader(record_, id_, kBlockBitmap, 1, size_);
  PutDescriptor(record_ + 12, s, rowBytes_);
  if (s.paletteCount) std::memcpy(record_ + 34, s.palette, 3u * s.paletteCount);
  bits_ = record_ + bits_at;
  ShowToDirectPage(recorder_, id_, record_, size_, bits_);
}

BitmapObjectWriter::~BitmapObjectWriter() {
  if (record_) recorder_->DropDirectRecord(id_);
  if (block_) RBPAFree(recorder_->context, &block_, kMemRenderList);
}

// The second write is skipped when the header's fails. A repeated call finds no record and returns
// 0.
int BitmapObjectWriter::Finish() {
  int written = 0;
  if (record_ && !recorder_->HasError()) {
    // The header first, then palette, padding and bits.
    written = recorder_->WriteRecord(true, record_, sizeof(RPLBITMAPOBJ)) &&
              recorder_->WriteRecord(false, record_ + sizeof(RPLBITMAPOBJ),
                                     static_cast<uint16_t>(size_ - sizeof(RPLBITMAPOBJ)));
  }
  if (record_) recorder_->DropDirectRecord(id_);
  if (block_) RBPAFree(recorder_->context, &block_, kMemRenderList);
  record_ = bits_ = nullptr;
  return written;
}

// row_bytes is the caller's and is not multiplied by the planes, so it must cover everything
// stored for one row.
StretchObjectWriter::StretchObjectWriter(PageRecorder* recorder, const BitmapShape& s, uint32_t row_bytes)
    : recorder_(recorder), rowBytes_(row_bytes) {
  if (s.width == 0 || s.rows == 0 || recorder->HasError()) return;
  const uint32_t bits_at = StretchBitsOffset(s.paletteCount);
  record_ = Allocate(recorder, bits_at, s.rows * row_bytes, &block_, &size_);
  if (!record_) return;
  id_ = static_cast<uint32_t>(recorder->NextId());
  PutHeader(record_, id_, kBlockStretched, 1, size_);
  // The descriptor ends at byte 86, where the palette starts; bytes 12 to 63 are left for the
  // caller to set through header().
  PutDescriptor(record_ + 64, s, row_bytes);
  if (s.paletteCount) std::memcpy(record_ + sizeof(RPLSTRETCHOBJ), s.palette, 3u * s.paletteCount);
  bits_ = record_ + bits_at;
  ShowToDirectPage(recorder_, id_, record_, size_, bits_);
}

StretchObjectWriter::~StretchObjectWriter() {
  if (record_) recorder_->DropDirectRecord(id_);
  if (block_) RBPAFree(recorder_->context, &block_, kMemRenderList);
}

int StretchObjectWriter::Finish() {
  int written = 0;
  if (record_ && !recorder_->HasError()) {
    written = recorder_->WriteRecord(true, record_, sizeof(RPLSTRETCHOBJ)) &&
              recorder_->WriteRecord(false, record_ + sizeof(RPLSTRETCHOBJ),
                                     static_cast<uint16_t>(size_ - sizeof(RPLSTRETCHOBJ)));
  }
  if (record_) recorder_->DropDirectRecord(id_);
  if (block_) RBPAFree(recorder_->context, &block_, kMemRenderList);
  record_ = bits_ = nullptr;
  return written;
}

uint32_t NewPatternObject(const BitmapShape& s, uint16_t band_count) {
  auto* pattern = new (std::nothrow) PatternObject();
  if (!pattern) return 0;
  pattern->rowBytes = s.RowBytes();
  pattern->paletteCount = s.paletteCount;
  // An 8 x 8 pattern of three 8-bit planes without a palette takes 36 + 8 x 3 x 8 = 228 bytes.
  pattern->size = BitmapBitsOffset(s.paletteCount) + s.rows * s.planes * pattern->rowBytes;
  pattern->record.reset(new (std::nothrow) uint8_t[pattern->size]());
  const uint32_t handle = pattern->record ? CSHandleNew(pattern, kRPHandlePattern) : 0;
  if (!handle) {
    delete pattern;
    return 0;
  }
  uint8_t* r = pattern->record.get();
  // Id 0 only holds the place until WritePatternObject stamps a real one.
  PutHeader(r, 0, kBlockPattern, band_count, pattern->size);
  PutDescriptor(r + 12, s, pattern->rowBytes);
  if (s.paletteCount) std::memcpy(r + 34, s.palette, 3u * s.paletteCount);
  return handle;
}

PatternObject* PatternOf(uint32_t handle) {
  return static_cast<PatternObject*>(CSHandleGet(handle, kRPHandlePattern));
}

void DeletePatternObject(uint32_t handle) {
  if (PatternObject* p = PatternOf(handle)) {
    // The handle goes first, so that it never names a deleted pattern.
    CSHandleFree(handle);
    delete p;
  }
}

// Changes the kept record in place: the id and the use count become those of the page being
// written, whatever band count the pattern was created with. The id is used up even when the write
// fails.
uint32_t WritePatternObject(PageRecorder* recorder, PatternObject* pattern) {
  const uint32_t id = static_cast<uint32_t>(recorder->NextId());
  uint8_t* r = pattern->record.get();
  rl::Put32(r, id);
  rl::Put16(r + 6, recorder->page.bandCount);
  return recorder->WriteRecord(true, r, static_cast<uint16_t>(pattern->size)) ? id : 0;
}
