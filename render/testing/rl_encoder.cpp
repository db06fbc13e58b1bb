/*
 * Builds render-list data for tests as plain bytes. BandList methods append one opcode with its
 * operands, and Assemble drives them from text in the form that Disassemble writes. The block
 * functions then wrap such a body, or an object's payload, in its header, and the index functions
 * write tables of offsets and sizes. Everything goes through Put and Append in stream order, and
 * sizes are worked out before the header is written, so a changed field also needs its constant
 * (12, 22, 34 or 86) changed.
 */
#include "render/testing/rl_encoder.h"

#include <sstream>
#include <stdexcept>

namespace rptest {

// Writes the low bytes of value, lowest first. Past the eighth byte it writes zeros, since
// shifting a 64-bit value by 64 or more is undefined; this lets Put(b, 0, 12) write a reserved
// field in one call.
void Put(Bytes& b, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

BandList& BandList::Dashes(uint16_t period, const std::vector<uint32_t>& lengths) {
  Op(28).W(period, 2).W(static_cast<uint16_t>(lengths.size()), 2);
  for (uint32_t l : lengths) W(l, 4);
  return *this;
}

// The count is cast to one byte, so a single call should carry at most 255 points.
BandList& BandList::PolyLine(const std::vector<std::array<int16_t, 2>>& points) {
  Op(33).W(static_cast<uint8_t>(points.size()), 1);
  for (auto& p : points) W(p[0], 2).W(p[1], 2);
  return *this;
}

BandList& BandList::PolyLineBy(const std::vector<std::array<int8_t, 2>>& deltas) {
  Op(35).W(static_cast<uint8_t>(deltas.size()), 1);
  for (auto& d : deltas) W(d[0], 1).W(d[1], 1);
  return *this;
}

// The order of this list is the order of the stream: one byte of step code, then nine 16-bit
// fields. Reordering it changes the format.
BandList& BandList::Slice(const SliceOperands& s) {
  Op(36).W(s.stepCode, 1);
  for (int16_t v : {s.slices, s.errorStart, s.errorAdd, s.errorSub, s.firstRun, s.lastRun, s.wholeRun, s.dx, s.dy})
    W(v, 2);
  return *this;
}

BandList& BandList::Spans(const std::vector<std::array<int16_t, 3>>& spans) {
  Op(50).W(static_cast<uint16_t>(spans.size()), 2);
  for (auto& s : spans) W(s[0], 2).W(s[1], 2).W(s[2], 2);
  return *this;
}

// The triples are int16_t although each field takes one byte, because the first two are signed and
// the third is unsigned and may go up to 255, more than an int8_t holds.
BandList& BandList::GlyphRun(const std::vector<std::array<int16_t, 3>>& glyphs) {
  Op(100).W(static_cast<uint8_t>(glyphs.size()), 1);
  for (auto& g : glyphs) W(g[0], 1).W(g[1], 1).W(g[2], 1);
  return *this;
}

BandList& BandList::Raw(const Bytes& bytes) {
  Append(b_, bytes);
  return *this;
}

// Reads one opcode per line and throws std::invalid_argument on a malformed token, a wrong operand
// count or an unknown opcode. The closing lines "truncated" and "invalid <n>" of a disassembly are
// refused as well, since they do not start with a number.
Bytes Assemble(const std::string& text) {
  BandList list;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Parentheses only help the reader's eye; the counts decide the grouping.
    for (char& c : line)
      if (c == '(' || c == ')') c = ' ';
    std::istringstream in(line);
    std::vector<int64_t> v;
    std::string token;
    while (in >> token) {
      size_t used = 0;
      // Base 0 accepts decimal and 0x hex, but also takes a leading zero as octal: 010 is 8.
      int64_t n = std::stoll(token, &used, 0);
      // stoll stops at the first character it cannot use, so 12ab would pass as 12 without this
      // test.
      if (used != token.size()) throw std::invalid_argument("not a number: " + token);
      v.push_back(n);
    }
    if (v.empty()) continue;
    // n includes the opcode itself, so an opcode with one operand needs 2.
    auto need = [&](size_t n) {
      if (v.size() != n) throw std::invalid_argument("wrong operand count: " + line);
    };
    auto arg = [&](size_t i) { return v.at(i); };
    // The casts below narrow without a range check: 300 for a uint8_t operand becomes 44. The text
    // has to keep to each field's range.
    switch (v[0]) {
      case 0: need(2); list.Row(static_cast<int16_t>(arg(1))); break;
      case 1: need(2); list.RowBy(static_cast<int8_t>(arg(1))); break;
      case 2: need(2); list.Col(static_cast<int16_t>(arg(1))); break;
      case 3: need(2); list.ColBy(static_cast<int8_t>(arg(1))); break;
      case 4: need(2); list.End(static_cast<int16_t>(arg(1))); break;
      case 5: need(2); list.EndBy(static_cast<int8_t>(arg(1))); break;
      case 16: need(2); list.Select(static_cast<uint32_t>(arg(1))); break;
      case 17: need(2); list.Select16(static_cast<uint16_t>(arg(1))); break;
      case 18: need(2); list.Select8(static_cast<uint8_t>(arg(1))); break;
      case 19: need(1); list.Nop(); break;
      case 20: need(1); list.EndList(); break;
      case 21: need(2); list.Rop(static_cast<uint8_t>(arg(1))); break;
      case 22: need(2); list.Pen(static_cast<uint8_t>(arg(1))); break;
      case 25: need(3); list.RopBrush(static_cast<uint8_t>(arg(1)), static_cast<uint16_t>(arg(2))); break;
      case 26: need(2); list.Phase(static_cast<int16_t>(arg(1))); break;
      case 27:
        need(4);
        list.Colors(static_cast<uint16_t>(arg(1)), static_cast<uint32_t>(arg(2)), static_cast<uint32_t>(arg(3)));
        break;
      case 28: {
        // The size is tested before arg(2) is read, which would otherwise throw std::out_of_range
        // on a short line. "28 10 2 4 6" has 5 numbers, 3 + 2 lengths, and passes.
        if (v.size() < 3 || v.size() != 3 + static_cast<size_t>(arg(2))) throw std::invalid_argument(line);
        std::vector<uint32_t> lengths;
        for (size_t i = 3; i < v.size(); ++i) lengths.push_back(static_cast<uint32_t>(v[i]));
        list.Dashes(static_cast<uint16_t>(arg(1)), lengths);
        break;
      }
      case 29: need(1); list.NoDashes(); break;
      case 32: need(3); list.LineTo(static_cast<int16_t>(arg(1)), static_cast<int16_t>(arg(2))); break;
      case 33: {
        if (v.size() < 2 || v.size() != 2 + 2 * static_cast<size_t>(arg(1))) throw std::invalid_argument(line);
        std::vector<std::array<int16_t, 2>> points;
        for (size_t i = 2; i < v.size(); i += 2)
          points.push_back({static_cast<int16_t>(v[i]), static_cast<int16_t>(v[i + 1])});
        list.PolyLine(points);
        break;
      }
      case 34: need(3); list.LineBy(static_cast<int8_t>(arg(1)), static_cast<int8_t>(arg(2))); break;
      case 35: {
        if (v.size() < 2 || v.size() != 2 + 2 * static_cast<size_t>(arg(1))) throw std::invalid_argument(line);
        std::vector<std::array<int8_t, 2>> deltas;
        for (size_t i = 2; i < v.size(); i += 2)
          deltas.push_back({static_cast<int8_t>(v[i]), static_cast<int8_t>(v[i + 1])});
        list.PolyLineBy(deltas);
        break;
      }
      case 36: {
        need(11);
        auto s16 = [&](size_t i) { return static_cast<int16_t>(arg(i)); };
        list.Slice({static_cast<uint8_t>(arg(1)), s16(2), s16(3), s16(4), s16(5), s16(6), s16(7), s16(8), s16(9),
                    s16(10)});
        break;
      }
      case 48: need(1); list.Span(); break;
      case 49: need(3); list.SpanBy(static_cast<int8_t>(arg(1)), static_cast<int8_t>(arg(2))); break;
      case 50: {
        // "50 2 (5 10 20) (6 10 20)" has 8 numbers, 2 + 3 * 2. The exact match also keeps v[i + 2]
        // below within the vector.
        if (v.size() < 2 || v.size() != 2 + 3 * static_cast<size_t>(arg(1))) throw std::invalid_argument(line);
        std::vector<std::array<int16_t, 3>> spans;
        for (size_t i = 2; i < v.size(); i += 3)
          spans.push_back({static_cast<int16_t>(v[i]), static_cast<int16_t>(v[i + 1]), static_cast<int16_t>(v[i + 2])});
        list.Spans(spans);
        break;
      }
      case 64: need(3); list.Rect(static_cast<uint8_t>(arg(1)), static_cast<uint8_t>(arg(2))); break;
      case 65: need(3); list.Rect16(static_cast<int16_t>(arg(1)), static_cast<int16_t>(arg(2))); break;
      case 81: need(2); list.Bitmap(static_cast<uint16_t>(arg(1))); break;
      case 84: need(1); list.Stretched(); break;
      case 96: need(2); list.Glyph(static_cast<uint8_t>(arg(1))); break;
      case 97: case 101: case 102: case 103:
        need(2);
        // These four opcodes share one operand layout, so the opcode is passed along with the
        // operand.
        list.Glyph16(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(arg(1)));
        break;
      case 98:
        need(4);
        list.GlyphBy(static_cast<int8_t>(arg(1)), static_cast<int8_t>(arg(2)), static_cast<uint8_t>(arg(3)));
        break;
      case 99:
        need(4);
        list.GlyphBy16(static_cast<int8_t>(arg(1)), static_cast<int8_t>(arg(2)), static_cast<uint16_t>(arg(3)));
        break;
      case 100: {
        if (v.size() < 2 || v.size() != 2 + 3 * static_cast<size_t>(arg(1))) throw std::invalid_argument(line);
        std::vector<std::array<int16_t, 3>> glyphs;
        for (size_t i = 2; i < v.size(); i += 3)
          glyphs.push_back({static_cast<int16_t>(v[i]), static_cast<int16_t>(v[i + 1]), static_cast<int16_t>(v[i + 2])});
        list.GlyphRun(glyphs);
        break;
      }
      default:
        throw std::invalid_argument("unknown opcode: " + line);
    }
  }
  return list.bytes();
}

namespace {

// The 12 bytes that begin each block. The third field holds the band number in band blocks and the
// use count in the others; size covers the whole block, header included.
void Header(Bytes& b, int32_t id, int16_t kind, uint16_t band_or_uses, uint32_t size) {
  Put(b, static_cast<uint32_t>(id), 4);
  Put(b, static_cast<uint16_t>(kind), 2);
  Put(b, band_or_uses, 2);
  Put(b, size, 4);
}

// Always 22 bytes, which the 34 of BitmapBlock (12 + 22) and the 86 of StretchBlock rely on.
void Descriptor(Bytes& b, const BitmapDesc& d) {
  Put(b, 0, 1);
  Put(b, d.phase, 1);
  Put(b, d.rows, 2);
  Put(b, d.width, 2);
  Put(b, d.planes, 1);
  Put(b, d.bitsPixel, 1);
  Put(b, d.rowBytes, 2);
  Put(b, 0, 6);
  Put(b, d.palette.size(), 2);
  Put(b, 0, 4);
}

void PaletteAndPadding(Bytes& b, const BitmapDesc& d, size_t pad) {
  for (auto& e : d.palette) b.insert(b.end(), e.begin(), e.end());
  b.insert(b.end(), pad, 0);
}

}  // namespace

// The 22 fixed bytes are the 12 of Header, two rows, four zero bytes and the body length. That
// length has 16 bits, so a body may be at most 65535 bytes. DisassembleBandBlock accepts the
// result only for kinds 4 and 9.
Bytes BandBlock(int32_t id, uint16_t band, int16_t first_row, int16_t last_row, const Bytes& body, int16_t kind) {
  Bytes b;
  Header(b, id, kind, band, static_cast<uint32_t>(22 + body.size()));
  Put(b, static_cast<uint16_t>(first_row), 2);
  Put(b, static_cast<uint16_t>(last_row), 2);
  Put(b, 0, 4);
  Put(b, body.size(), 2);
  Append(b, body);
  return b;
}

Bytes ObjectBlock(int32_t id, int16_t kind, uint16_t uses, const Bytes& payload) {
  Bytes b;
  Header(b, id, kind, uses, static_cast<uint32_t>(12 + payload.size()));
  Append(b, payload);
  return b;
}

Bytes BrushBlock(int32_t id, uint16_t uses, uint16_t style, uint32_t colour, uint16_t hatch, uint32_t word8,
                 uint32_t word12) {
  Bytes p;
  Put(p, style, 2);
  Put(p, colour, 4);
  Put(p, hatch, 2);
  Put(p, word8, 4);
  Put(p, word12, 4);
  return ObjectBlock(id, 2, uses, p);
}

// The payload is the glyph count, a table of 16-bit offsets, then the glyphs, each with its height
// and width in front of its bits.
Bytes GlyphBatchBlock(int32_t id, uint16_t uses, const std::vector<GlyphBits>& glyphs) {
  Bytes p;
  Put(p, glyphs.size(), 2);
  uint32_t offset = 0;
  for (auto& g : glyphs) {
    Put(p, offset, 2);
    // Offsets count bitmap bytes only. Glyphs of 10 and 6 bytes get 0 and 10, although the second
    // one's record starts 14 bytes after the first, behind its four bytes of height and width.
    offset += static_cast<uint32_t>(g.bits.size());
  }
  for (auto& g : glyphs) {
    Put(p, g.height, 2);
    Put(p, g.width, 2);
    Append(p, g.bits);
  }
  return ObjectBlock(id, 1, uses, p);
}

Bytes BitmapBlock(int32_t id, int16_t kind, uint16_t uses, const BitmapDesc& desc, const Bytes& bits) {
  // Gives 1 to 4 bytes, never 0: with two palette entries 34 + 6 = 40 is already a multiple of
  // four, and four zeros still follow. Without a palette it is 2.
  const size_t pad = 4 - (34 + 3 * desc.palette.size()) % 4;
  Bytes b;
  Header(b, id, kind, uses, static_cast<uint32_t>(34 + 3 * desc.palette.size() + pad + bits.size()));
  Descriptor(b, desc);
  PaletteAndPadding(b, desc, pad);
  Append(b, bits);
  return b;
}

Bytes StretchBlock(int32_t id, const StretchRects& r, const BitmapDesc& desc, const Bytes& bits) {
  // The second % 4 turns a full 4 into 0, unlike in BitmapBlock: two palette entries make 86 + 6 =
  // 92 and get no padding. The 86 is 12 of header, 32 of rectangles, 20 of further fields and 22
  // of descriptor.
  const size_t pad = (4 - (86 + 3 * desc.palette.size()) % 4) % 4;
  Bytes b;
  Header(b, id, 11, 1, static_cast<uint32_t>(86 + 3 * desc.palette.size() + pad + bits.size()));
  for (auto* rect : {&r.source, &r.dest, &r.piece, &r.clip})
    for (int16_t v : *rect) Put(b, static_cast<uint16_t>(v), 2);
  Put(b, 0, 4);
  Put(b, r.synthesis, 4);
  Put(b, 0, 12);
  Descriptor(b, desc);
  PaletteAndPadding(b, desc, pad);
  Append(b, bits);
  return b;
}

// Ten bytes of head, then ten per entry. The entry count comes from the vector.
Bytes IndexBlock(uint32_t number, uint32_t previous, const std::vector<IndexEntry>& entries) {
  Bytes b;
  Put(b, number, 4);
  Put(b, previous, 4);
  Put(b, entries.size(), 2);
  for (auto& e : entries) {
    Put(b, static_cast<uint32_t>(e.id), 4);
    Put(b, e.offset, 4);
    Put(b, e.size, 2);
  }
  return b;
}

// count is written as given and not taken from bands, so the caller has to keep the two in step
// where that matters. Entries carry no band number; only their position tells them apart.
Bytes PageIndex(uint32_t last_id, uint16_t count, uint32_t last_block, const std::vector<BandEntry>& bands) {
  Bytes b;
  Put(b, last_id, 4);
  Put(b, count, 2);
  Put(b, last_block, 4);
  for (auto& e : bands) {
    Put(b, e.offset, 4);
    Put(b, e.size, 2);
  }
  return b;
}

}  // namespace rptest
