// The band renderer behind a virtual printer: bands handed to
// VPReceiveBitmaps reach the encapsulator as row announcements and planes,
// through the tests' halftoning library or straight through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/kf_black.h"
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

// The colour bitmap printed as one band of a four-plane mode (black, then
// cyan, magenta, yellow at 300 dpi) with the white-fill switch at
// intensity 4.
class WhiteFillTest : public RenderTest {
 protected:
  void PrintWithWhiteFill() {
    page.intensity = 4;
    ModeBuilder m;
    m.Black(300, 300).Colour(300, 300, 1).U32(42, 1).Plane(0, 0, 300, 300, 1);
    for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(StartPage(m.mode, 300, 300, 0, 0), 0);
    uint16_t n1 = 0, n2 = 0;
    ASSERT_EQ(
        VPReceiveBitmaps(vp, &job, &page, 0, 0, colour.get(), 300, 300, nullptr, 0, 0, nullptr, 300, 300, &n1, &n2), 0);
    ASSERT_EQ(EndPage(), 0);
    ASSERT_EQ(Close(), 0);
  }
};

// Composite black with the white-fill switch: the pattern thins the inside
// of the black area only; what stays black goes to the black ink plane.
TEST_F(WhiteFillTest, ThinsTheInsideOfCompositeBlack) {
  MakeColour(24, 5, 3, 1);
  for (int row = 1; row <= 3; ++row)
    for (int p = 0; p < 3; ++p) Row(colour.get(), uint32_t(row), uint32_t(p))[1] = 0x00;
  ASSERT_NO_FATAL_FAILURE(PrintWithWhiteFill());
  const char* black_rows[5] = {"", "00FF00", "009F00", "00FF00", ""};
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].planes, 4);
    EXPECT_EQ(rows[i].firstColour, 1);
    if (!*black_rows[i]) {
      EXPECT_EQ(rows[i].value, -1);
      continue;
    }
    ASSERT_EQ(rows[i].sent.size(), 4u);
    EXPECT_EQ(Hex(rows[i].sent[0].bytes), black_rows[i]);
    for (size_t p = 1; p < 4; ++p) EXPECT_EQ(Hex(rows[i].sent[p].bytes), "000000");
  }
}

// The same across a row of many bytes: composite black wherever it lies
// (first byte, inside and at the ends of whole words, the last byte) is
// thinned and goes to the black ink; the white between stays white, and a
// lone colour pixel at the start or end of a word still inks its row.
TEST_F(WhiteFillTest, AndBlackFindCompositeBlackAnywhereInAWideRow) {
  MakeColour(200, 5, 3, 1);
  const uint32_t at[] = {0, 7, 16, 23, 24};
  for (int row = 1; row <= 3; ++row)
    for (int p = 0; p < 3; ++p)
      for (uint32_t j : at) Row(colour.get(), uint32_t(row), uint32_t(p))[j] = 0x00;
  Row(colour.get(), 0, 1)[8] = 0x00;   // magenta
  Row(colour.get(), 4, 0)[15] = 0x00;  // cyan
  ASSERT_NO_FATAL_FAILURE(PrintWithWhiteFill());
  const std::string white(50, '0');
  auto with = [&](std::vector<uint32_t> bytes, const char* ink) {
    std::string hex = white;
    for (uint32_t j : bytes) hex.replace(2 * j, 2, ink);
    return hex;
  };
  const std::vector<uint32_t> blacks(std::begin(at), std::end(at));
  // Per row: black, cyan, magenta, yellow.
  const std::string want[5][4] = {{white, white, with({8}, "FF"), white},
                                  {with(blacks, "FF"), white, white, white},
                                  {with(blacks, "9F"), white, white, white},
                                  {with(blacks, "FF"), white, white, white},
                                  {white, with({15}, "FF"), white, white}};
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].sent.size(), 4u);
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ(Hex(rows[i].sent[p].bytes), want[i][p]) << p;
  }
}

// A 300-dpi black band merged into a 600-dpi black ink: every black byte
// becomes two with its bits doubled, in both rows of the group.
TEST_F(RenderTest, BlackAtHalfTheInkResolutionIsBitDoubled) {
  MakeColour(16, 1, 3, 8);
  MakeBlack(16, 1);
  Row(black.get(), 0)[0] = 0x5F;  // pixels 0 and 2 black
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(FourInkChunky(), 300, 300, 300, 300), 0);
  ASSERT_EQ(Band(0, 300, 300, 300, 300), 0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].sent.size(), 5u);
  EXPECT_EQ(Hex(rows[0].sent[0].bytes), "CC000000");
  EXPECT_EQ(Hex(rows[0].sent[1].bytes), "CC000000");
}

// Black-plane processing holds the last group of a band; a blank band sends
// it (with the band's last black rows) before the paper moves.
TEST_F(RenderTest, ABlankBandReleasesHeldRowsBeforeTheSkip) {
  MakeColour(16, 2, 3, 8);
  MakeBlack(32, 4);
  Row(black.get(), 2)[0] = 0x00;
  ModeBuilder m;
  m.mode = FourInkChunky();
  m.BlackPlanes(1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
  ASSERT_EQ(Band(0, 300, 300, 600, 600), 0);
  ASSERT_EQ(Rows().size(), 1u);  // the first group is still held
  EXPECT_EQ(Rows()[0].value, -1);
  log.Take();
  ASSERT_EQ(VPReceiveBlankBand(vp, &job, 2400), 0);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].value, 4);
  EXPECT_EQ(Hex(Rows()[1].sent[0].bytes), "FF000000");
  EXPECT_EQ(Hex(Rows()[1].sent[1].bytes), "00000000");
  const auto calls = log.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "enc.AdvanceRows(0,2400)");
  EXPECT_NE(std::string(fake.Log()).find("HalfToneBand(2);Skip(600);"), std::string::npos);
  ASSERT_EQ(EndPage(), 0);
  EXPECT_EQ(Rows().size(), 2u);
  ASSERT_EQ(Close(), 0);
}

TEST_F(RenderTest, SixPlaneGroupsGoInTheirPrintingOrder) {
  MakeColour(8, 1, 3, 8);
  std::memset(Row(colour.get(), 0, 0), 0, 8);
  ModeBuilder m;
  m.Colour(300, 300, 64).Plane(0, 0, 300, 300, 1);
  for (int i = 1; i < 6; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 0, 0), 0);
  uint16_t n1 = 0, n2 = 0;
  ASSERT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, 0, colour.get(), 300, 300, nullptr, 0, 0, nullptr, 0, 0, &n1, &n2),
            0);
  const uint8_t* lent[36] = {};
  ASSERT_EQ(fake.RasterRows(lent), 6);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].planes, 6);
  EXPECT_EQ(rows[0].firstColour, 1);
  ASSERT_EQ(rows[0].sent.size(), 6u);
  const int order[6] = {0, 1, 3, 5, 2, 4};
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(rows[0].sent[size_t(n)].index, n);
    EXPECT_EQ(rows[0].sent[size_t(n)].row, lent[order[n]]) << n;
  }
}

// What the configuration asks of the library: quality, slider and media.
struct ConfigCase {
  uint16_t quality, media, intensity;
  int32_t printQuality, slider, mediaType;
};

class RenderConfig : public RenderTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(RenderConfig, QualitySliderAndMediaFollowThePage) {
  const ConfigCase c = GetParam();
  MakeColour(8, 1, 3, 8);
  page.quality = c.quality, page.media = c.media, page.intensity = c.intensity;
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(FourInkChunky(), 300, 300, 0, 0), 0);
  uint16_t n1 = 0, n2 = 0;
  ASSERT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, 0, colour.get(), 300, 300, nullptr, 0, 0, nullptr, 0, 0, &n1, &n2),
            0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  uint8_t stored[kTHTConfigurationSize32];
  THTDye dyes[6];
  fake.Config(stored, dyes);
  auto at = [&](size_t o) { return int32_t(stored[o] | stored[o + 1] << 8 | stored[o + 2] << 16 | stored[o + 3] << 24); };
  EXPECT_EQ(at(18), c.mediaType);
  EXPECT_EQ(at(26), c.printQuality);
  EXPECT_EQ(at(30), c.slider);
}

INSTANTIATE_TEST_SUITE_P(Pages, RenderConfig,
                         ::testing::Values(ConfigCase{0, 0, 0, 0, 4, 0}, ConfigCase{2, 0, 1, 2, 3, 0},
                                           ConfigCase{1, 0, 3, 1, 1, 0}, ConfigCase{0, 0x000E, 4, 1, 0, 2},
                                           ConfigCase{2, 0x1004, 2, 1, 2, 5}, ConfigCase{7, 0, 9, 1, 2, 0}));

TEST_F(RenderTest, APageWithoutColourDepthTurnsBlackPlaneProcessingOff) {
  MakeBlack(16, 2);
  ModeBuilder m;
  m.Black(600, 600).BlackPlanes(3).Plane(0, 0, 600, 600, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 0, 0, 600, 600), 0);
  EXPECT_EQ(page.printMode.bytes[22], 0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
}

// Two-bit colour (depth 32) takes the black planes' two-bit raster kind,
// whose rows hold two black rows per colour row: one-bit black at twice the
// colour's resolution fits, and two-bit black there (four rows) is refused
// at the page's start instead of being written past the block.
TEST_F(RenderTest, TwoBitColourTakesTheTwoBitBlackPlaneKind) {
  struct Case {
    uint16_t black_depth;
    int32_t start;
  } cases[] = {{1, 0}, {32, kKFErrKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.black_depth);
    MakeColour(16, 2, 3, 8);
    MakeBlack(32, 4);
    ModeBuilder m;
    m.Black(600, 600).Colour(300, 300, 64).BlackPlanes(1).Plane(0, 0, 600, 600, c.black_depth);
    for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 32);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(StartPage(m.mode, 300, 300, 600, 600), c.start);
    if (c.start == 0) {
      EXPECT_EQ(EndPage(), 0);
    }
    ASSERT_EQ(Close(), 0);
  }
}

TEST_F(RenderTest, AJobOpensOnlyWhenItsHalftoningJobStarts) {
  fake.Answer("HTStartJob", -1400);
  EXPECT_EQ(Open(), -1400);
}

// Pre-made rows: lengths are given in bits and every plane is sent in
// bytes, its row header skipped.
TEST_F(RenderTest, RasterRowsAreSentInBytes) {
  std::vector<uint8_t> pair(2 * 2 * 20), cyan(2 * 10);
  for (size_t r = 0; r < 4; ++r)
    for (size_t i = 0; i < 16; ++i) pair[r * 20 + 4 + i] = uint8_t(0x10 * r + i);
  for (size_t r = 0; r < 2; ++r)
    for (size_t i = 0; i < 8; ++i) cyan[r * 10 + 2 + i] = uint8_t(0xC0 + 8 * r + i);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(FourInkChunky(), 300, 300, 600, 600), 0);
  job.pageData = &page;
  ASSERT_EQ(VPReceiveRaster(vp, &job, 0, 0, pair.data(), cyan.data(), nullptr, nullptr, 160, 4, 80, 0), 0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r].planes, 5);
    EXPECT_EQ(rows[r].firstColour, 2);
    EXPECT_EQ(rows[r].value, 4);
    ASSERT_EQ(rows[r].sent.size(), 5u);
    const std::vector<uint8_t> first(pair.begin() + long(2 * r * 20 + 4), pair.begin() + long(2 * r * 20 + 20));
    EXPECT_EQ(rows[r].sent[0].bytes, first);
    EXPECT_EQ(rows[r].sent[1].bytes, first);  // with single-plane data both black planes take the same row
    EXPECT_EQ(rows[r].sent[2].bytes, std::vector<uint8_t>(cyan.begin() + long(r * 10 + 2), cyan.begin() + long(r * 10 + 10)));
    EXPECT_EQ(rows[r].sent[3].bytes, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(rows[r].sent[4].bytes.size(), 8u);
  }
}

TEST_F(RenderTest, ACancelledJobStopsTheBand) {
  MakeColour(16, 4, 3, 8);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(FourInkChunky(), 300, 300, 600, 600), 0);
  ASSERT_EQ(TlxSetCancelState(job.modelName, job.portName, 1, kCancelled), 0);
  EXPECT_EQ(Band(0, 300, 300, 600, 600), -6);
  EXPECT_EQ(Rows().size(), 1u);  // the first group went; the check after it stopped the band
  ASSERT_EQ(TlxSetCancelState(job.modelName, job.portName, 1, kRunning), 0);
  EndPage();
  Close();
}

TEST_F(RenderTest, AColourFormatItDoesNotKnowIsRefused) {
  MakeColour(16, 1, 3, 8);
  ModeBuilder m;
  m.mode = FourInkChunky();
  m.Colour(300, 300, 8);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
  EXPECT_EQ(Band(0, 300, 300, 600, 600), -1500);
  EndPage();
  Close();
}

// A band of black alone on a page of one-bit colour keeps its black.
TEST_F(RenderTest, ABlackBandWithoutColourStillPrints) {
  MakeBlack(32, 2);
  Row(black.get(), 0)[0] = 0x0F;
  ModeBuilder m;
  m.Black(600, 600).Colour(300, 300, 1).Plane(0, 0, 600, 600, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
  uint16_t n1 = 0, n2 = 0;
  ASSERT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, 0, nullptr, 300, 300, nullptr, 0, 20, black.get(), 600, 600, &n1, &n2),
            0);
  EXPECT_EQ(n1, 22);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].planes, 5);
  ASSERT_EQ(rows[0].sent.size(), 5u);
  EXPECT_EQ(Hex(rows[0].sent[0].bytes), "F0000000");
  EXPECT_EQ(Hex(rows[0].sent[2].bytes), "0000");
}

// Black-plane processing on a one-bit page, black combined first: the
// interior of a solid black bar gets magenta on one row and cyan on the
// next, in a checkerboard; the last row comes out at the page's end.
TEST_F(RenderTest, BlackPlaneProcessingAddsTheCheckerboardUnderSolidBlack) {
  MakeColour(16, 4, 3, 1);
  MakeBlack(32, 8);
  for (uint32_t y = 0; y < 8; ++y) Row(black.get(), y)[0] = Row(black.get(), y)[1] = 0x00;
  ModeBuilder m;
  m.Black(600, 600).Colour(300, 300, 1).BlackPlanes(2).Plane(0, 0, 600, 600, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);
  ASSERT_EQ(Band(0, 300, 300, 600, 600), 0);
  EXPECT_EQ(Rows().size(), 3u);  // the last group is held
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const char* cyan[4] = {"0000", "0000", "5400", "0000"};
  const char* magenta[4] = {"0000", "2A00", "0000", "0000"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].sent.size(), 5u);
    EXPECT_EQ(Hex(rows[i].sent[0].bytes), "FFFF0000");
    EXPECT_EQ(Hex(rows[i].sent[1].bytes), "FFFF0000");
    EXPECT_EQ(Hex(rows[i].sent[2].bytes), cyan[i]);
    EXPECT_EQ(Hex(rows[i].sent[3].bytes), magenta[i]);
    EXPECT_EQ(Hex(rows[i].sent[4].bytes), "0000");
  }
}

// Palette indexes are halftoned from indexed rows; index 0 is pure black
// and goes to the black ink instead.
TEST_F(RenderTest, PaletteBandsAreHalftonedFromIndexedRows) {
  MakeColour(16, 1, 1, 8);
  std::memset(Row(colour.get(), 0), 10, 8);  // pixels 0-7: a dark index
  Row(colour.get(), 0)[12] = 0;              // pixel 12: black
  ModeBuilder m;
  m.Black(300, 300).Colour(300, 300, 2).Plane(0, 0, 300, 300, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 32);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 0, 0), 0);
  uint16_t n1 = 0, n2 = 0;
  ASSERT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, 0, colour.get(), 300, 300, nullptr, 0, 0, nullptr, 300, 300, &n1, &n2),
            0);
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);
  uint8_t stored[kTHTConfigurationSize32];
  THTDye dyes[6];
  fake.Config(stored, dyes);
  EXPECT_EQ(stored[6], 2);  // indexed input
  const THTDye cyan = dyes[1];
  EXPECT_EQ(int{cyan.levels}, 4);
  // Black one bit plane, each colour two.
  auto& rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].planes, 7);
  EXPECT_EQ(rows[0].firstColour, 1);
  ASSERT_EQ(rows[0].sent.size(), 7u);
  EXPECT_EQ(Hex(rows[0].sent[0].bytes), "FF08");
  for (size_t p = 1; p < 7; ++p) EXPECT_EQ(Hex(rows[0].sent[p].bytes), "FF00") << p;
}

}  // namespace
