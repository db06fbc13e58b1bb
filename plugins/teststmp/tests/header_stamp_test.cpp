/*
 * Checks the stamp by comparing band bits with the bytes of kHeaderFont itself, so the expected
 * pixels follow the font when it is generated anew. Stamp supplies bands of a chosen size and
 * depth and reads back single rows or all their bits. DrawHeader is called with texts chosen here,
 * StampHeader with the fixture's settings where arguments, resolutions and refusals matter.
 * Expected positions follow from a start at row 1 and, at yf 1, 12 rows and a gap of 4 for each
 * line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/common/bitmap_obj.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/message_box.h"
#include "plugins/teststmp/header_font.h"
#include "plugins/teststmp/header_stamp.h"
#include "plugins/teststmp/tests/header_fixture.h"

namespace {

using teststmp::DrawHeader;
using teststmp::kHeaderFont;
using teststmp::StampHeader;

class Stamp : public testing_support::RootTest {
 protected:
  BITMAP_OBJ* Band(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits, uint8_t fill = 0) {
    int32_t st = -1;
    bands_.push_back(std::make_unique<BITMAP_OBJ>(&pool_, nullptr, width, height, planes, bits, 0, &st, fill, 1));
    EXPECT_EQ(st, 0);
    return bands_.back().get();
  }
  static uint8_t* Row(BITMAP_OBJ* b, uint32_t row, uint32_t plane = 0) {
    // The planes of one row lie next to each other: with 3 planes, row 1 of plane 2 is stretch 1 x
    // 3 + 2 = 5 of widthBytes bytes.
    return b->header->bits + (size_t(row) * b->header->planes + plane) * b->header->widthBytes;
  }
  static std::vector<uint8_t> Bits(BITMAP_OBJ* b) {
    return std::vector<uint8_t>(b->header->bits, b->header->bits + size_t(b->header->planeSize) * b->header->planes);
  }
  static uint8_t Glyph(char16_t c, int row) { return kHeaderFont[12 * (c & 0x7F) + row]; }

  HeaderFixture f;
  // Must stay declared before bands_: members are destroyed in reverse order, and the bitmaps were
  // given the pool's address.
  CSMemCollection pool_;
  std::vector<std::unique_ptr<BITMAP_OBJ>> bands_;
};

TEST(HeaderFont, DoublingTableAndPrintableGlyphs) {
  const uint8_t doubled[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                               0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(teststmp::kDoubleBits[n], doubled[n]) << n;
  // Only codes 0x21 to 0x7E have ink; the space, 0x7F and the control codes are blank, so such a
  // character leaves its cell untouched.
  for (int g = 0; g < 128; ++g) {
    int ink = 0;
    for (int r = 0; r < 12; ++r) ink |= kHeaderFont[12 * g + r];
    EXPECT_EQ(ink != 0, g > 0x20 && g < 0x7F) << std::hex << g;
  }
}

TEST_F(Stamp, ArgumentsResolutionsAndBandHeights) {
  struct Case {
    // Factors are whole quotients by 300: 450 and 599 give 1 and draw, 900 gives 3 and 299 gives
    // 0, both -14. A band of 13 rows is the lowest that is taken; 12 rows fall short.
    uint16_t xRes, yRes, rows;
    int32_t expected;  // 1: drawn
  } cases[] = {
      {300, 300, 64, 1}, {450, 300, 64, 1}, {600, 600, 64, 1}, {300, 599, 64, 1},
      {300, 300, 13, 1}, {900, 300, 64, -14}, {300, 900, 64, -14}, {299, 300, 64, -14}, {300, 300, 12, -14},
  };
  for (const Case& c : cases) {
    BITMAP_OBJ* b = Band(800, c.rows, 1, 1);
    const int32_t got = StampHeader(&f.dc, b, c.xRes, c.yRes, 1, true);
    if (c.expected == 1) {
      EXPECT_GE(got, 0) << c.xRes << "x" << c.yRes;
      // A result that is not negative would not prove drawing, as a depth that draws nothing
      // answers 0 too.
      EXPECT_NE(Bits(b), std::vector<uint8_t>(Bits(b).size(), 0)) << c.xRes << "x" << c.yRes;
    } else {
      EXPECT_EQ(got, c.expected) << c.xRes << "x" << c.yRes << ", " << c.rows << " rows";
    }
  }
  BITMAP_OBJ* b = Band(800, 64, 1, 1);
  DeviceContext stranger;
  EXPECT_EQ(StampHeader(nullptr, b, 300, 300, 1, true), -14);
  EXPECT_EQ(StampHeader(&stranger, b, 300, 300, 1, true), -14);
  EXPECT_EQ(StampHeader(&f.dc, nullptr, 300, 300, 1, true), -14);
  f.dc.capabilities = nullptr;
  EXPECT_EQ(StampHeader(&f.dc, b, 300, 300, 1, true), -14);
  f.dc.pageData = nullptr;
  EXPECT_EQ(StampHeader(&f.dc, b, 300, 300, 1, true), -14);
}

TEST_F(Stamp, ThirteenRowsHoldTheGlyphRowsOfOneLine) {
  // Rows 1 to 12 are filled, and the twelfth NextRow steps off the 13 rows.
  BITMAP_OBJ* b = Band(64, 13, 1, 1);
  const std::u16string text = u"Hg";
  EXPECT_GT(DrawHeader(text, b, 1, 1), 0);  // the cursor ran past the last row
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(Row(b, 1 + r)[0], Glyph(u'H', r)) << r;
    EXPECT_EQ(Row(b, 1 + r)[1], Glyph(u'g', r)) << r;
  }
  EXPECT_EQ(Row(b, 0)[0], 0);
  // With room to spare the text ends inside the band.
  EXPECT_EQ(DrawHeader(text, Band(64, 40, 1, 1), 1, 1), 0);
}

TEST_F(Stamp, LongTextWrapsIntoLinesOfTheRow) {
  // 120 characters on a row of 100 bytes: lines of 100 and 20.
  std::u16string text;
  for (int i = 0; i < 120; ++i) text.push_back(char16_t(u'A' + i % 26));
  BITMAP_OBJ* b = Band(800, 64, 1, 1);
  ASSERT_EQ(b->header->widthBytes, 100);
  EXPECT_EQ(DrawHeader(text, b, 1, 1), 0);
  for (int r = 0; r < 12; ++r) {
    for (int k = 0; k < 100; ++k) ASSERT_EQ(Row(b, 1 + r)[k], Glyph(text[size_t(k)], r)) << r << "," << k;
    // The second line starts at 1 + 12 + 4 = 17 and holds the remaining 20 characters; the rest of
    // its row stays 0.
    for (int k = 0; k < 100; ++k)
      ASSERT_EQ(Row(b, 17 + r)[k], k < 20 ? Glyph(text[size_t(100 + k)], r) : 0) << r << "," << k;
  }
  for (int k = 0; k < 100; ++k) EXPECT_EQ(Row(b, 13)[k], 0);  // the gap between the lines
}

// Each text line starts right after the last character of the line before,
// also where a row's bytes are not a whole number of characters: an 8-bit
// row of 100 bytes holds 12 characters, so the third line starts at
// character 24 (100 x 2 / 8 would skip character 24).
TEST_F(Stamp, AWrappedLineStartsAfterTheLastCharacterOfTheLineBefore) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text.push_back(char16_t(u'A' + i % 26));
  // 12 characters fill 96 of the 100 bytes, and 30 / 12 + 1 gives three lines. The 0xFF fill makes
  // inked pixels 0x00.
  BITMAP_OBJ* b = Band(100, 64, 1, 8, 0xFF);
  ASSERT_EQ(b->header->widthBytes, 100);
  DrawHeader(text, b, 1, 1);
  const size_t starts[3] = {0, 12, 24};
  for (int l = 0; l < 3; ++l) {
    for (int r = 0; r < 12; ++r) {
      const uint8_t* row = Row(b, 1 + 16 * l + r);
      // The second condition matters on the third line, which has only characters 24 to 29.
      for (size_t k = 0; k < 12 && starts[l] + k < text.size(); ++k) {
        const uint8_t g = Glyph(text[starts[l] + k], r);
        for (int bit = 0; bit < 8; ++bit)
          ASSERT_EQ(row[8 * k + bit], (g >> (7 - bit)) & 1 ? 0x00 : 0xFF) << l << "," << r << "," << k;
      }
    }
  }
}

TEST_F(Stamp, CharactersAboveSevenBitsUseTheirLowSevenBits) {
  BITMAP_OBJ* high = Band(64, 20, 1, 1);
  BITMAP_OBJ* plain = Band(64, 20, 1, 1);
  DrawHeader(u"\u00C8", high, 1, 1);  // 200
  DrawHeader(u"H", plain, 1, 1);      // 72
  EXPECT_EQ(Bits(high), Bits(plain));
  // Two blank bands would be equal as well, so the glyph has to have left ink.
  EXPECT_NE(Bits(plain), std::vector<uint8_t>(Bits(plain).size(), 0));
}

TEST_F(Stamp, StampingTwiceRestoresTheBand) {
  for (uint8_t bits : {1, 8}) {
    BITMAP_OBJ* b = Band(200, 30, bits == 1 ? 1 : 3, bits);
    // A fixed seed gives the same mixed bytes on each run, so the glyphs meet set and clear bits
    // alike.
    uint32_t s = 5;
    for (uint8_t& v : std::span(b->header->bits, size_t(b->header->planeSize) * b->header->planes))
      v = uint8_t((s = s * 1664525u + 1013904223u) >> 24);
    const auto before = Bits(b);
    DrawHeader(u"Stamp me", b, 1, 1);
    EXPECT_NE(Bits(b), before);
    DrawHeader(u"Stamp me", b, 1, 1);
    EXPECT_EQ(Bits(b), before) << int(bits);
  }
}

TEST_F(Stamp, SixHundredDpiDoublesEachPixelAcrossAndDown) {
  BITMAP_OBJ* mono = Band(64, 40, 1, 1);
  DrawHeader(u"W", mono, 2, 2);
  BITMAP_OBJ* bytes = Band(64, 40, 1, 8, 0xFF);
  DrawHeader(u"W", bytes, 2, 2);
  for (int r = 0; r < 12; ++r) {
    const uint8_t g = Glyph(u'W', r);
    for (int rep = 0; rep < 2; ++rep) {
      const int row = 1 + 2 * r + rep;
      EXPECT_EQ(Row(mono, row)[0], teststmp::kDoubleBits[g >> 4]) << r;
      EXPECT_EQ(Row(mono, row)[1], teststmp::kDoubleBits[g & 15]) << r;
      for (int x = 0; x < 16; ++x) {
        // Two output pixels share one glyph bit: x 0 and 1 read bit 7, x 14 and 15 read bit 0.
        const bool ink = (g >> (7 - x / 2)) & 1;
        EXPECT_EQ(Row(bytes, row)[x], ink ? 0x00 : 0xFF) << r << "," << x;  // white inverted to black
      }
    }
  }
}

TEST_F(Stamp, EveryPlaneOfAThreePlaneBandIsStamped) {
  BITMAP_OBJ* b = Band(64, 20, 3, 1, 0xFF);  // 1 is white
  DrawHeader(u"K", b, 1, 1);
  for (int r = 0; r < 12; ++r)
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(Row(b, 1 + r, p)[0], uint8_t(0xFF ^ Glyph(u'K', r))) << r << "," << p;
}

int32_t g_boxes = 0;
int32_t CountBox(uint32_t, const char16_t*, const char16_t*, uint32_t) {
  ++g_boxes;
  return win::kIdOk;
}

// A band of another depth draws nothing and shows no message box: the
// header is stamped in the spooler's process during a job, where a box
// that waits for OK would hold the job until someone answered it.
TEST_F(Stamp, OtherDepthsAndAClosedSettingsSectionDrawNothing) {
  g_boxes = 0;
  win::SetMessageBoxHandler(&CountBox);
  BITMAP_OBJ* four = Band(64, 20, 1, 4, 0x5A);
  const auto before = Bits(four);
  EXPECT_EQ(StampHeader(&f.dc, four, 300, 300, 1, true), 0);
  EXPECT_EQ(Bits(four), before);
  // Taken out before the checks that follow, so the handler does not stay in place for later
  // tests.
  win::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(g_boxes, 0);

  BITMAP_OBJ* mono = Band(64, 20, 1, 1, 0x00);
  // The arguments are valid, so the 0 comes from the closed section and not from a refusal, which
  // would be -14.
  EXPECT_EQ(StampHeader(&f.dc, mono, 300, 300, 2, false), 0);
  EXPECT_EQ(Bits(mono), std::vector<uint8_t>(Bits(mono).size(), 0));
}

}  // namespace
