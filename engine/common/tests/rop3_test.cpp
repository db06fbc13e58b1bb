/*
 * Checks the raster operation and pen style tables by working out their entries independently.
 * Each ternary expression is run on bytes that list every combination of operands, so its result
 * must equal its own code. The binary operations are expanded to ternary codes by their truth
 * tables, and dash periods are compared with the sums of their dashes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/draw_records.h"
#include "engine/common/rop3.h"

namespace {

// Evaluates an expression bitwise on the three operand bytes.
int EvalBitwise(const char* rpn, uint8_t d, uint8_t s, uint8_t p) {
  // Runs a postfix expression on a stack and gives the resulting byte, or -1 for an unknown
  // letter, too few operands or leftovers.
  std::vector<uint8_t> stack;
  for (const char* t = rpn; *t; ++t) {
    switch (*t) {
      case 'D': stack.push_back(d); break;
      case 'S': stack.push_back(s); break;
      case 'P': stack.push_back(p); break;
      case '0': stack.push_back(0); break;
      case 'n':
        if (stack.empty()) return -1;
        stack.back() = uint8_t(~stack.back());
        break;
      case 'a':
      case 'o':
      case 'x': {
        if (stack.size() < 2) return -1;
        const uint8_t b = stack.back();
        stack.pop_back();
        uint8_t& a = stack.back();
        a = *t == 'a' ? uint8_t(a & b) : *t == 'o' ? uint8_t(a | b) : uint8_t(a ^ b);
        break;
      }
      default: return -1;
    }
  }
  return stack.size() == 1 ? stack.back() : -1;
}

TEST(Rop3Table, EveryExpressionGivesItsCodeOnTheStandardOperands) {
  for (int c = 0; c < 256; ++c) {
    const Rop3Info& info = kRop3Table[size_t(c)];
    // Bit i of these bytes is bit 0, 1 and 2 of i for D, S and P, so the result byte is the truth
    // table itself. DPSaa gives 0xAA & 0xF0 & 0xCC = 0x80.
    EXPECT_EQ(EvalBitwise(info.rpn, 0xAA, 0xCC, 0xF0), c) << std::hex << c << " " << info.rpn;
    EXPECT_LE(std::strlen(info.rpn), 11u) << std::hex << c;
  }
  // Codes from 0x80 on complement the expression of 0xFF - code.
  EXPECT_STREQ(kRop3Table[0x80].rpn, "DPSaa");
  EXPECT_STREQ(kRop3Table[0xB8].rpn, "PSDPxax");
  EXPECT_STREQ(kRop3Table[0xCC].rpn, "S");
  EXPECT_STREQ(kRop3Table[0xFF].rpn, "0n");
  EXPECT_STREQ(kRop3Table[0x68].rpn, "DSPDSonoxxn");
}

TEST(Rop3Table, SourceAndPatternUseMatchTheBitRule) {
  for (int c = 0; c < 256; ++c) {
    bool dependsOnS = false, dependsOnP = false;
    for (int i = 0; i < 8; ++i) {
      // Flipping bit 1 of the index changes only S, and bit 2 only P; a differing result bit
      // proves the dependence.
      dependsOnS = dependsOnS || ((c >> i) & 1) != ((c >> (i ^ 2)) & 1);
      dependsOnP = dependsOnP || ((c >> i) & 1) != ((c >> (i ^ 4)) & 1);
    }
    EXPECT_EQ(kRop3Table[size_t(c)].usesSource, dependsOnS) << std::hex << c;
    EXPECT_EQ(kRop3Table[size_t(c)].usesPattern, dependsOnP) << std::hex << c;
    EXPECT_EQ(Rop3Bitwise(uint8_t(c), 0xAA, 0xCC, 0xF0), c);
  }
}

TEST(Rop2Table, EachTwoOperandCodeIsItsTruthTableOverPenAndDestination) {
  // Rop2 r combines pen P and destination D by the truth table r - 1, bit
  // 2P + D.
  for (int r = 1; r <= 16; ++r) {
    // The code ignores S. For r = 13 the table is 12, set where P is 1, which gives 0xF0.
    int code = 0;
    for (int p = 0; p < 2; ++p)
      for (int s = 0; s < 2; ++s)
        for (int d = 0; d < 2; ++d) code |= (((r - 1) >> (2 * p + d)) & 1) << (4 * p + 2 * s + d);
    EXPECT_EQ(kRop2ToRop3[r - 1], code) << r;
  }
  EXPECT_EQ(kRop3WithoutDrawMode, 0x88);
}

TEST(PenStyleTable, PeriodsAreTheSumsOfTheDashes) {
  const uint16_t periods[] = {65535, 28, 8, 34, 42, 65535, 65535, 0};
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(PenStyleTable[s].period, periods[s]) << s;
    // These styles have fixed periods that are not dash sums.
    if (s == 0 || s >= 5) continue;
    int sum = 0;
    for (int i = 0; i < PenStyleTable[s].count; ++i) sum += PenStyleTable[s].lengths[i];
    EXPECT_EQ(sum, periods[s]) << s;
  }
  EXPECT_EQ(PenStyleTable[3].lengths[2], 4);
  EXPECT_EQ(PenStyleTable[5].lengths[0], 0);
}

}  // namespace
