/*
 * Checks a packet stream block by block and gathers its packets into groups. Feed sorts a block
 * into error packet, raw bitmap data, abandon, font query or ordinary packets; ReadPackets cuts
 * the last kind apart and hands the pieces to Accept. A leading packet's present flags fill slots_
 * with the sub-packets it promises, Accept takes them off in that order, and CloseGroup demands
 * that none is left. A bitmap header sets chunks_left_, which makes the following blocks raw data
 * until it reaches 0. The first broken rule stays in error_, and later blocks are counted but not
 * examined.
 */
#include "kernel/tests/km_stream_reader.h"

#include <algorithm>
#include <cstring>

namespace kmtest {
namespace {

// Type bits as the stream defines them.
constexpr uint32_t kEndBit = 0x80000000u;
constexpr uint32_t kBitBlt = 0x1, kStrokeFill = 0x2, kStroke = 0x4, kFill = 0x8, kClip = 0x10, kClipLines = 0x20,
                   kBitmap = 0x80, kLineAttrs = 0x100, kBrush = 0x200, kStretch = 0x400, kPaint = 0x800,
                   kLineTo = 0x1000, kCopyBits = 0x2000, kStartDoc = 0x4000, kStartPage = 0x8000,
                   kStartBanding = 0x10000, kNextBand = 0x20000, kError = 0x40000, kAbandon = 0x100000,
                   kText = 0x200000, kFontQuery = 0x400000, kSuppress = 0x800000;
// Size of a raw data block other than the last: 262145 bytes travel as one block of 262144 and one
// of 1.
constexpr uint32_t kChunk = 262144;
// Third word of an error packet. Feed looks for errors before raw data, so size, type and this
// word together tell an error from a 12-byte piece of bitmap.
constexpr uint32_t kMarker = 0x19283746;

// Built from single bytes because packets follow each other unpadded: after a 49-byte clip packet
// the next word is unaligned.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Error, abandon and font query are absent because Feed handles them as whole blocks; inside a
// packet block they have no size and ReadPackets refuses them.
bool IsLead(uint32_t t) {
  switch (t) {
    case kBitBlt: case kStrokeFill: case kStroke: case kFill: case kBrush: case kStretch: case kPaint:
    case kLineTo: case kCopyBits: case kStartDoc: case kStartPage: case kStartBanding: case kNextBand:
    case kText: case kSuppress:
      return true;
    default:
      return false;
  }
}

// The fixed size of a packet kind; 0 for kinds whose size is in the packet.
uint32_t FixedSize(uint32_t t) {
  switch (t) {
    case kBitBlt: return 88;
    case kStrokeFill: return 52;
    case kStroke: return 40;
    case kFill: return 40;
    case kBrush: return 20;
    case kStretch: return 112;
    case kPaint: return 32;
    case kLineTo: return 56;
    case kCopyBits: return 40;
    case kStartDoc: return 1382;
    case kStartPage: case kStartBanding: case kNextBand: case kSuppress: return 4;
    default: return 0;
  }
}

std::string Block(size_t n) { return "block " + std::to_string(n) + ": "; }

}  // namespace

// The end bit is masked for the lookup only; an unknown type is printed with the word as passed
// in.
std::string TypeName(uint32_t t) {
  switch (t & ~kEndBit) {
    case kBitBlt: return "BitBlt";
    case kStrokeFill: return "StrokeAndFillPath";
    case kStroke: return "StrokePath";
    case kFill: return "FillPath";
    case kClip: return "clip";
    case kClipLines: return "clip lines";
    case kBitmap: return "bitmap header";
    case kLineAttrs: return "line attributes";
    case kBrush: return "brush";
    case kStretch: return "StretchBlt";
    case kPaint: return "Paint";
    case kLineTo: return "LineTo";
    case kCopyBits: return "CopyBits";
    case kStartDoc: return "start of document";
    case kStartPage: return "start of page";
    case kStartBanding: return "start of banding";
    case kNextBand: return "next band";
    case kError: return "error";
    case kAbandon: return "abandon";
    case kText: return "text";
    case kFontQuery: return "font query";
    case kSuppress: return "suppress drawing";
    default: return "type 0x" + [t] {
        char b[16];
        std::snprintf(b, sizeof b, "%X", t);
        return std::string(b);
      }();
  }
}

// A read past the end gives 0 instead of touching foreign memory, so a missing field looks like a
// cleared flag.
uint32_t Packet::U32(size_t off) const { return off + 4 <= bytes.size() ? Le32(&bytes[off]) : 0; }
uint16_t Packet::U16(size_t off) const { return off + 2 <= bytes.size() ? Le16(&bytes[off]) : 0; }

// The pointers lead into this group's own packets and hold only while that vector is unchanged.
std::vector<const Packet*> Group::Of(uint32_t type) const {
  std::vector<const Packet*> out;
  for (const Packet& p : packets)
    if (p.type == type) out.push_back(&p);
  return out;
}

// Keeps the first message only, since later ones would be consequences of it. Feed has already
// counted the current block, hence blocks_ - 1 for a number starting at 0.
int32_t KmStreamReader::Fail(const std::string& what) {
  if (error_.empty()) error_ = Block(blocks_ - 1) + what;
  return 0;
}

bool KmStreamReader::Bad(const std::string& what) {
  Fail(what);
  return false;
}

int32_t KmStreamReader::Feed(const void* data, size_t size) {
  ++blocks_;
  if (!error_.empty()) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  if (size == 0) return Fail("an empty write");
  // A block under 4 bytes gets 0, which matches no type. It can't be refused yet, because the last
  // raw chunk of a bitmap may be 1 to 3 bytes long.
  const uint32_t first = size >= 4 ? Le32(p) : 0;

  // An error packet ends whatever group was open, bitmap data included.
  if (size == 12 && (first & ~kEndBit) == kError && Le32(p + 8) == kMarker) {
    if (!(first & kEndBit)) return Fail("error packet without the group-end bit");
    // The open group is dropped without being recorded. slots_ and end_after_data_ need no reset
    // here: OpenGroup clears the first and the next bitmap header the second.
    open_ = false;
    chunks_left_ = 0;
    Group g;
    g.lead = kError;
    g.error = int32_t(Le32(p + 4));
    groups_.push_back(std::move(g));
    return 1;
  }
  // While data is due the bytes must not be read as packets, whatever their first word looks like;
  // an abandon sent now is judged as data too.
  if (chunks_left_ > 0) return RawBlock(p, size) ? 1 : 0;
  if (size < 4) return Fail(std::to_string(size) + " bytes hold no packet");
  if ((first & ~kEndBit) == kAbandon) {
    if (first != (kEndBit | kAbandon) || size != 4) return Fail("abandon packet not written alone as 0x80100000");
    if (!open_) return Fail("abandon packet outside a group");
    // The group is recorded with the packets it got so far; CloseGroup is bypassed, so sub-packets
    // still owed are no error.
    group_.abandoned = true;
    groups_.push_back(std::move(group_));
    open_ = false;
    return 1;
  }
  if ((first & ~kEndBit) == kFontQuery) {
    if (first != (kEndBit | kFontQuery) || size != 68) return Fail("font query not a 68-byte block 0x80400000");
    if (open_) return Fail("font query inside an open " + TypeName(group_.lead) + " group");
    std::u16string name;
    // The 64 bytes after the type hold 32 UTF-16 units. Without a zero among them the name grows
    // to 32 and is refused below.
    for (size_t i = 4; i + 1 < size && Le16(p + i) != 0; i += 2) name.push_back(char16_t(Le16(p + i)));
    if (name.size() > 31) return Fail("font query name without terminator");
    // Skips type, name and terminator: for a three-letter name, bytes 12 to 67 must be zero.
    for (size_t i = 4 + 2 * (name.size() + 1); i < size; ++i)
      if (p[i] != 0) return Fail("font query not zero-filled after the name");
    font_queries_.push_back(name);
    // A declined font answers 0 but leaves error_ empty, so the stream goes on.
    return !font_answer || font_answer(name) ? 1 : 0;
  }
  if (!ReadPackets(p, size)) return 0;
  // The end bit sits in the block's first word but closes the group only after the block's last
  // packet has been accepted. If that was a bitmap header with data to come, closing waits for
  // RawBlock.
  if (first & kEndBit) {
    if (!open_) return Fail("group-end bit with no group open");
    if (chunks_left_ > 0) {
      end_after_data_ = true;
      return 1;
    }
    if (!CloseGroup()) return 0;
  }
  return 1;
}

bool KmStreamReader::ReadPackets(const uint8_t* p, size_t size) {
  for (size_t pos = 0; pos < size;) {
    size_t left = size - pos;
    if (left < 4) return Bad(std::to_string(left) + " bytes left over after the packets");
    const uint8_t* q = p + pos;
    uint32_t word = Le32(q);
    if (pos > 0 && (word & kEndBit)) return Bad("group-end bit on a packet that does not start the block");
    uint32_t t = word & ~kEndBit;
    // 64 bits wide, so that a huge count in a packet can't wrap round to a size that seems to fit.
    uint64_t need = FixedSize(t);
    switch (t) {
      case kClip: {
        if (left < 17) return Bad("clip packet cut short");
        // A header of 17 bytes and 16 per rectangle: two rectangles make 49.
        uint32_t sz = Le32(q + 9), n = Le32(q + 13);
        if (sz != 17 + 16ull * n) return Bad("clip packet size field " + std::to_string(sz) + " for " + std::to_string(n) + " rectangles");
        if (n > 20) return Bad("clip packet with more than 20 rectangles");
        need = sz;
        break;
      }
      case kClipLines: {
        if (left < 12) return Bad("clip-lines packet cut short");
        uint32_t n = Le32(q + 4), sz = Le32(q + 8);
        if (sz > left) return Bad("clip-lines size field " + std::to_string(sz) + " past the block");
        uint64_t at = 12;
        for (uint32_t i = 0; i < n; ++i) {
          // The record's fixed 24 bytes must lie within sz, itself within the block, before its
          // count at offset 20 is read. Each count adds 8 bytes: one record with 3 entries gives
          // 12 + 24 + 24 = 60.
          if (at + 24 > sz) return Bad("clip-lines record " + std::to_string(i) + " past the size field");
          at += 24 + 8ull * Le32(q + at + 20);
        }
        if (at != sz) return Bad("clip-lines size field " + std::to_string(sz) + " but records take " + std::to_string(at));
        need = sz;
        break;
      }
      case kLineAttrs: {
        if (left < 16) return Bad("line-attributes packet cut short");
        // Room for one 4-byte entry is taken even when the count is 0: counts 0 and 1 both give 20
        // bytes, 3 gives 28.
        need = 16 + 4ull * std::max<uint32_t>(1, Le32(q + 8));
        break;
      }
      case kBitmap: {
        if (pos != 0) return Bad("bitmap header shares its block");
        if (left < 42) return Bad("bitmap header cut short");
        uint32_t n = Le16(q + 36);
        // Two palette entries are the minimum space, so 0 to 2 entries give 50 bytes and 256 give
        // 1066. The header must fill its block exactly.
        need = n <= 2 ? 50 : 42 + 4ull * n;
        if (need != size) return Bad("bitmap header of " + std::to_string(n) + " palette entries in " + std::to_string(size) + " bytes");
        break;
      }
      case kText: {
        if (left < 132) return Bad("text packet cut short");
        uint64_t sz = Le32(q + 4), g = Le32(q + 88);
        uint64_t face = Le32(q + 120), text = Le32(q + 124), pos_off = Le32(q + 128);
        // f is the byte length of the face name with its terminator, taken from where the text
        // starts. With f = 12 and g = 3 the text is at 144, the positions at 152 and the size is
        // 176. A text offset below 132 gives f = 0, which is refused.
        uint64_t f = text >= 132 ? text - 132 : 0;
        if (face != 132 || f < 2 || f % 2 || pos_off != 134 + f + 2 * g || sz != 134 + f + 10 * g)
          return Bad("text packet size " + std::to_string(sz) + " and offsets do not agree");
        // Looks at the last unit of the name only if the packet fits the block; otherwise the
        // overrun check below reports it.
        if (sz <= left && Le16(q + 132 + f - 2) != 0) return Bad("text packet face name without terminator");
        need = sz;
        break;
      }
      default:
        if (need == 0) return Bad(TypeName(t) + " packet in a packet block");
    }
    if (need > left) return Bad(TypeName(t) + " packet of " + std::to_string(need) + " bytes runs past the block");
    Packet pk;
    pk.type = t;
    pk.block = blocks_ - 1;
    pk.bytes.assign(q, q + need);
    if (!Accept(std::move(pk))) return false;
    pos += need;
  }
  return true;
}

// Places one packet in the stream: with no group open it must lead one, otherwise it must continue
// the current run or match the front of slots_.
bool KmStreamReader::Accept(Packet&& packet) {
  const uint32_t t = packet.type;
  if (!open_) {
    if (!IsLead(t)) return Bad(TypeName(t) + " packet outside a group");
    return OpenGroup(std::move(packet));
  }
  if (IsLead(t)) return Bad(TypeName(t) + " packet inside an open " + TypeName(group_.lead) + " group");
  if (chunks_left_ > 0) return Bad(TypeName(t) + " packet before the bitmap data");
  // A clip or clip-lines run goes on while packets of its kind follow.
  bool continues = in_run_ && ((run_ == Slot::Clip && t == kClip) || (run_ == Slot::ClipLines && t == kClipLines));
  if (!continues) {
    if (slots_.empty()) return Bad(TypeName(t) + " packet after the last sub-packet of " + TypeName(group_.lead));
    Slot want = slots_.front();
    bool fits = (t == kClip && (want == Slot::Clip || want == Slot::ClipOne)) ||
                (t == kClipLines && want == Slot::ClipLines) || (t == kLineAttrs && want == Slot::LineAttrs) ||
                (t == kBitmap && want == Slot::Bitmap);
    if (!fits) return Bad(TypeName(t) + " packet out of order in a " + TypeName(group_.lead) + " group");
    // The slot goes with the first packet of a run, so a run may have any length and the group may
    // end after any of its packets. ClipOne starts no run, so a text group's second clip packet
    // finds no slot.
    slots_.erase(slots_.begin());
    in_run_ = want == Slot::Clip || want == Slot::ClipLines;
    run_ = want;
  }
  if (t == kBitmap) {
    const uint8_t* q = packet.bytes.data();
    uint64_t bytes = Le32(q + 12);
    uint32_t chunks = Le32(q + 38);
    // Rounded up: 262145 bytes need 2 chunks, 0 bytes need none. A count of 1 is also taken for
    // any non-empty bitmap, which then comes whole in one block.
    uint64_t want = (bytes + kChunk - 1) / kChunk;
    if (chunks != want && !(chunks == 1 && bytes > 0))
      return Bad("bitmap of " + std::to_string(bytes) + " bytes announces " + std::to_string(chunks) + " chunks");
    chunks_left_ = chunks;
    chunk_count_ = chunks;
    data_left_ = bytes;
    end_after_data_ = false;
    in_run_ = false;
  }
  group_.packets.push_back(std::move(packet));
  return true;
}

// Starts a group and queues the sub-packets its leading packet announces. The order of the flag
// calls is the order demanded in the stream, not the order of the offsets.
bool KmStreamReader::OpenGroup(Packet&& lead) {
  group_ = Group();
  group_.lead = lead.type;
  slots_.clear();
  in_run_ = false;
  const Packet& k = lead;
  auto flag = [&](size_t off, Slot s) {
    uint32_t v = k.U32(off);
    // Flags are strictly 0 or 1; another value breaks the stream instead of counting as set.
    if (v > 1) return Bad(TypeName(k.type) + " present flag at " + std::to_string(off) + " is " + std::to_string(v));
    if (v) slots_.push_back(s);
    return true;
  };
  bool ok = true;
  switch (k.type) {
    case kBitBlt:
    case kStretch:
      ok = flag(12, Slot::Clip) && flag(8, Slot::Bitmap) && flag(4, Slot::Bitmap);
      break;
    case kCopyBits:
      ok = flag(4, Slot::Clip);
      // The bitmap of a CopyBits group has no flag and is always expected, after the optional
      // clip.
      slots_.push_back(Slot::Bitmap);
      break;
    case kLineTo:
    case kPaint:
      ok = flag(4, Slot::Clip);
      break;
    case kStroke:
      ok = flag(32, Slot::LineAttrs) && flag(4, Slot::ClipLines) && flag(8, Slot::Clip);
      break;
    case kFill:
      ok = flag(4, Slot::ClipLines) && flag(8, Slot::Clip);
      break;
    case kStrokeFill:
      ok = flag(20, Slot::LineAttrs) && flag(4, Slot::ClipLines) && flag(8, Slot::Clip);
      break;
    case kBrush:
      // A value of 6 or more at offset 4 calls for a bitmap, and the flag at 16 for a further one
      // behind it.
      if (k.U32(4) >= 6) slots_.push_back(Slot::Bitmap);
      ok = flag(16, Slot::Bitmap);
      // The number is used up when the group opens, so a brush later abandoned or cut off by an
      // error still counts.
      group_.brush_id = brushes_++;
      break;
    case kText:
      ok = flag(8, Slot::ClipOne);
      break;
    default:
      break;
  }
  if (!ok) return false;
  group_.packets.push_back(std::move(lead));
  open_ = true;
  return true;
}

// Called when the end bit takes effect; a slot still queued means a promised sub-packet never
// came.
bool KmStreamReader::CloseGroup() {
  if (!slots_.empty())
    return Bad(TypeName(group_.lead) + " group ended with " + std::to_string(slots_.size()) + " sub-packets missing");
  groups_.push_back(std::move(group_));
  open_ = false;
  in_run_ = false;
  return true;
}

bool KmStreamReader::RawBlock(const uint8_t* p, size_t size) {
  bool last = chunks_left_ == 1;
  // A last chunk must bring exactly what is left, the ones before it a full kChunk.
  uint64_t want = last ? data_left_ : kChunk;
  if (chunk_count_ == 1) want = data_left_;
  if (size != want)
    return Bad("bitmap data block of " + std::to_string(size) + " bytes where " + std::to_string(want) + " belong");
  // The last packet is the bitmap header, since nothing else is accepted until its data is
  // complete.
  group_.packets.back().data.insert(group_.packets.back().data.end(), p, p + size);
  data_left_ -= size;
  --chunks_left_;
  // Without the end bit on the header's block the group stays open, for instance for a second
  // bitmap.
  if (chunks_left_ == 0 && end_after_data_) return CloseGroup();
  return true;
}

bool KmStreamReader::Finish() {
  if (!error_.empty()) return false;
  if (open_ || chunks_left_) {
    // Counts a block that never came, so the message names the place after the last one: two
    // blocks fed give "block 2".
    ++blocks_;
    return Bad("stream ends inside a " + TypeName(group_.lead) + " group");
  }
  return true;
}

}  // namespace kmtest
