// The ROP3 kernels and the raster frame: edge masks, matrices, formats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/common/rop3.h"
#include "render/raster_frame.h"
#include "render/rl_renderer.h"
#include "render/rop_kernels.h"

namespace {

// Evaluates a reverse-Polish expression of the published table bitwise.
uint8_t Evaluate(const char* rpn, uint8_t d, uint8_t s, uint8_t p) {
  // Each bit position of the bytes is a separate one-bit evaluation, so a single run covers eight
  // input combinations. Operands are pushed and operators work on the top: "DSa" with d = 0xAA and
  // s = 0xCC leaves 0x88.
  std::vector<uint8_t> stack;
  for (const char* c = rpn; *c; ++c) {
    switch (*c) {
      case 'D': stack.push_back(d); break;
      case 'S': stack.push_back(s); break;
      case 'P': stack.push_back(p); break;
      case '0': stack.push_back(0); break;
      case 'n': stack.back() = static_cast<uint8_t>(~stack.back()); break;
      // Letters not listed above are taken as binary operators: 'a' is and, 'o' is or, the rest
      // exclusive or. The right operand is popped before the reference to the left one is taken,
      // so the result replaces the left operand in place.
      default: {
        const uint8_t b = stack.back();
        stack.pop_back();
        uint8_t& a = stack.back();
        a = *c == 'a' ? a & b : *c == 'o' ? a | b : static_cast<uint8_t>(a ^ b);
      }
    }
  }
  return stack.back();
}

// The truth-table result of a code for single bits.
int Bit(uint8_t code, int d, int s, int p) { return (code >> (4 * p + 2 * s + d)) & 1; }

// Bit i of 0xAA, 0xCC and 0xF0 holds the d, s and p for which i = 4p + 2s + d, so these three
// operands must give back the code itself. For i = 5 they supply d = 1, s = 0, p = 1.
TEST(Rop3, ExpressionsAndKernelsFollowTheBitRule) {
  // The fixed seed repeats the same operands on every run, so a failing code can be reproduced.
  std::mt19937 random(7);
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    SCOPED_TRACE(c);
    EXPECT_EQ(Evaluate(kRop3Table[code].rpn, 0xAA, 0xCC, 0xF0), code) << kRop3Table[code].rpn;
    EXPECT_EQ(RopByteKernels[code](0xAA, 0xCC, 0xF0), code);
    for (int k = 0; k < 16; ++k) {
      const uint8_t d = static_cast<uint8_t>(random()), s = static_cast<uint8_t>(random()), p = static_cast<uint8_t>(random());
      ASSERT_EQ(RopByteKernels[code](d, s, p), Rop3Bitwise(code, d, s, p));
    }
    // The row kernel on a row of each.
    uint8_t dst[8], src[8], pat[4];
    for (int i = 0; i < 8; ++i) dst[i] = static_cast<uint8_t>(random()), src[i] = static_cast<uint8_t>(random());
    for (uint8_t& b : pat) b = static_cast<uint8_t>(random());
    uint8_t want[8];
    // The kernel starts at pat + 1 with three of four bytes left, so it reads pattern bytes 1, 2,
    // 3, 0, 1, 2, 3, 0. The expected row is worked out first because the kernel overwrites dst,
    // which is also an operand.
    for (int i = 0; i < 8; ++i) want[i] = Rop3Bitwise(code, dst[i], src[i], pat[(i + 1) % 4]);
    RopRowKernels[code](dst, src, pat + 1, 8, 3, 4);
    ASSERT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(want, want + 8));
    // A pattern row of one byte has to repeat under all five destination bytes; with the
    // truth-table operands every result is again the code.
    uint8_t same[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const uint8_t s5[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, p1 = 0xF0;
    RopRowKernels[code](same, s5, &p1, 5, 1, 1);
    for (uint8_t b : same) ASSERT_EQ(b, code);
  }
}

// An operand matters when flipping its bit changes the result for some setting of the other two.
// For 0xF0 the result equals p, so on_p alone becomes true.
TEST(Rop3, DependenceIsTheTruthTables) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    bool on_s = false, on_p = false, on_d = false;
    for (int d = 0; d < 2; ++d)
      for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 2; ++p) {
          on_s |= Bit(code, d, s, p) != Bit(code, d, !s, p);
          on_p |= Bit(code, d, s, p) != Bit(code, d, s, !p);
          on_d |= Bit(code, d, s, p) != Bit(code, !d, s, p);
        }
    EXPECT_EQ(RopNeedsSource(code), on_s) << c;
    EXPECT_EQ(RopNeedsPattern(code), on_p) << c;
    EXPECT_EQ(RopNeedsDestination(code), on_d) << c;
    // The published expression names every operand the code depends on.
    EXPECT_TRUE(!on_s || kRop3Table[code].usesSource) << c;
    // The check runs one way: the table may flag an operand that cancels out, but must not omit
    // one the result depends on.
    EXPECT_TRUE(!on_p || kRop3Table[code].usesPattern) << c;
    // Codes that ignore the source take a null source row.
    if (!on_s) {
      uint8_t dst[3] = {1, 2, 3};
      const uint8_t pat[2] = {0x0F, 0xF0};
      RopRowKernels[code](dst, nullptr, pat, 3, 2, 2);
      // Byte 2 wraps round to the first pattern byte, 0x0F, and its old destination value is 3.
      // The 0 passed as source is arbitrary, since this code ignores it.
      EXPECT_EQ(dst[2], Rop3Bitwise(code, 3, 0, 0x0F)) << c;
    }
  }
}

TEST(Rop3, RowKernelsWrapTheirPatternAndTakeOneSourceByteEach) {
  uint8_t dst[10] = {};
  const uint8_t pattern[4] = {0, 1, 2, 3};
  // One byte is left of the four-byte row, so the run takes 3 and then starts over at 0.
  RopRowKernels[0xF0](dst, nullptr, pattern + 3, 10, 1, 4);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 10), (std::vector<uint8_t>{3, 0, 1, 2, 3, 0, 1, 2, 3, 0}));
  // A pointer at the row's end with no bytes left starts the row.
  RopRowKernels[0xF0](dst, nullptr, pattern + 4, 3, 0, 4);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 3), (std::vector<uint8_t>{0, 1, 2}));
  const uint8_t src[5] = {9, 8, 7, 6, 5};
  RopRowKernels[0xCC](dst, src, nullptr, 5, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{9, 8, 7, 6, 5}));
  dst[0] = 0x42;
  RopRowKernels[0x66](dst, src, nullptr, 0, 0, 0);  // count 0 writes nothing
  EXPECT_EQ(dst[0], 0x42);
  uint8_t block[3] = {0x0F, 0x00, 0xAA};
  // 0x55 inverts the destination, so it needs neither a source nor a pattern row.
  RopRowKernels[0x55](block, nullptr, nullptr, 3, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 3), (std::vector<uint8_t>{0xF0, 0xFF, 0x55}));
  RopRowKernels[0xFF](block, nullptr, nullptr, 2, 0, 0);
  RopRowKernels[0x00](block + 2, nullptr, nullptr, 1, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));
}

// The brush copy fills long runs in blocks: every byte of the run is the
// pattern byte it lies over, and not a byte past the run is written.
TEST(Rop3, PatternCopyRepeatsTheRowOverLongRuns) {
  for (const std::vector<uint8_t>& row : {std::vector<uint8_t>{7}, std::vector<uint8_t>{5, 5, 5},
                                           std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}}) {
    const uint16_t length = static_cast<uint16_t>(row.size());
    // Both ends of this range begin at the first pattern byte: left equal to length points at it,
    // and left 0 points just past the row and wraps. With length 3 and left 1, first is 2.
    for (uint16_t left = 0; left <= length; ++left)
      for (uint16_t count : {1, 5, 64, 1001}) {
        SCOPED_TRACE(testing::Message() << "row " << length << " left " << left << " count " << count);
        // The extra last byte holds 0xEE, a value found in none of the rows, so a write past the
        // run shows.
        std::vector<uint8_t> dst(count + 1u, 0xEE);
        RopRowKernels[0xF0](dst.data(), nullptr, row.data() + (length - left), count, left, length);
        const size_t first = (length - left) % length;
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(dst[i], row[(first + i) % length]) << i;
        EXPECT_EQ(dst[count], 0xEE);
      }
  }
}

// Every code that takes the pattern reads the byte the row puts under each
// destination byte, whether the row holds one value (a solid brush) or
// not; the bytes stored after a row are never taken for it.
TEST(Rop3, PatternCodesFollowRowsOfOneValueAndOthers) {
  // At length 3 the rows hold one value throughout, an odd last byte, and an odd first byte. The
  // byte stored after each such row differs from the row's first byte, so a kernel that runs on
  // instead of wrapping gives a wrong result.
  const std::vector<uint8_t> storage[] = {{0x5A, 0x5A, 0x5A, 0x3C, 0x3C, 0x3C}, {0x5A, 0x5A, 0xC3, 0xC3, 0xC3, 0xC3},
                                          {0x96, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C}};
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    if (!RopNeedsPattern(code)) continue;
    for (const std::vector<uint8_t>& bytes : storage)
      for (uint16_t length : {1, 3})
        for (uint16_t left = 0; left <= length; ++left)
          for (uint16_t count : {1, 2, 9}) {
            SCOPED_TRACE(testing::Message() << "code " << c << " row " << int(bytes[0]) << " length " << length
                                            << " left " << left << " count " << count);
            std::vector<uint8_t> dst(count), src(count);
            // The values are cut to a byte: the source for i = 3 is 51 + 213 = 264, stored as 8.
            for (uint16_t i = 0; i < count; ++i) dst[i] = uint8_t(0x0F + 29 * i), src[i] = uint8_t(0x33 + 71 * i);
            std::vector<uint8_t> want(count);
            const size_t first = (length - left) % length;
            for (uint16_t i = 0; i < count; ++i)
              want[i] = Rop3Bitwise(code, dst[i], src[i], bytes[(first + i) % length]);
            RopRowKernels[code](dst.data(), src.data(), bytes.data() + (length - left), count, left, length);
            ASSERT_EQ(dst, want);
          }
  }
}

TEST(RasterFrame, EdgeMasks) {
  struct Case {
    uint32_t x, w;
    uint8_t left, right;
    uint16_t leading, middle_bits, middle_bytes;
  };
  // Masks count pixels from the high bit. For x = 3, w = 11 the first byte gives its low five
  // bits, 0x1F, and the next its top six, 0xFC. A run within one byte, such as 5/2, has a left
  // mask alone, and 1/30 splits into 7 + 16 + 7.
  for (const Case& c : {Case{5, 2, 0x06, 0x00, 2, 0, 0}, Case{8, 16, 0xFF, 0x00, 8, 8, 1},
                        Case{3, 11, 0x1F, 0xFC, 5, 0, 0}, Case{0, 8, 0xFF, 0x00, 8, 0, 0},
                        Case{1, 30, 0x7F, 0xFE, 7, 16, 2}}) {
    SCOPED_TRACE(testing::Message() << c.x << "/" << c.w);
    const EdgeMasks m = RLEdgeMasks(c.x, c.w);
    EXPECT_EQ(m.left, c.left);
    EXPECT_EQ(m.right, c.right);
    EXPECT_EQ(m.leadingBits, c.leading);
    EXPECT_EQ(m.middleBits, c.middle_bits);
    EXPECT_EQ(m.middleBytes, c.middle_bytes);
  }
  // Mask bits that are set take the new value, the others keep the old: (0xF0 & 0xC3) | (0x0F &
  // 0x3C) = 0xC0 | 0x0C = 0xCC.
  EXPECT_EQ(MaskedStore(0xF0, 0x0F, 0x3C), 0xCC);
  EXPECT_EQ(MaskedStore(0x12, 0x34, 0xFF), 0x34);
  EXPECT_EQ(MaskedStore(0x12, 0x34, 0x00), 0x12);
}

TEST(RasterFrame, ThresholdMatricesAndColours) {
  const uint8_t rows[8][8] = {{5, 231, 40, 209, 7, 214, 32, 193},    {104, 46, 167, 96, 108, 49, 153, 84},
                              {23, 177, 14, 255, 26, 182, 16, 237},  {139, 73, 121, 59, 143, 77, 125, 63},
                              {9, 220, 34, 198, 3, 226, 37, 203},    {112, 53, 157, 88, 100, 43, 162, 92},
                              {29, 188, 18, 243, 21, 172, 11, 249}, {148, 80, 129, 66, 134, 69, 116, 56}};
  // Green is the base matrix moved one column and blue the same matrix moved one row, both
  // wrapping. Entry 0 is therefore 5, 231 and 104 in the three, and green's entry 7 is 5 again.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(DefaultThresholdMatrix[r * 8 + c], rows[r][c]);
      EXPECT_EQ(DefaultThresholdMatrixGreen[r * 8 + c], rows[r][(c + 1) % 8]);
      EXPECT_EQ(DefaultThresholdMatrixBlue[r * 8 + c], rows[(r + 1) % 8][c]);
    }
  EXPECT_EQ(GreyLevel(0x000000), 0);
  // The weighted sum is divided once: the three primaries alone give 76, 127 and 51, which add up
  // to just 254.
  EXPECT_EQ(GreyLevel(0xFFFFFF), 255);
  EXPECT_EQ(GreyLevel(0x0000FF), 76);   // red: 3 x 255 / 10
  EXPECT_EQ(GreyLevel(0x00FF00), 127);  // green: 5 x 255 / 10
  EXPECT_EQ(GreyLevel(0xFF0000), 51);
  EXPECT_EQ(PaletteIndexOf(nullptr, 0, 0x123456), 0x56);
  EXPECT_EQ(BandFormatOf(kRenderMono).planes, 1);
  EXPECT_EQ(BandFormatOf(kRenderPlanes3).bitsPixel, 1);
  EXPECT_EQ(BandFormatOf(kRenderIndex8).bitsPixel, 8);
  EXPECT_EQ(BandFormatOf(kRenderRGB24).planes, 3);
  // Zero planes marks a render type that has no band format; RLOpenPage refuses the same value 14
  // in the store tests.
  EXPECT_EQ(BandFormatOf(14).planes, 0);
}

}  // namespace
