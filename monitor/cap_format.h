#pragma once
// The capability file's byte layout: a 52-byte header, the 1,544-byte
// printer block at offset 52, then tables and data areas wherever the header
// points. Little-endian throughout. Decoding and encoding are kept together
// so that the reader and the model compiler cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>

namespace capfile {

constexpr uint16_t kVersion = 13;
constexpr size_t kHeaderSize = 52;
constexpr size_t kBlockOffset = 52;
constexpr size_t kBlockSize = 1544;
constexpr size_t kFixedSize = kHeaderSize + kBlockSize;
constexpr uint32_t kStartMark = 0x87654321;
constexpr uint32_t kEndMark = 0x12345678;

constexpr size_t kPaperRecordSize = 26;
constexpr size_t kEventRecordSize = 16;
constexpr size_t kMediaRecordSize = 20;
constexpr size_t kPrintModeSize = 134;
constexpr size_t kAssistantPageSize = 108;
constexpr size_t kEscapeEntrySize = 6;
constexpr size_t kMaxPapers = 32;
constexpr size_t kModesPerClass = 27;
constexpr size_t kHelpFiles = 7;
constexpr size_t kHelpNameChars = 40;
constexpr size_t kVideos = 20;
constexpr size_t kVideoNameChars = 14;
constexpr size_t kUiWords = 19;
constexpr size_t kModelNameChars = 64;
constexpr size_t kResourceNameChars = 20;

// Printer-data kinds of the header's descriptors.
enum DataKind : uint16_t { kPrintModes = 4, kAssistantPages = 5, kMediaTypes = 6, kKind7 = 7 };

// One area of the file. Offsets are 16-bit: a stored 32-bit offset is read
// by its low half only.
struct Area {
  uint16_t offset = 0;
  uint16_t size = 0;  // 0: absent
};

struct Table {
  uint16_t offset = 0;
  uint16_t count = 0;
  uint16_t size = 0;
};

struct Header {
  uint16_t version = 0;
  uint16_t length = 0;  // low 16 bits of the file's size
  Area print_modes;     // kind 4
  Table papers;
  Area media;           // kind 6
  Table events;
  Area escape_table;
  Area escape_data;
  Area assistant;       // kind 5
  Area kind7;
};

struct VideoEntry {
  char16_t file[kVideoNameChars] = {};
  uint32_t link = 0;
};

struct Block {
  uint32_t start_mark = 0;
  char16_t model_name[kModelNameChars] = {};
  char16_t resource_module[kResourceNameChars] = {};
  uint16_t basic_word1 = 0, basic_word2 = 0;
  uint32_t basic_value3 = 0, basic_value4 = 0, basic_value5 = 0;
  uint8_t basic_field6[16] = {};
  uint8_t basic_field7[16] = {};
  uint32_t defaults = 0;
  uint32_t encap[11] = {};  // values 1-10 by number; 7 is not stored in the file
  uint16_t halftone_index = 0;
  uint32_t path_flags1 = 0, path_flags2 = 0;
  uint32_t paper_info1 = 0, paper_info2 = 0;
  uint16_t custom_min_width = 0, custom_max_width = 0;
  uint16_t custom_min_height = 0, custom_max_height = 0;
  char16_t help_files[kHelpFiles][kHelpNameChars] = {};
  uint8_t reserved[4] = {};
  VideoEntry videos[kVideos];
  uint16_t ui_words[kUiWords] = {};  // words 1-19
  uint32_t ui_flags = 0, template_flags = 0, ui_value3 = 0;
  uint32_t end_mark = 0;
};

struct PaperRecord {
  uint16_t id = 0;
  // width, height, min left/right/top/bottom, left/right/top/bottom,
  // portrait angle, landscape angle; lengths in 1/2400 inch
  uint16_t v[12] = {};
};

struct MediaTypeRecord {
  uint16_t id = 0;
  uint16_t mode_class = 0;
  uint16_t default_quality = 0;  // 1, 2 or 4 for quality 0, 1, 2
  uint8_t quality_flags = 0;     // bit q: quality q is replaced by the default
  uint8_t reserved = 0;
  uint32_t resolution[3] = {};   // resolution code per quality index
};

struct EventRecord {
  uint32_t event = 0;
  int32_t priority = 0;
  uint32_t value3 = 0;
  uint32_t error_code = 0;
};

// Little-endian field access.
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

Header DecodeHeader(const uint8_t (&bytes)[kHeaderSize]);
void EncodeHeader(const Header& h, uint8_t (&bytes)[kHeaderSize]);
Block DecodeBlock(const uint8_t (&bytes)[kBlockSize]);
void EncodeBlock(const Block& b, uint8_t (&bytes)[kBlockSize]);

PaperRecord DecodePaper(const uint8_t* p);  // kPaperRecordSize bytes
void EncodePaper(const PaperRecord& r, uint8_t* p);
MediaTypeRecord DecodeMedia(const uint8_t* p);  // kMediaRecordSize bytes
void EncodeMedia(const MediaTypeRecord& r, uint8_t* p);
EventRecord DecodeEvent(const uint8_t* p);  // kEventRecordSize bytes
void EncodeEvent(const EventRecord& r, uint8_t* p);

// The quality of a default-quality code: 1, 2 and 4 give quality 0, 1 and
// 2; another code keeps `quality`.
uint16_t QualityOfCode(uint16_t code, uint16_t quality);

// The quality a job asking for `quality` gets on this media: a quality that
// the media replaces, or one outside 0-2, becomes the media's default.
uint16_t QualityOnMedia(const MediaTypeRecord& m, uint16_t quality);

// Where the print mode of mode class k for content a (10-12), quality b
// (0-2) and pen set c (20-22) lies in the print-mode data: the 27 records
// of a class in the order a, b, c.
constexpr uint32_t PrintModeOffset(uint32_t k, uint32_t a, uint32_t b, uint32_t c) {
  return uint32_t(kPrintModeSize) * (uint32_t(kModesPerClass) * k + 9u * a + 3u * b + c - 110u);
}

// Resolution codes of the media table: x and y dots per inch; false for a
// code the format does not define.
bool ResolutionOfCode(uint32_t code, uint16_t* x, uint16_t* y);

}  // namespace capfile
