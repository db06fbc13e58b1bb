/*
 * Converts the fixed header, the printer block and the paper, media and event records between
 * little-endian bytes and structs, and turns quality and resolution codes into plain values. Each
 * decoder has an encoder that uses the same offsets, so a layout change must be made in both. The
 * decoders copy what they find without judging it: versions, marks and codes come out as stored.
 * Record functions take a bare pointer and rely on the caller for enough bytes, while header and
 * block sizes are fixed by the array types.
 */
#include "monitor/cap_format.h"

namespace capfile {

namespace {

// Block offsets of the fields (the printer block starts at file offset 52).
enum : size_t {
  // The fields follow one another without gaps and fill the block: the last, at 1540, takes four
  // bytes and ends at 1544. Widening one field therefore moves every offset after it.
  kStart = 0,
  kModel = 4,
  kResModule = 132,
  kBasic1 = 172,
  kBasic2 = 174,
  kBasic3 = 176,
  kBasic4 = 180,
  kBasic5 = 184,
  kBasic6 = 188,
  kBasic7 = 204,
  kDefaults = 220,
  kEncap8 = 224,
  kEncap1 = 228,
  kEncap2 = 232,
  kEncap9 = 236,
  kEncap10 = 240,
  // This field has only two bytes, so the 32-bit values after it start at 246, not on a multiple
  // of four. A struct laid over the bytes would normally be padded here, which is one reason for
  // access by offset.
  kHalftone = 244,
  kEncap3 = 246,
  kEncap4 = 250,
  kEncap5 = 254,
  kEncap6 = 258,
  kPath1 = 262,
  kPath2 = 266,
  kPaperInfo2 = 270,
  kPaperInfo1 = 274,
  kCustom = 278,
  kHelp = 286,
  kReserved = 846,
  kVideoList = 850,
  kUiWordsAt = 1490,
  kUiFlags = 1528,
  kTemplateFlags = 1532,
  kUiValue3 = 1536,
  kEnd = 1540,
};

// Encapsulation values 1-10 (7 excepted) and where each lies in the block.
constexpr struct {
  // The file does not keep these values in number order, so each number is paired with its place;
  // decoder and encoder both walk this one list.
  int number;
  size_t at;
} kEncapAt[] = {{8, kEncap8}, {1, kEncap1}, {2, kEncap2}, {9, kEncap9}, {10, kEncap10},
                {3, kEncap3}, {4, kEncap4}, {5, kEncap5}, {6, kEncap6}};

// Copies the full width of the field, zeros included. A text that fills its field has no
// terminator, so readers must respect the field's length.
void GetText(const uint8_t* p, char16_t* out, size_t chars) {
  for (size_t i = 0; i < chars; ++i) out[i] = char16_t(GetU16(p + 2 * i));
}
void PutText(uint8_t* p, const char16_t* text, size_t chars) {
  for (size_t i = 0; i < chars; ++i) PutU16(p + 2 * i, uint16_t(text[i]));
}

// The descriptor takes six bytes: a 32-bit offset, then a 16-bit size at +4. The offset's upper
// half, at +2, is skipped.
Area GetArea32(const uint8_t* p) { return {GetU16(p), GetU16(p + 4)}; }
// The 16-bit offset is widened to 32 bits, so the upper half is written as zero.
void PutArea32(uint8_t* p, Area a) {
  PutU32(p, a.offset);
  PutU16(p + 4, a.size);
}
Table GetTable(const uint8_t* p) { return {GetU16(p), GetU16(p + 2), GetU16(p + 4)}; }
void PutTable(uint8_t* p, Table t) {
  PutU16(p, t.offset);
  PutU16(p + 2, t.count);
  PutU16(p + 4, t.size);
}

}  // namespace

Header DecodeHeader(const uint8_t (&b)[kHeaderSize]) {
  Header h;
  h.version = GetU16(b);
  h.length = GetU16(b + 2);
  h.print_modes = GetArea32(b + 4);
  h.papers = GetTable(b + 10);
  h.media = GetArea32(b + 16);
  h.events = GetTable(b + 22);
  h.escape_table = GetArea32(b + 28);
  h.escape_data = GetArea32(b + 34);
  h.assistant = GetArea32(b + 40);
  h.kind7 = GetArea32(b + 46);
  return h;
}

// Decoding and encoding again restores the header except for the upper halves of the 32-bit
// offsets, which become zero.
void EncodeHeader(const Header& h, uint8_t (&b)[kHeaderSize]) {
  for (auto& x : b) x = 0;
  PutU16(b, h.version);
  PutU16(b + 2, h.length);
  PutArea32(b + 4, h.print_modes);
  PutTable(b + 10, h.papers);
  PutArea32(b + 16, h.media);
  PutTable(b + 22, h.events);
  PutArea32(b + 28, h.escape_table);
  PutArea32(b + 34, h.escape_data);
  PutArea32(b + 40, h.assistant);
  PutArea32(b + 46, h.kind7);
}

Block DecodeBlock(const uint8_t (&b)[kBlockSize]) {
  Block k;
  k.start_mark = GetU32(b + kStart);
  GetText(b + kModel, k.model_name, kModelNameChars);
  GetText(b + kResModule, k.resource_module, kResourceNameChars);
  k.basic_word1 = GetU16(b + kBasic1);
  k.basic_word2 = GetU16(b + kBasic2);
  k.basic_value3 = GetU32(b + kBasic3);
  k.basic_value4 = GetU32(b + kBasic4);
  k.basic_value5 = GetU32(b + kBasic5);
  for (size_t i = 0; i < 16; ++i) {
    k.basic_field6[i] = b[kBasic6 + i];
    k.basic_field7[i] = b[kBasic7 + i];
  }
  k.defaults = GetU32(b + kDefaults);
  // encap is indexed by value number; entries 0 and 7 are not in the list and keep their initial
  // 0.
  for (const auto& e : kEncapAt) k.encap[e.number] = GetU32(b + e.at);
  k.halftone_index = GetU16(b + kHalftone);
  k.path_flags1 = GetU32(b + kPath1);
  k.path_flags2 = GetU32(b + kPath2);
  k.paper_info2 = GetU32(b + kPaperInfo2);
  k.paper_info1 = GetU32(b + kPaperInfo1);
  k.custom_min_width = GetU16(b + kCustom);
  k.custom_max_width = GetU16(b + kCustom + 2);
  k.custom_min_height = GetU16(b + kCustom + 4);
  k.custom_max_height = GetU16(b + kCustom + 6);
  // Each name takes 40 characters of two bytes, so name 1 starts at 286 + 80 = 366 and the seventh
  // ends at 846, where the reserved bytes begin.
  for (size_t i = 0; i < kHelpFiles; ++i) GetText(b + kHelp + i * kHelpNameChars * 2, k.help_files[i], kHelpNameChars);
  for (size_t i = 0; i < 4; ++i) k.reserved[i] = b[kReserved + i];
  for (size_t i = 0; i < kVideos; ++i) {
    // An entry is 32 bytes: 14 characters in 28 bytes, then the link at +28. Entry 1 starts at 850
    // + 32 = 882.
    const uint8_t* v = b + kVideoList + i * 32;
    GetText(v, k.videos[i].file, kVideoNameChars);
    k.videos[i].link = GetU32(v + 28);
  }
  for (size_t i = 0; i < kUiWords; ++i) k.ui_words[i] = GetU16(b + kUiWordsAt + 2 * i);
  k.ui_flags = GetU32(b + kUiFlags);
  k.template_flags = GetU32(b + kTemplateFlags);
  k.ui_value3 = GetU32(b + kUiValue3);
  k.end_mark = GetU32(b + kEnd);
  return k;
}

// Since the fields cover the whole block, encoding an unchanged decoded block gives back the same
// bytes, reserved ones included. A value set in encap[0] or encap[7] is not written.
void EncodeBlock(const Block& k, uint8_t (&b)[kBlockSize]) {
  for (auto& x : b) x = 0;
  PutU32(b + kStart, k.start_mark);
  PutText(b + kModel, k.model_name, kModelNameChars);
  PutText(b + kResModule, k.resource_module, kResourceNameChars);
  PutU16(b + kBasic1, k.basic_word1);
  PutU16(b + kBasic2, k.basic_word2);
  PutU32(b + kBasic3, k.basic_value3);
  PutU32(b + kBasic4, k.basic_value4);
  PutU32(b + kBasic5, k.basic_value5);
  for (size_t i = 0; i < 16; ++i) {
    b[kBasic6 + i] = k.basic_field6[i];
    b[kBasic7 + i] = k.basic_field7[i];
  }
  PutU32(b + kDefaults, k.defaults);
  for (const auto& e : kEncapAt) PutU32(b + e.at, k.encap[e.number]);
  PutU16(b + kHalftone, k.halftone_index);
  PutU32(b + kPath1, k.path_flags1);
  PutU32(b + kPath2, k.path_flags2);
  PutU32(b + kPaperInfo2, k.paper_info2);
  PutU32(b + kPaperInfo1, k.paper_info1);
  PutU16(b + kCustom, k.custom_min_width);
  PutU16(b + kCustom + 2, k.custom_max_width);
  PutU16(b + kCustom + 4, k.custom_min_height);
  PutU16(b + kCustom + 6, k.custom_max_height);
  for (size_t i = 0; i < kHelpFiles; ++i) PutText(b + kHelp + i * kHelpNameChars * 2, k.help_files[i], kHelpNameChars);
  for (size_t i = 0; i < 4; ++i) b[kReserved + i] = k.reserved[i];
  for (size_t i = 0; i < kVideos; ++i) {
    uint8_t* v = b + kVideoList + i * 32;
    PutText(v, k.videos[i].file, kVideoNameChars);
    PutU32(v + 28, k.videos[i].link);
  }
  for (size_t i = 0; i < kUiWords; ++i) PutU16(b + kUiWordsAt + 2 * i, k.ui_words[i]);
  PutU32(b + kUiFlags, k.ui_flags);
  PutU32(b + kTemplateFlags, k.template_flags);
  PutU32(b + kUiValue3, k.ui_value3);
  PutU32(b + kEnd, k.end_mark);
}

PaperRecord DecodePaper(const uint8_t* p) {
  PaperRecord r;
  r.id = GetU16(p);
  // The id fills bytes 0-1, so v[0] is at 2 and v[11] at 24, which ends the record at 26 bytes.
  for (int i = 0; i < 12; ++i) r.v[i] = GetU16(p + 2 + 2 * i);
  return r;
}

void EncodePaper(const PaperRecord& r, uint8_t* p) {
  PutU16(p, r.id);
  for (int i = 0; i < 12; ++i) PutU16(p + 2 + 2 * i, r.v[i]);
}

MediaTypeRecord DecodeMedia(const uint8_t* p) {
  MediaTypeRecord r;
  r.id = GetU16(p);
  r.mode_class = GetU16(p + 2);
  r.default_quality = GetU16(p + 4);
  r.quality_flags = p[6];
  r.reserved = p[7];
  // One code per quality index, at 8, 12 and 16; they are stored raw, and ResolutionOfCode turns
  // them into dots per inch.
  for (int i = 0; i < 3; ++i) r.resolution[i] = GetU32(p + 8 + 4 * i);
  return r;
}

void EncodeMedia(const MediaTypeRecord& r, uint8_t* p) {
  PutU16(p, r.id);
  PutU16(p + 2, r.mode_class);
  PutU16(p + 4, r.default_quality);
  p[6] = r.quality_flags;
  p[7] = r.reserved;
  for (int i = 0; i < 3; ++i) PutU32(p + 8 + 4 * i, r.resolution[i]);
}

EventRecord DecodeEvent(const uint8_t* p) {
  // The priority is signed: stored bytes FF FF FF FF give -1.
  return {GetU32(p), int32_t(GetU32(p + 4)), GetU32(p + 8), GetU32(p + 12)};
}

void EncodeEvent(const EventRecord& r, uint8_t* p) {
  PutU32(p, r.event);
  PutU32(p + 4, uint32_t(r.priority));
  PutU32(p + 8, r.value3);
  PutU32(p + 12, r.error_code);
}

uint16_t QualityOfCode(uint16_t code, uint16_t quality) {
  return code == 1 ? 0 : code == 2 ? 1 : code == 4 ? 2 : quality;
}

uint16_t QualityOnMedia(const MediaTypeRecord& m, uint16_t quality) {
  // The range test comes first so that the shift is made only for 0-2. With quality_flags 4 and
  // default_quality 2, quality 2 meets bit 4 and becomes quality 1, while quality 0 stays. The
  // default is not tested against the flags in turn, and an unknown default code leaves the
  // request as it was, even above 2.
  const bool replaced = quality > 2 || (m.quality_flags & (1u << quality));
  return replaced ? QualityOfCode(m.default_quality, quality) : quality;
}

bool ResolutionOfCode(uint32_t code, uint16_t* x, uint16_t* y) {
  static constexpr struct {
    uint32_t code;
    uint16_t x, y;
  } kCodes[] = {{1, 75, 75}, {2, 150, 75}, {4, 150, 150}, {8, 300, 150}, {16, 300, 300}, {32, 600, 300}, {64, 600, 600}};
  // Codes are compared whole, not as bit sets: 8 gives 300 by 150, but 3 matches nothing. Without
  // a match x and y keep their old contents, so the caller must look at the result first.
  for (const auto& c : kCodes)
    if (c.code == code) {
      *x = c.x;
      *y = c.y;
      return true;
    }
  return false;
}

}  // namespace capfile
