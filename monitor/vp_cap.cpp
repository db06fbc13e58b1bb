// The capability reader: finds a printer model's capability file, checks
// it, keeps its fixed part and reads its tables and data areas on demand.
// Every read is bounded by the file and by the buffer it fills.

#include "monitor/vp_cap.h"

#include <cstring>

#include "comsvc/cs_system.h"
#include "engine/common/model_name.h"
#include "monitor/cap_models.h"
#include "monitor/dlg_message_box.h"
#include "monitor/tlx_error.h"
#include "platform/win/file_io.h"
#include "platform/win/text.h"
#include "platform/win/message_box.h"

using namespace capfile;

namespace {

// Limits in characters, terminator not counted. Create refuses a longer printer or port name but
// cuts a longer model name.
constexpr size_t kMaxPrinterChars = 259;
constexpr size_t kMaxPortChars = 127;
constexpr size_t kMaxModelChars = 63;
constexpr uint32_t kPathChars = 277;

// Hands the status back, so a caller can log and return in one expression. The line is cut to 16
// bits.
int32_t Log(int32_t status, int line) {
  TlxLogInternalError(status, u"vp_cap", uint16_t(line));
  return status;
}

// Copies a text with its terminator into a buffer of size characters.
int32_t CopyText(const std::u16string& text, char16_t* buffer, uint32_t size) {
  // The size counts the terminator, so a text of 5 characters needs a size of 6. A text that does
  // not fit is refused whole and the buffer keeps its content.
  if (!buffer || text.size() >= size) return kCapErrBadArg;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return kCapOk;
}

// A fixed-length text field of the file, up to its first zero.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
  // A field filled to its last character has no zero, so the count must also stop at N or it would
  // run into the next field.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}

// The file and its size; false when it cannot be read as a file.
bool OpenFile(const std::u16string& path, win::File* f, uint64_t* size) {
  return f->OpenRead(win::ToUtf8(path)) && f->Size(size);
}

// Where a 16-bit area lies: it must end inside the file.
bool AreaFits(uint16_t offset, uint32_t size, uint64_t file_size) {
  // The sum is taken in 64 bits so that it cannot wrap: offset 1000 with size 24 needs a file of
  // at least 1024 bytes. An empty area passes at any offset.
  return size == 0 || uint64_t(offset) + size <= file_size;
}

}  // namespace

// A new object has neither header nor block, so HasFileData stays false until Create succeeds.
VPCapabilities::VPCapabilities() : model_index_(kNoModel) {}
VPCapabilities::~VPCapabilities() = default;

// Settles the model name, then lets OpenAndCheck find and verify the file. Only a failure of that
// second step is logged; bad arguments return without a log entry.
int32_t VPCapabilities::Create(const char16_t* printer, const char16_t* port) {
  model_index_ = kNoModel;
  if (!printer || !port) return kCapErrBadArg;
  printer_ = printer;
  port_ = port;
  if (printer_.empty() || printer_.size() > kMaxPrinterChars || port_.size() > kMaxPortChars) return kCapErrBadArg;

  // An empty port names a model; a printer's model name comes from its
  // printer information, or is the printer name when that cannot be had.
  if (port_.empty()) {
    real_name_ = printer_;
  } else {
    char16_t model[kMaxModelChars + 3] = {};  // the read may add its terminator past the room it is given
    // The room is given in bytes, 64 characters' worth, while the zero-filled array holds 66
    // characters.
    ModelNameOfPrinter(printer_.c_str(), model, (kMaxModelChars + 1) * sizeof(char16_t));
    real_name_ = model;
  }
  // Needed for both sources: with an empty port the model name is the printer name, which may have
  // up to 259 characters.
  if (real_name_.size() > kMaxModelChars) real_name_.resize(kMaxModelChars);

  int32_t status = OpenAndCheck();
  if (status != kCapOk) Log(status, __LINE__);
  return status;
}

// Goes from model name to model index, from there to the file's path, and then checks the content.
// Header and block are decoded into locals and moved into the object only after every check has
// passed, so a refused file never turns HasFileData on.
int32_t VPCapabilities::OpenAndCheck() {
  model_index_ = CapModelIndex(real_name_.c_str());
  if (model_index_ == kNoModel) return kCapErrNoFile;

  char16_t path[kPathChars + 1] = {};
  // An empty directory counts as a failure even when the call reports success, since the path
  // would otherwise lack its directory.
  if (CSGetPrinterDriverDir(path, kPathChars) != 0 || !path[0]) return kCapErrNoFile;
  if (CSPathCat(path, kPathChars, CapFileName(model_index_)) != 0) return kCapErrNoFile;
  path_ = path;

  win::File f;
  uint64_t file_size = 0;
  if (!OpenFile(path_, &f, &file_size)) return kCapErrNoFile;
  uint8_t head[kHeaderSize] = {};
  uint8_t block[kBlockSize] = {};
  // The result is judged further down, after decoding. Both arrays start as zeros, so a short file
  // still leaves defined bytes to decode.
  const bool whole = f.ReadAt(0, head, kHeaderSize) && f.ReadAt(kHeaderSize, block, kBlockSize);
  f.Close();

  auto h = std::make_unique<Header>(DecodeHeader(head));
  auto b = std::make_unique<Block>(DecodeBlock(block));
  // The stated length is compared with the low 16 bits of the real size, so a file of 70000 bytes
  // must state 4464.
  bool valid = whole && h->version == kVersion && h->length == uint16_t(file_size) &&
               b->start_mark == kStartMark && b->end_mark == kEndMark;
  // Every area the header names must lie inside the file, and the tables
  // must hold what their counts say: a file that points past its end is as
  // malformed as one with a wrong mark.
  if (valid) {
    const Area areas[] = {h->print_modes, h->media, h->escape_table, h->escape_data, h->assistant, h->kind7};
    for (const Area& a : areas) valid = valid && AreaFits(a.offset, a.size, file_size);
    // Papers and events carry a count besides their size, so the two must agree exactly. The media
    // area has only a size, which must be a whole number of records.
    valid = valid && AreaFits(h->papers.offset, h->papers.size, file_size) &&
            AreaFits(h->events.offset, h->events.size, file_size) && h->papers.count <= kMaxPapers &&
            h->papers.size == h->papers.count * kPaperRecordSize &&
            h->events.size == h->events.count * kEventRecordSize && h->media.size % kMediaRecordSize == 0;
  }
  if (!valid) {
    // Reached only by a file that opened but failed the checks; an unknown model or a file that
    // cannot be opened has returned earlier without a message box.
    DlgMessageBox(nullptr, u"Invalid CVC file", u"VPCapabilities", win::kMbOk);
    return kCapErrBadFile;
  }
  header_ = std::move(h);
  block_ = std::move(b);
  return kCapOk;
}

// Opens and measures the file anew on each call, so a file cut short since OpenAndCheck is noticed
// here. The position counts from the start of the file, not of an area.
int32_t VPCapabilities::ReadFileArea(uint32_t pos, uint32_t size, void* out) const {
  win::File f;
  uint64_t file_size = 0;
  if (!OpenFile(path_, &f, &file_size)) return kCapErrNoFile;
  if (uint64_t(pos) + size > file_size) return kCapErrBadFile;
  // Comes after the bounds check, so an empty read past the end still fails. Within the file it
  // succeeds without using out, which may be null for an empty vector.
  if (size == 0) return kCapOk;
  return f.ReadAt(pos, out, size) ? kCapOk : kCapErrBadFile;
}

// ---- tables ------------------------------------------------------------------

int32_t VPCapabilities::LoadTable(uint16_t table) {
  if (table > 2) return kCapErrBadArg;
  if (!HasFileData()) return kCapErrBadArg;
  // A loaded table is answered without the lock. This acquire pairs with the release store below:
  // a thread that sees true also sees the filled vector.
  if (loaded_[table].load(std::memory_order_acquire)) return kCapOk;
  std::lock_guard<std::mutex> hold(table_lock_);
  // Another thread may have loaded the table while this one waited for the lock, and loading it
  // again would append every record a second time.
  if (loaded_[table].load(std::memory_order_relaxed)) return kCapOk;
  int32_t status = ReadTable(table);
  // Set only on success, so a failed load is tried again by the next call. ReadTable appends
  // nothing before its read has succeeded, so the retry does not start with leftover records.
  if (status == kCapOk) loaded_[table].store(true, std::memory_order_release);
  return status;
}

// Takes the table's place and record size from the header, reads it in one piece and decodes it
// record by record. It appends to the shared vectors, so it must run under table_lock_, as
// LoadTable does.
int32_t VPCapabilities::ReadTable(uint16_t table) {
  uint16_t offset = 0, count = 0;
  size_t record = 0;
  switch (table) {
    case 0:
      offset = header_->papers.offset;
      count = header_->papers.count;
      record = kPaperRecordSize;
      if (count > kMaxPapers || header_->papers.size != count * record) return kCapErrBadFile;
      break;
    case 1:
      offset = header_->events.offset;
      count = header_->events.count;
      record = kEventRecordSize;
      if (header_->events.size != count * record) return kCapErrBadFile;
      break;
    // LoadTable lets only 0 to 2 through, so this is table 2, the media types. Their number comes
    // from dividing the size by the record size.
    default:
      offset = header_->media.offset;
      record = kMediaRecordSize;
      if (header_->media.size % record != 0) return kCapErrBadFile;
      count = uint16_t(header_->media.size / record);
      break;
  }
  std::vector<uint8_t> bytes(size_t(count) * record);
  // An empty table counts as loaded without the file being opened.
  if (count) {
    int32_t status = ReadFileArea(offset, uint32_t(bytes.size()), bytes.data());
    if (status != kCapOk) return status;
  }
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + i * record;
    switch (table) {
      case 0: papers_.push_back(DecodePaper(p)); break;
      case 1: events_.push_back(DecodeEvent(p)); break;
      default: media_.push_back(DecodeMedia(p)); break;
    }
  }
  return kCapOk;
}

// ---- names and fixed data ----------------------------------------------------

int32_t VPCapabilities::GetVPCVersion(Version* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  out->version = header_->version;
  return kCapOk;
}

int32_t VPCapabilities::GetFriendlyName(char16_t* buffer, uint32_t size) const {
  if (!HasFileData()) return kCapErrBadArg;
  return CopyText(printer_, buffer, size);
}

int32_t VPCapabilities::GetRealName(char16_t* buffer, uint32_t size) const {
  if (!HasFileData()) return kCapErrBadArg;
  return CopyText(real_name_, buffer, size);
}

int32_t VPCapabilities::GetModelName(char16_t* buffer, uint32_t size) const {
  if (!HasFileData()) return kCapErrBadArg;
  return CopyText(FieldText(block_->model_name), buffer, size);
}

int32_t VPCapabilities::GetPrtResFileName(char16_t* buffer, uint32_t size) const {
  if (!HasFileData()) return kCapErrBadArg;
  return CopyText(FieldText(block_->resource_module), buffer, size);
}

int32_t VPCapabilities::GetPrinterIndex(uint16_t* out) const {
  // The index is slot 10 of encap, which GetEncapsulatorData also hands out, as value[9].
  if (!HasFileData() || !out) return kCapErrBadArg;
  *out = uint16_t(block_->encap[10]);
  return kCapOk;
}

int32_t VPCapabilities::GetDotwellIndex(uint16_t* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  *out = block_->halftone_index;
  return kCapOk;
}

int32_t VPCapabilities::GetBasicInfo(BASICINFO* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  // The file holds 16 bytes of each field; the rest stays the caller's.
  out->word1 = block_->basic_word1;
  out->word2 = block_->basic_word2;
  out->value3 = block_->basic_value3;
  out->value4 = block_->basic_value4;
  out->value5 = block_->basic_value5;
  std::memcpy(out->field6, block_->basic_field6, 16);
  std::memcpy(out->field7, block_->basic_field7, 16);
  return kCapOk;
}

int32_t VPCapabilities::GetDefaults(DEFAULTS* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  out->word = block_->defaults;
  return kCapOk;
}

int32_t VPCapabilities::GetEncapsulatorData(EncapsulatorData* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  // Slots count from 1 in the block and from 0 in the output, so encap[1] goes to value[0].
  // Skipping 7 leaves value[6] as the caller set it.
  for (int n = 1; n <= 10; ++n)
    if (n != 7) out->value[n - 1] = block_->encap[n];
  return kCapOk;
}

int32_t VPCapabilities::GetDataCommPathData(DataCommPathData* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  out->flags1 = block_->path_flags1;
  out->flags2 = block_->path_flags2;
  return kCapOk;
}

int32_t VPCapabilities::GetPaperInfo(PAPERINFO* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  out->value1 = block_->paper_info1;
  out->value2 = block_->paper_info2;
  return kCapOk;
}

int32_t VPCapabilities::GetLinkInfo(LINKINFO* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  // The length is that of the output field, so the block's field must never be the smaller one.
  std::memcpy(out->file, block_->help_files, sizeof(out->file));
  return kCapOk;
}

int32_t VPCapabilities::GetUISettings(UISETTINGS* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  // The words are handed out as signed here: 0xFFFF in the file reads as -1.
  for (size_t i = 0; i < kUiWords; ++i) out->word[i] = int16_t(block_->ui_words[i]);
  out->flags = block_->ui_flags;
  out->template_flags = block_->template_flags;
  out->value3 = block_->ui_value3;
  return kCapOk;
}

int32_t VPCapabilities::GetUIFlags(uint32_t* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  *out = block_->ui_flags;
  return kCapOk;
}

int32_t VPCapabilities::GetBillBoardTemplate(uint16_t* out) const {
  // GetUITemplates looks at words 0 to 16 only, so word 18 never appears in its list.
  if (!HasFileData() || !out) return kCapErrBadArg;
  *out = block_->ui_words[18];
  return kCapOk;
}

int32_t VPCapabilities::GetUITemplates(uint16_t* ids, uint16_t count) const {
  if (!HasFileData() || !ids || count == 0) return kCapErrBadArg;
  // Template bit of each odd user-interface word 1, 3, ..., 17.
  static constexpr uint32_t kBits[9] = {0x001, 0x002, 0x004, 0x008, 0x100, 0x020, 0x040, 0x080, 0x200};
  uint16_t n = 0;
  // Stops one entry early to keep room for the closing 0. Flags 0x105 select words 0, 4 and 8, but
  // with count 3 only words 0 and 4 are written before the 0; with count 1 the list is just the 0.
  for (int i = 0; i < 9 && n + 1 < count; ++i)
    if (block_->template_flags & kBits[i]) ids[n++] = block_->ui_words[2 * i];
  ids[n] = 0;
  return kCapOk;
}

int32_t VPCapabilities::FindVideo(uint32_t link_code, char16_t* buffer, uint32_t size) const {
  if (!HasFileData() || !buffer || size == 0) return kCapErrBadArg;
  // Emptied before the search, so a file name too long for the buffer leaves an empty text, as a
  // miss does.
  buffer[0] = 0;
  for (const VideoEntry& v : block_->videos) {
    // A link of 0 ends the list. It is tested before the match, so link code 0 finds nothing.
    if (v.link == 0) break;
    if (v.link == link_code) return CopyText(FieldText(v.file), buffer, size);
  }
  return kCapErrNotAvailable;
}

// ---- events, data areas, media -----------------------------------------------

int32_t VPCapabilities::GetEventInfo(EVENT_TYPE event, EventInfo* out) {
  if (!HasFileData() || !out) return kCapErrBadArg;
  if (event > 63) {
    *out = EventInfo{};
    return Log(kCapErrEvent, __LINE__);
  }
  int32_t status = LoadTable(1);
  if (status != kCapOk) return status;
  // The search starts from this answer, so an event missing from the table is still a success. If
  // an id occurs twice, the first record counts.
  EventInfo r{event, 0, 0, 0};
  for (const EventRecord& e : events_)
    if (e.event == event) {
      r = {e.event, e.priority, e.value3, e.error_code};
      break;
    }
  *out = r;
  return kCapOk;
}

// Uses header_ unchecked, so callers must test HasFileData first.
Area VPCapabilities::AreaOfKind(uint16_t kind) const {
  switch (kind) {
    case kPrintModes: return header_->print_modes;
    case kAssistantPages: return header_->assistant;
    case kMediaTypes: return header_->media;
    case kKind7: return header_->kind7;
    default: return {};
  }
}

int32_t VPCapabilities::GetPrinterDataStats(GPDPARAMS* params) const {
  if (!HasFileData() || !params || params->kind < kPrintModes || params->kind > kKind7) return kCapErrBadArg;
  // Leaves params ready to be passed to GetPrtData, which then fetches the whole area into a
  // buffer of at least size bytes.
  const Area a = AreaOfKind(params->kind);
  params->offset = 0;
  params->size = a.size;
  params->present = a.size > 0 ? 1 : 0;
  return kCapOk;
}

int32_t VPCapabilities::GetPrtData(const GPDPARAMS* params, void* buffer, uint32_t buffer_size) const {
  if (!HasFileData() || !params || !buffer || params->kind < kPrintModes || params->kind > kKind7)
    return kCapErrBadArg;
  if (params->size > buffer_size) return kCapErrBadArg;
  const Area a = AreaOfKind(params->kind);
  // The caller's offset counts from the start of the kind's data. In an area of 100 bytes, offset
  // 60 with size 40 passes and size 41 is refused.
  if (uint32_t(params->offset) + params->size > a.size) return kCapErrBadArg;
  return ReadFileArea(uint16_t(a.offset + params->offset), params->size, buffer);
}

int32_t VPCapabilities::GetEscapeSize(uint16_t* out) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  *out = header_->escape_data.size;
  return kCapOk;
}

int32_t VPCapabilities::FillEscapeInfo(EscapeEntry* table, uint32_t table_bytes, uint8_t* data,
                                       uint32_t data_bytes) const {
  if (!HasFileData() || !table || !data) return kCapErrBadArg;
  const Area t = header_->escape_table, d = header_->escape_data;
  // Both buffers are measured before anything is read, and a table that would end in a partial
  // entry is refused.
  if (t.size > table_bytes || d.size > data_bytes || t.size % kEscapeEntrySize != 0) return kCapErrBadArg;
  // The table goes through this buffer and is decoded only after both reads have succeeded, so a
  // failed read leaves the caller's table untouched.
  std::vector<uint8_t> raw(t.size);
  int32_t status = ReadFileArea(t.offset, t.size, raw.data());
  if (status == kCapOk) status = ReadFileArea(d.offset, d.size, data);
  if (status != kCapOk) return status;
  for (size_t i = 0; i < raw.size() / kEscapeEntrySize; ++i) {
    const uint8_t* p = raw.data() + i * kEscapeEntrySize;
    table[i] = {GetU16(p), GetU16(p + 2), GetU16(p + 4)};
  }
  return kCapOk;
}

// Needs a successful LoadTable(2) first; before that the list is empty and every id looks unknown.
// The pointer leads into media_, so it lasts only while that vector is left unchanged.
const MediaTypeRecord* VPCapabilities::FindMedia(uint16_t media) const {
  for (const MediaTypeRecord& m : media_)
    if (m.id == media) return &m;
  return nullptr;
}

// The answer 0 covers a null argument and a failed load as well as an unknown media, and in the
// first two cases the quality is not touched.
int32_t VPCapabilities::IsValidMediaType(uint16_t media, uint16_t* quality) {
  if (!HasFileData() || !quality) return 0;
  if (LoadTable(2) != kCapOk) return 0;
  if (const MediaTypeRecord* m = FindMedia(media)) {
    *quality = QualityOnMedia(*m, *quality);
    return 1;
  }
  // An unknown media has no record of its own, so the default quality of the table's first record
  // is used.
  if (!media_.empty()) *quality = QualityOfCode(media_.front().default_quality, *quality);
  return 0;
}

int32_t VPCapabilities::GetGDIRes(uint16_t media, uint16_t quality_index, uint32_t high_res, Res_2d* out) {
  if (!HasFileData() || !out) return kCapErrBadArg;
  int32_t status = LoadTable(2);
  if (status != kCapOk) return status;
  if (media_.empty()) return kCapErrBadArg;
  // Stands unless the media is known, the index is 0 to 2 and ResolutionOfCode accepts the code. A
  // media missing from the table is therefore no error, while an empty table is.
  Res_2d r{300, 300};
  const MediaTypeRecord* m = FindMedia(media);
  if (m && quality_index <= 2) {
    uint16_t x, y;
    if (ResolutionOfCode(m->resolution[quality_index], &x, &y)) r = {x, y};
  }
  // Comes last so that it overrides the table: media 0x8001 with index 0 and a nonzero high_res
  // gives 600 x 600 even when the table does not know that media.
  if ((media & 0x8000) && quality_index == 0 && high_res) r = {600, 600};
  *out = r;
  return kCapOk;
}

int32_t VPCapabilities::GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c) {
  if (!HasFileData() || !out) return kCapErrBadArg;
  int32_t status = LoadTable(2);
  if (status != kCapOk) return status;
  if (media_.empty()) return kCapErrBadArg;
  // Must come before the range check, which would refuse 24.
  if (c == 24) c = 21;
  // The 27 records of a class lie in the order a (10-12), b (0-2), c (20-22);
  // selectors outside those ranges would address another class's records.
  if (a < 10 || a > 12 || b > 2 || c < 20 || c > 22) return kCapErrBadArg;
  const MediaTypeRecord* m = FindMedia(media);
  // An unknown media uses the records of class 0 rather than failing.
  const uint32_t k = m ? m->mode_class : 0;
  const uint32_t offset = PrintModeOffset(k, a, b, c);
  // A class beyond the print-mode data is a fault of the file.
  if (offset + kPrintModeSize > header_->print_modes.size) return Log(kCapErrBadFile, __LINE__);
  // The offset is relative to the print-mode data, and GetPrtData turns it into a file position.
  // The record is not kept, so each call reads the file again.
  GPDPARAMS p{kPrintModes, uint16_t(offset), uint16_t(kPrintModeSize), 1};
  return GetPrtData(&p, out->bytes, sizeof(out->bytes));
}
