/*
 * Wraps one printer capability object and answers a sheet's questions from it, from a cached media
 * table and from fixed code tables. OpenCapabilities supplies the object; until it succeeds, the
 * forwarding calls answer kNoObject. The media lookups share a byte buffer that is filled on the
 * first question and dropped by the next successful open. The paper and bin conversions, the
 * layout modes and the symbol sets are static and need no open object.
 */
#include "propui/capabilities_dll.h"

#include <cstring>

namespace {

// Nonzero on purpose: the methods here read a status of 0 as success, so a missing object takes
// the same path as a failed call.
constexpr int32_t kNoObject = -1;
constexpr uint16_t kMediaKind = 6;

struct ModeCode {
  uint16_t mode, code;
};
// First match wins both ways: 398 gives 8, 8, 256 and 512 give 398.
constexpr ModeCode kModeCodeTable[] = {{394, 0}, {397, 32}, {395, 16}, {392, 4},  {398, 8},  {398, 256},
                                       {398, 512}, {396, 0}, {374, 0},  {399, 1}, {399, 2}};

struct SymbolSet {
  uint16_t id, string_id;
};
// The first row is also the pair both lookups fall back to, so 277 and 2511 here must match the
// literals they return.
constexpr SymbolSet kSymbolSetTable[] = {{277, 2511}, {37, 2497},  {21, 2498},  {19, 2499},  {9, 2500},   {83, 2501},
                                         {39, 2502},  {4, 2503},   {38, 2504},  {14, 2505},  {78, 2506},  {174, 2507},
                                         {53, 2508},  {341, 2509}, {373, 2510}, {405, 2512}, {565, 2513}, {308, 2514}};

// Reads a little-endian word byte by byte, so p + at needs no alignment. The caller must ensure
// that at + 1 is still inside the data.
uint16_t Word(const uint8_t* p, size_t at) { return uint16_t(p[at] | p[at + 1] << 8); }

}  // namespace

// On failure the previous object and its media table stay in use. On success the cached table is
// dropped, since it was read through the former object.
int CapabilitiesDll::OpenCapabilities(const char16_t* printer, const char16_t* port) {
  VPCapabilities* caps = nullptr;
  if (VPCapabilities::VPCapGetPointer(caps, printer, port) != 0 || !caps) return 0;
  caps_ = caps;
  media_loaded_ = false;
  media_.clear();
  return 1;
}

int32_t CapabilitiesDll::GetUISettings(UISETTINGS* out) const { return caps_ ? caps_->GetUISettings(out) : kNoObject; }
int32_t CapabilitiesDll::GetUITemplates(uint16_t* ids, uint16_t count) const {
  return caps_ ? caps_->GetUITemplates(ids, count) : kNoObject;
}
int32_t CapabilitiesDll::GetUIFlags(uint32_t* out) const { return caps_ ? caps_->GetUIFlags(out) : kNoObject; }
int32_t CapabilitiesDll::GetPrinterIndex(uint16_t* out) const {
  return caps_ ? caps_->GetPrinterIndex(out) : kNoObject;
}
int32_t CapabilitiesDll::GetPrtResFileName(char16_t* buffer, uint32_t size) const {
  return caps_ ? caps_->GetPrtResFileName(buffer, size) : kNoObject;
}
int32_t CapabilitiesDll::GetPaperList(PAPERLIST* list) const { return caps_ ? caps_->GetPaperList(list) : kNoObject; }
int32_t CapabilitiesDll::GetPaperInfo(PAPERINFO* out) const { return caps_ ? caps_->GetPaperInfo(out) : kNoObject; }
int32_t CapabilitiesDll::GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res,
                                        uint16_t orientation, uint16_t custom_width, uint16_t custom_height) const {
  return caps_ ? caps_->GetPaperFormat(out, paper, x_res, y_res, orientation, custom_width, custom_height)
               : kNoObject;
}
int32_t CapabilitiesDll::GetCustomPaperRange(PAPERRANGE* out, uint16_t x_res, uint16_t y_res) const {
  // Each resolution is defaulted on its own: 0 by 600 is asked as 300 by 600.
  return caps_ ? caps_->GetCustomPaperRange(out, x_res ? x_res : 300, y_res ? y_res : 300) : kNoObject;
}
int32_t CapabilitiesDll::GetBillboardMaxSize(uint16_t* out, uint16_t paper, uint16_t custom_width,
                                             uint16_t custom_height) const {
  return caps_ ? caps_->GetBillboardMaxSize(out, paper, custom_width, custom_height) : kNoObject;
}
int32_t CapabilitiesDll::GetPrinterDataStats(GPDPARAMS* params) const {
  return caps_ ? caps_->GetPrinterDataStats(params) : kNoObject;
}
int32_t CapabilitiesDll::GetPrtData(const GPDPARAMS* params, void* buffer, uint32_t buffer_size) const {
  return caps_ ? caps_->GetPrtData(params, buffer, buffer_size) : kNoObject;
}

// Either output pointer may be null. On a 0 return neither output has been written.
int CapabilitiesDll::PaperSizeInDots(uint16_t paper_code, uint16_t* width, uint16_t* height, uint16_t custom_width,
                                     uint16_t custom_height) const {
  PAPERFORMAT f{};
  if (!caps_ || GetPaperFormat(&f, ConvertPaper(10, paper_code), 300, 300, 1, custom_width, custom_height) != 0)
    return 0;
  if (width) *width = f.width;
  if (height) *height = f.height;
  return 1;
}

uint16_t CapabilitiesDll::ConvertPaper(int32_t kind, uint16_t value) {
  uint16_t out = 0;
  if (VPCapabilities::ConvertPaperSizes(kind, value, &out) == 0) return out;
  return kind == 11 ? 0x600 : kind == 12 ? 2 : 0;
}

uint32_t CapabilitiesDll::ConvertBin(int32_t kind, uint32_t value) {
  uint32_t out = 0;
  return VPCapabilities::ConvertPaperBins(kind, value, &out) == 0 ? out : 0;
}

// Both papers are measured in the same orientation and never turned. With a at 2480 x 3508 and b
// at 2550 x 3300, b is wider but shorter, so the answer is 512.
uint16_t CapabilitiesDll::ComparePaperFit(uint16_t a, uint16_t b) const {
  if (a == b) return 256;
  PAPERFORMAT fa{}, fb{};
  GetPaperFormat(&fa, a, 300, 300, 1, 0, 0);
  GetPaperFormat(&fb, b, 300, 300, 1, 0, 0);
  return fb.width >= fa.width && fb.height >= fa.height ? 256 : 512;
}

void CapabilitiesDll::LoadMediaTable() {
  // Set before anything can fail, so a printer without a readable table is asked once and then
  // counts as having no media until the next successful open.
  media_loaded_ = true;
  media_.clear();
  GPDPARAMS p{};
  p.kind = kMediaKind;
  if (GetPrinterDataStats(&p) != 0 || !p.present) return;
  // Only whole records are kept: a table whose size is no multiple of a
  // record loses its broken tail.
  std::vector<uint8_t> data(p.size);
  if (data.empty() || GetPrtData(&p, data.data(), uint32_t(data.size())) != 0) return;
  // With 20-byte records, 50 bytes are cut to 40. The readers rely on this when they divide the
  // size by the record size.
  data.resize(data.size() / kMediaRecordSize * kMediaRecordSize);
  media_ = std::move(data);
}

// Expects a full class value, not a bare low byte: a stored code 0x0105 has class 0x205, so 0x205
// finds it and 5 does not. The pointer leads into media_ and is good only until the table is
// reloaded or cleared.
const uint8_t* CapabilitiesDll::MediaRecord(uint16_t media_class) {
  if (!media_loaded_) LoadMediaTable();
  if (media_class == 528) media_class = 512;
  for (size_t at = 0; at + kMediaRecordSize <= media_.size(); at += kMediaRecordSize)
    if (MediaClass(Word(media_.data(), at)) == media_class) return media_.data() + at;
  return nullptr;
}

// Returns the stored code, not the class that was searched for. An offset of 0 can mean the first
// record or no record, so check the return value first.
uint16_t CapabilitiesDll::FindMedia(uint16_t media_class, uint32_t* offset) {
  const uint8_t* r = MediaRecord(media_class);
  if (offset) *offset = r ? uint32_t(r - media_.data()) : 0;
  return r ? Word(r, 0) : 0;
}

uint16_t CapabilitiesDll::MediaCount() {
  if (!media_loaded_) LoadMediaTable();
  return uint16_t(media_.size() / kMediaRecordSize);
}

uint16_t CapabilitiesDll::MediaCodeAt(uint16_t index) {
  // MediaCount runs first and loads the table, so the data pointer is taken only once the buffer
  // is filled.
  return index < MediaCount() ? Word(media_.data(), size_t(index) * kMediaRecordSize) : 0;
}

uint16_t CapabilitiesDll::MediaValue(uint16_t media_class, int kind) {
  const uint8_t* r = MediaRecord(media_class);
  if (!r) return 0;
  // The quality words sit at bytes 4 and 6 of the record; other kinds give 0.
  return kind == 1 ? Word(r, 4) : kind == 2 ? Word(r, 6) : 0;
}

// Code 0 is shared by three modes, so the two flags decide before the table is searched. With
// neither flag set, the table's first row gives 394 as well. An unknown code gives 0.
uint16_t CapabilitiesDll::ModeFromCode(uint16_t code, bool first, bool second) {
  if (code == 0 && first && second) return 394;
  if (code == 0 && second) return 374;
  if (code == 0 && first) return 396;
  for (const ModeCode& r : kModeCodeTable)
    if (r.code == code) return r.mode;
  return 0;
}

uint16_t CapabilitiesDll::CodeFromMode(uint16_t mode, bool flag) {
  if (mode == 374 || mode == 396) return 0;
  // The table alone would always yield 1 for mode 399, its first matching row; the flag is what
  // makes code 2 reachable.
  if (mode == 399) return flag ? 1 : 2;
  for (const ModeCode& r : kModeCodeTable)
    if (r.mode == mode) return r.code;
  return 0;
}

// An unlisted id gets the string of set 277, so converting there and back turns it into 277.
uint16_t CapabilitiesDll::SymbolSetString(uint16_t symbol_set) {
  for (const SymbolSet& r : kSymbolSetTable)
    if (r.id == symbol_set) return r.string_id;
  return 2511;
}

uint16_t CapabilitiesDll::SymbolSetFromString(uint16_t string_id) {
  for (const SymbolSet& r : kSymbolSetTable)
    if (r.string_id == string_id) return r.id;
  return 277;
}
