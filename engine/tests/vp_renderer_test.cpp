// The band renderer behind a virtual printer: bands handed to
// VPReceiveBitmaps reach the encapsulator as row announcements and planes,
// through the tests' halftoning library or straight through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/tests/render_fixture.h"

namespace {

using rendertest::Hex;
using rendertest::ModeBuilder;
using rendertest::RenderTest;

// Four inks: black at 600 dpi, three colours at 300 from chunky input.
PrintMode FourInkChunky(uint16_t colour_depth = 1) {
  ModeBuilder m;
  m.Black(600, 600).Colour(300, 300, 64);
  m.Plane(0, 0, 600, 600, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, colour_depth);
  return m.mode;
}

TEST_F(RenderTest, HalftonedBandsMergeTheBlackBandAndPureBlack) {
  MakeColour(16, 2, 3, 8);
  MakeBlack(32, 4);
  std::memset(Row(colour.get(), 0, 0), 0, 8);  // dark red over pixels 0-7 of row 0
  for (int p = 0; p < 3; ++p) Row(colour.get(), 1, p)[15] = 0;  // pure black at pixel 15 of row 1
  Row(black.get(), 2)[3] = 0x0F;                                   // black at band pixels 24-27 of row 2
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(FourInkChunky(), 300, 300, 600, 600), 0);
  uint16_t next = 0;
  ASSERT_EQ(Band(10, 300, 300, 600, 600, &next), 0);
  EXPECT_EQ(next, 12);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);

  EXPECT_EQ(std::string(fake.Log()),
            "InitWorld;SetHTCB;StartJob;StartPage;SetConfiguration;HalfToneBand(2);EndPage;EndJob;DeinitWorld;");
  // The configuration as the library received it.
  uint8_t stored[kTHTConfigurationSize32];
  THTDye dyes[6];
  fake.Config(stored, dyes);
  const uint8_t expected[kTHTConfigurationSize32] = {
      0, 0, 0, 0,        // dye pointer slot
      4, 0, 0, 0,        // dye count 4, chunky input
      44, 1, 44, 1,      // input 300 x 300
      16, 0,             // widest input row: 16 pixels
      2, 0, 0, 0,        // error diffusion
      0, 0, 0, 0,        // plain media
      8, 0, 0, 0,        // the context's halftone product
      1, 0, 0, 0,        // normal quality
      2, 0, 0, 0,        // middle of the slider
      0, 0};             // colour
  EXPECT_EQ(0, std::memcmp(stored, expected, sizeof expected));
  const int32_t kinds[4] = {0, 2, 4, 6};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const THTDye d = dyes[i];  // packed: read by value
    EXPECT_EQ(int32_t{d.kind}, kinds[i]);
    EXPECT_EQ(int{d.levels}, 2);
    EXPECT_EQ(int{d.resX}, i == 0 ? 600 : 300);
    EXPECT_EQ(int{d.resY}, i == 0 ? 600 : 300);
  }

  // Two groups of five planes: two black rows at 600 dpi, then cyan,
  // magenta, yellow.
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.planes, 5);
    EXPECT_EQ(r.firstColour, 2);
    EXPECT_EQ(r.value, 4);
    EXPECT_EQ(r.flags, 2u);
    ASSERT_EQ(r.sent.size(), 5u);
  }
  // Row 0: the dark pixels in every plane, the black band white there.
  EXPECT_EQ(Hex(rows[0].sent[0].bytes), "FFFF0000");
  EXPECT_EQ(Hex(rows[0].sent[1].bytes), "FFFF0000");
  for (int p = 2; p < 5; ++p) EXPECT_EQ(Hex(rows[0].sent[size_t(p)].bytes), "FF00");
  // Row 1: pure black came out of the colour band (doubled to 600 dpi) and
  // the black band's row 2 joins the first black row.
  EXPECT_EQ(Hex(rows[1].sent[0].bytes), "000000F3");
  EXPECT_EQ(Hex(rows[1].sent[1].bytes), "00000003");
  EXPECT_EQ(rows[1].sent[0].dirty, 1u);
  for (int p = 2; p < 5; ++p) EXPECT_EQ(rows[1].sent[size_t(p)].dirty, 0u);
}

TEST_F(RenderTest, OneBitBlackBandGoesStraightThrough) {
  MakeBlack(16, 3);
  Row(black.get(), 1)[0] = 0x7F;
  ModeBuilder m;
  m.Black(600, 600).U16(8, 1).Plane(0, 0, 600, 600, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 0, 0, 600, 600), 0);
  uint16_t n1 = 0, n2 = 0;
  ASSERT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, 0, nullptr, 0, 0, nullptr, 0, 40, black.get(), 600, 600, &n1, &n2),
            0);
  EXPECT_EQ(n1, 43);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].value, -1);
  EXPECT_TRUE(rows[0].sent.empty());
  EXPECT_EQ(rows[1].value, 0);
  EXPECT_EQ(rows[1].planes, 1);
  EXPECT_EQ(rows[1].firstColour, 1);
  ASSERT_EQ(rows[1].sent.size(), 1u);
  EXPECT_EQ(Hex(rows[1].sent[0].bytes), "8000");
  EXPECT_EQ(rows[2].value, -1);
  // Nothing needed halftoning.
  EXPECT_EQ(std::string(fake.Log()).find("HalfToneBand"), std::string::npos);
}

TEST_F(RenderTest, OneBitColourBandsGoAsInkPlanes) {
  MakeColour(16, 1, 3, 1);
  MakeBlack(32, 2);
  Row(colour.get(), 0, 0)[0] = 0x0F;  // no red at pixels 0-3: cyan
  Row(black.get(), 1)[1] = 0x00;      // black at pixels 8-15 of the second row
  ModeBuilder m;
  m.Black(600, 600).Colour(300, 300, 1).Plane(0, 0, 600, 600, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
  ASSERT_EQ(Band(0, 300, 300, 600, 600), 0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].planes, 5);
  EXPECT_EQ(rows[0].firstColour, 2);
  EXPECT_EQ(rows[0].value, 4);
  ASSERT_EQ(rows[0].sent.size(), 5u);
  EXPECT_EQ(Hex(rows[0].sent[0].bytes), "00000000");
  EXPECT_EQ(Hex(rows[0].sent[1].bytes), "00FF0000");
  EXPECT_EQ(Hex(rows[0].sent[2].bytes), "F000");
  EXPECT_EQ(Hex(rows[0].sent[3].bytes), "0000");
  EXPECT_EQ(rows[0].sent[3].dirty, 0u);
  EXPECT_EQ(std::string(fake.Log()).find("HalfToneBand"), std::string::npos);
}

}  // namespace
