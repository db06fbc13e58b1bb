// Escapement trigonometry and the one-bit glyph turns and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/glyph_bits.h"

namespace {

// Whole degrees from 0 to 90, scaled by 10000. Entry 91 lies past the quarter turn and is zero, so
// reading the entry after 90 stays defined.
TEST(GlyphTrigonometry, TheTableIsTheRoundedSine) {
  for (int k = 0; k <= 90; ++k)
    EXPECT_EQ(kSineTable[k], std::lround(10000 * std::sin(k * 3.14159265358979323846 / 180))) << k;
  EXPECT_EQ(kSineTable[91], 0);
}

TEST(GlyphTrigonometry, AnglesInTenthsAreInterpolatedAndFolded) {
  struct Case {
    int32_t scale, angle, sine, cosine;
  };
  // Each row lists scale, angle, sine and cosine. For 305 the table values 5000 and 5150 meet at
  // 5075, which scales to 507.5 and rounds to 508. Negative angles and a full turn fold back into
  // the quarter the table covers, and a negative scale flips both results.
  const Case cases[] = {
      {1000, 0, 0, 1000},      {1000, 300, 500, 866},    {1000, 900, 1000, 0},    {1000, 1800, 0, -1000},
      {1000, 2700, -1000, 0},  {1000, 3600, 0, 1000},    {1000, -900, -1000, 0},  {1000, 2100, -500, -866},
      {1000, 305, 508, 862},   // halfway between 30 and 31 degrees
      {10000, 1, 18, 10000},   // a tenth: 175 / 10, rounded half up
      {-1000, 300, -500, -866},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SineTenths(c.scale, c.angle), c.sine) << c.angle;
    EXPECT_EQ(CosineTenths(c.scale, c.angle), c.cosine) << c.angle;
  }
  EXPECT_EQ(MulDiv16(5, 3, 2), 8);    // 7.5 away from zero
  EXPECT_EQ(MulDiv16(-5, 3, 2), -8);
  EXPECT_EQ(MulDiv16(7, 1, 0), -1);
}

// Rows of '#' and '.' as 4-byte glyph rows, and back.
std::vector<uint8_t> Bits(const std::vector<std::string>& rows, uint32_t row_bytes = 4) {
  // The leftmost pixel is the highest bit of a byte, so x = 9 sets 0x40 in the second byte.
  // Padding bits stay zero, which lets whole buffers be compared.
  std::vector<uint8_t> b(rows.size() * row_bytes, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') b[y * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return b;
}
std::vector<std::string> Text(const std::vector<uint8_t>& b, uint32_t width, uint32_t rows, uint32_t row_bytes = 4) {
  std::vector<std::string> out(rows, std::string(width, '.'));
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (b[y * row_bytes + x / 8] & (0x80 >> (x % 8))) out[y][x] = '#';
  return out;
}

TEST(GlyphBits, TurnsAreQuarterAndHalfTurns) {
  // 3 wide, 2 high.
  const std::vector<uint8_t> src = Bits({"##.", "..#"});
  // A quarter turn swaps the sides, so the result is 2 wide and 3 high and needs three rows.
  // Counter-clockwise, the right column (. over #) becomes the top row ".#".
  std::vector<uint8_t> out(3 * 4, 0);
  RotateGlyph90(src.data(), 4, 2, 3, out.data(), 4, 3);
  EXPECT_EQ(Text(out, 2, 3), (std::vector<std::string>{".#", "#.", "#."}));  // counter-clockwise
  out.assign(3 * 4, 0);
  RotateGlyph270(src.data(), 4, 2, 3, out.data(), 4, 3);
  EXPECT_EQ(Text(out, 2, 3), (std::vector<std::string>{".#", ".#", "#."}));  // clockwise
  out.assign(2 * 4, 0);
  RotateGlyph180(src.data(), 4, 3, 3, out.data(), 4, 2);
  EXPECT_EQ(Text(out, 3, 2), (std::vector<std::string>{"#..", ".##"}));
}

TEST(GlyphBits, DoublingRepeatsAndHalvingKeepsEitherPixel) {
  const std::vector<uint8_t> src = Bits({"#.#.##..#", "........#", ".#......."});
  // The last two arguments scale width and height: 1 doubles, -1 halves, 0 copies. Doubled rows
  // are 8 bytes apart while the source keeps 4, so the two strides must not be mixed up.
  std::vector<uint8_t> out(6 * 8, 0);
  ScaleGlyphBits(out.data(), src.data(), 9, 3, 8, 4, 1, 1);
  EXPECT_EQ(Text(out, 18, 6, 8), (std::vector<std::string>{"##..##..####....##", "##..##..####....##",
                                                             "................##", "................##",
                                                             "..##..............", "..##.............."}));
  out.assign(2 * 4, 0);
  // Nine columns halve to five, the last one having no partner. Columns are merged but rows are
  // not: the pixel at the end of row 1 vanishes instead of joining row 2.
  ScaleGlyphBits(out.data(), src.data(), 9, 3, 4, 4, -1, -1);
  // Pairs (#.)(#.)(##)(..)(#.) of row 0, and row 2's (.#): rows 0 and 2 kept.
  EXPECT_EQ(Text(out, 5, 2), (std::vector<std::string>{"###.#", "#...."}));
  out.assign(3 * 4, 0);
  ScaleGlyphBits(out.data(), src.data(), 9, 3, 4, 4, 0, 0);
  EXPECT_EQ(out, src);
}

}  // namespace
