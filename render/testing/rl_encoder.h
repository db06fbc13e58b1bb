#pragma once
// Builds render-list bytes for tests: band lists opcode by opcode, blocks,
// objects, index blocks and page index trailers, all little-endian as the
// render-list format lays them out.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rptest {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint64_t value, int bytes);
void Append(Bytes& b, const Bytes& more);

// The operands of opcode 36 after its step code.
struct SliceOperands {
  uint8_t stepCode;
  int16_t slices, errorStart, errorAdd, errorSub, firstRun, lastRun, wholeRun, dx, dy;
};

// A band list body; each call appends one opcode and its operands.
class BandList {
 public:
  BandList& Row(int16_t row) { return Op(0).W(row, 2); }
  BandList& RowBy(int8_t d) { return Op(1).W(d, 1); }
  BandList& Col(int16_t column) { return Op(2).W(column, 2); }
  BandList& ColBy(int8_t d) { return Op(3).W(d, 1); }
  BandList& End(int16_t column) { return Op(4).W(column, 2); }
  BandList& EndBy(int8_t d) { return Op(5).W(d, 1); }
  BandList& Select(uint32_t id) { return Op(16).W(id, 4); }
  BandList& Select16(uint16_t id) { return Op(17).W(id, 2); }
  BandList& Select8(uint8_t id) { return Op(18).W(id, 1); }
  BandList& Nop() { return Op(19); }
  BandList& EndList() { return Op(20); }
  BandList& Rop(uint8_t rop) { return Op(21).W(rop, 1); }
  BandList& Pen(uint8_t style) { return Op(22).W(style, 1); }
  BandList& RopBrush(uint8_t rop, uint16_t id) { return Op(25).W(rop, 1).W(id, 2); }
  BandList& Phase(int16_t phase) { return Op(26).W(phase, 2); }
  BandList& Colors(uint16_t mode, uint32_t fg, uint32_t bg) { return Op(27).W(mode, 2).W(fg, 4).W(bg, 4); }
  BandList& Dashes(uint16_t period, const std::vector<uint32_t>& lengths);
  BandList& NoDashes() { return Op(29); }
  BandList& LineTo(int16_t row, int16_t column) { return Op(32).W(row, 2).W(column, 2); }
  BandList& PolyLine(const std::vector<std::array<int16_t, 2>>& points);  // (row, column)
  BandList& LineBy(int8_t drow, int8_t dcolumn) { return Op(34).W(drow, 1).W(dcolumn, 1); }
  BandList& PolyLineBy(const std::vector<std::array<int8_t, 2>>& deltas);
  BandList& Slice(const SliceOperands& s);
  BandList& Span() { return Op(48); }
  BandList& SpanBy(int8_t dcolumn, int8_t dend) { return Op(49).W(dcolumn, 1).W(dend, 1); }
  BandList& Spans(const std::vector<std::array<int16_t, 3>>& spans);  // (row, left, right)
  BandList& Rect(uint8_t height, uint8_t width) { return Op(64).W(height, 1).W(width, 1); }
  BandList& Rect16(int16_t height, int16_t width) { return Op(65).W(height, 2).W(width, 2); }
  BandList& Bitmap(uint16_t factor) { return Op(81).W(factor, 2); }
  BandList& Stretched() { return Op(84); }
  BandList& Glyph(uint8_t index) { return Op(96).W(index, 1); }
  // Opcodes 97, 101, 102, 103.
  BandList& Glyph16(uint8_t op, uint16_t index) { return Op(op).W(index, 2); }
  BandList& GlyphBy(int8_t drow, int8_t dcolumn, uint8_t index) { return Op(98).W(drow, 1).W(dcolumn, 1).W(index, 1); }
  BandList& GlyphBy16(int8_t drow, int8_t dcolumn, uint16_t index) {
    return Op(99).W(drow, 1).W(dcolumn, 1).W(index, 2);
  }
  BandList& GlyphRun(const std::vector<std::array<int16_t, 3>>& glyphs);  // (drow, dcolumn, index)
  BandList& Raw(const Bytes& bytes);

  const Bytes& bytes() const { return b_; }

 private:
  BandList& Op(uint8_t op) { return W(op, 1); }
  BandList& W(int64_t v, int bytes) {
    Put(b_, static_cast<uint64_t>(v), bytes);
    return *this;
  }
  Bytes b_;
};

// The text of Disassemble back to bytes; throws std::invalid_argument on a
// line it cannot read.
Bytes Assemble(const std::string& text);

// Blocks. Sizes and lengths are filled in from the contents.
Bytes BandBlock(int32_t id, uint16_t band, int16_t first_row, int16_t last_row, const Bytes& body, int16_t kind = 4);
Bytes ObjectBlock(int32_t id, int16_t kind, uint16_t uses, const Bytes& payload);
Bytes BrushBlock(int32_t id, uint16_t uses, uint16_t style, uint32_t colour, uint16_t hatch = 0, uint32_t word8 = 0,
                 uint32_t word12 = 0);

struct GlyphBits {
  uint16_t height, width;
  Bytes bits;  // height rows of ((width + 31) / 32) x 4 bytes
};
Bytes GlyphBatchBlock(int32_t id, uint16_t uses, const std::vector<GlyphBits>& glyphs);

struct BitmapDesc {
  uint8_t phase = 0;
  uint16_t rows = 0, width = 0;
  uint8_t planes = 1, bitsPixel = 1;
  uint16_t rowBytes = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // blue, green, red
};
// Types 3 and 12: header, palette, 1 to 4 bytes of padding, bits.
Bytes BitmapBlock(int32_t id, int16_t kind, uint16_t uses, const BitmapDesc& desc, const Bytes& bits);
struct StretchRects {
  std::array<int16_t, 4> source{}, dest{}, piece{}, clip{};
  uint32_t synthesis = 0;
};
// Type 11: 86-byte header, palette, 0 to 3 bytes of padding, bits.
Bytes StretchBlock(int32_t id, const StretchRects& rects, const BitmapDesc& desc, const Bytes& bits);

// The page index of a spooled layer.
struct IndexEntry {
  int32_t id;
  uint32_t offset;  // complemented, as stored
  uint16_t size;
};
Bytes IndexBlock(uint32_t number, uint32_t previous, const std::vector<IndexEntry>& entries);
struct BandEntry {
  uint32_t offset;  // complemented, as stored
  uint16_t size;
};
Bytes PageIndex(uint32_t last_id, uint16_t count, uint32_t last_block, const std::vector<BandEntry>& bands);

}  // namespace rptest
