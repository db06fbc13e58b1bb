/*
 * Pins the byte format of the display lists by encoding instructions with BandList and comparing
 * the result with expected bytes or disassembled text. One long list is turned into text and
 * assembled back, so encoder, disassembler and assembler check each other. The other cases feed in
 * broken byte streams and build whole blocks, whose stored sizes must agree with the body that
 * follows the header.
 */
#include <gtest/gtest.h>

#include "render/rendpipe.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_encoder.h"

namespace {

using namespace rptest;

// Every opcode of the format, with operands that exercise signs and widths.
BandList EveryOpcode() {
  BandList l;
  l.Row(300).RowBy(-128).Col(-2).ColBy(127).End(228).EndBy(-128);
  l.Select(0xFF123456).Select16(0x1234).Select8(7).Nop();
  l.Rop(0xF0).Pen(3).RopBrush(0x5A, 0xBEEF).Phase(-5).Colors(2, 0x010203, 0xFFFFFF);
  l.Dashes(24, {6, 3, 9}).NoDashes();
  l.LineTo(10, -20).PolyLine({{1, 2}, {-3, 4}}).LineBy(-1, 1).PolyLineBy({{5, -5}});
  l.Slice({0x99, 3, -4, 6, -8, 2, 1, 3, 12, -5});
  l.Span().SpanBy(-2, 3).Spans({{5, 10, 20}, {6, 11, 21}});
  l.Rect(10, 20).Rect16(300, -1).Bitmap(2).Stretched();
  l.Glyph(255).Glyph16(97, 300).GlyphBy(-1, 2, 3).GlyphBy16(4, -5, 600).GlyphRun({{0, 0, 1}, {-2, 7, 9}});
  l.Glyph16(101, 1).Glyph16(102, 2).Glyph16(103, 3).EndList();
  return l;
}

TEST(Format, EveryOpcodeDisassemblesAndAssemblesBack) {
  const Bytes bytes = EveryOpcode().bytes();
  const std::string text = Disassemble(bytes);
  EXPECT_EQ(text,
            "0 300\n1 -128\n2 -2\n3 127\n4 228\n5 -128\n"
            "16 0xFF123456\n17 0x1234\n18 0x7\n19\n"
            "21 0xF0\n22 3\n25 0x5A 0xBEEF\n26 -5\n27 2 0x10203 0xFFFFFF\n"
            "28 24 3 6 3 9\n29\n"
            "32 10 -20\n33 2 (1 2) (-3 4)\n34 -1 1\n35 1 (5 -5)\n"
            "36 0x99 3 -4 6 -8 2 1 3 12 -5\n"
            "48\n49 -2 3\n50 2 (5 10 20) (6 11 21)\n"
            "64 10 20\n65 300 -1\n81 2\n84\n"
            "96 255\n97 300\n98 -1 2 3\n99 4 -5 600\n100 2 (0 0 1) (-2 7 9)\n"
            "101 1\n102 2\n103 3\n20\n");
  // Equal bytes here prove that the text keeps every operand, since a lost sign or width would
  // encode differently.
  EXPECT_EQ(Assemble(text), bytes);
}

TEST(Format, OperandBytesAreLittleEndianAtTheirWidths) {
  // 25 rop id16; 27 mode16 fg32 bg32; 50 count16 then row, left, right.
  EXPECT_EQ(BandList().RopBrush(0xF0, 0x1234).bytes(), (Bytes{25, 0xF0, 0x34, 0x12}));
  EXPECT_EQ(BandList().Colors(2, 0x00332211, 0x00FFFFFF).bytes(),
            (Bytes{27, 2, 0, 0x11, 0x22, 0x33, 0, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(BandList().Spans({{5, 10, 20}}).bytes(), (Bytes{50, 1, 0, 5, 0, 10, 0, 20, 0}));
  EXPECT_EQ(BandList().Select(0x12345678).bytes(), (Bytes{16, 0x78, 0x56, 0x34, 0x12}));
}

TEST(Format, BadStreamsStopTheDisassembly) {
  // 23 is no opcode, so its length is unknown and decoding cannot resume: the 64 after it is not
  // reported.
  EXPECT_EQ(Disassemble(Bytes{64, 1, 2, 23, 64}), "64 1 2\ninvalid 23\n");
  EXPECT_EQ(Disassemble(Bytes{104}), "invalid 104\n");
  EXPECT_EQ(Disassemble(Bytes{0, 1}), "truncated\n");
  // The count promises two spans but only one follows, so the whole instruction is dropped, not
  // printed in part.
  EXPECT_EQ(Disassemble(Bytes{50, 2, 0, 1, 0, 2, 0, 3, 0}), "truncated\n");
}

TEST(Format, BlocksCarryTheirSizes) {
  const Bytes body = BandList().Rect(10, 20).EndList().bytes();
  const Bytes band = BandBlock(3, 1, 100, 199, body);
  // The body is 3 bytes of Rect plus 1 of EndList, so the band holds 26. Each field checked below
  // is under 256 and shows in its low byte alone.
  ASSERT_EQ(band.size(), 22 + body.size());
  EXPECT_EQ(band[8], 22 + body.size());
  EXPECT_EQ(band[12], 100);
  EXPECT_EQ(band[14], 199);
  EXPECT_EQ(band[20], body.size());
  EXPECT_EQ(DisassembleBandBlock(band), "64 10 20\n20\n");
  // The header still says 26 bytes while 25 are left; the mismatch is caught before any
  // instruction is printed.
  Bytes cut = band;
  cut.pop_back();
  EXPECT_EQ(DisassembleBandBlock(cut), "bad header\n");

  EXPECT_EQ(BrushBlock(9, 4, 2, 0x123456, 3).size(), sizeof(RPLBRUSHOBJ));
  // Types 3 and 12 pad by 1 to 4 bytes, type 11 by 0 to 3.
  BitmapDesc d;
  d.rows = 1, d.width = 8, d.rowBytes = 4;
  d.palette = {{0, 0, 0}, {255, 255, 255}};
  // Two palette entries take 6 bytes, and 34 + 6 = 40 is already a multiple of 4, yet 4 bytes of
  // padding follow.
  EXPECT_EQ(BitmapBlock(1, 3, 1, d, Bytes(4)).size(), 34u + 6 + 4 + 4);
  d.palette.clear();
  EXPECT_EQ(BitmapBlock(1, 3, 1, d, Bytes(4)).size(), 34u + 2 + 4);
  d.palette = {{1, 2, 3}, {4, 5, 6}};
  // 86 + 6 = 92 is a multiple of 4 too, but this type then adds no padding.
  EXPECT_EQ(StretchBlock(1, {}, d, Bytes(4)).size(), 86u + 6 + 0 + 4);
  EXPECT_EQ(GlyphBatchBlock(1, 2, {{2, 8, Bytes(8)}, {1, 40, Bytes(8)}}).size(), 14u + 2 * 2 + (4 + 8) * 2);
}

}  // namespace
