/*
 * Checks how a job context is built from a setup record, stored, read back, reset and released.
 * Most tests fill a DCSETUP from BaseSetup, run DCCreate against the capability object that
 * ServedCaps points to, and compare the page data or the context's stored bytes with fixed
 * numbers. Offsets are read as raw bytes, so a field that moves fails even when its name still
 * compiles. The later tests follow ownership: who holds a shared printer, and which memory pool
 * lives on while bitmaps still draw on it. A context that DCCreate has worked on is given back
 * with DCDestroy, after a failure as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/testing/os_version_switch.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/tests/engine_fixture.h"
#include "engine/virtual_printer.h"
#include "platform/spooler/printer_table.h"

namespace {

using enginetest::EngineTest;
using enginetest::ServedCaps;
using Format = std::array<uint16_t, 12>;  // width, height, min margins L R T B, margins L R T B, angles

// Low byte first, built from single bytes so that any offset works, aligned or not. Bytes 0x8A
// 0x08 give 0x088A, which is 2186.
uint16_t U16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The low word comes first. The upper word is widened before the shift so that its top bit cannot
// land in a signed int: words 0x1986 and 0x1111 give 0x11111986.
uint32_t U32(const uint8_t* b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }

// The length gathered so far is also the read position, two bytes a character. Reading ends at a
// zero character, so the field must hold its terminator.
std::u16string Text(const uint8_t* b, size_t at) {
  std::u16string s;
  for (char16_t c; (c = U16(b, at + 2 * s.size())) != 0;) s += c;
  return s;
}

// A format is twelve words, 24 bytes, which is why the four blocks of the page data start at 30,
// 54, 78 and 102. Reading by offset rather than by member pins the record's layout too.
Format FormatAt(const PUBLICPAGEDATA& pd, size_t at) {
  const auto* b = reinterpret_cast<const uint8_t*>(&pd);
  Format f;
  for (size_t i = 0; i < f.size(); ++i) f[i] = U16(b, at + 2 * i);
  return f;
}

// A snapshot: the context is encoded once, at construction, so later changes to it do not show in
// the bytes.
struct Stored {
  uint8_t bytes[kDCStoredSize];
  explicit Stored(const DeviceContext& c) { DCEncode(c, bytes); }
};

// A plain job for the tests to vary one thing at a time; fields not set here are zero. Paper 1 at
// 600 dpi is the 5100 x 6600 sheet of the layout table, 8.5 by 11 inches.
DCSETUP BaseSetup() {
  DCSETUP s{};
  s.quality = 1;
  s.orientation = 1;
  s.media = 0x0001;
  s.colourSelector = 21;
  s.paperSize1 = 1;
  s.layoutMode = 1;
  s.paperSize2 = 1;
  s.duplexMode = 1;
  s.copyCount = 1;
  s.xRes = 600;
  s.yRes = 600;
  s.halftoning = 3;
  s.intensity = 2;
  return s;
}

// Tests that swap the served capability object must put the fixture's own `caps` back before they
// end.
class DeviceContextTest : public EngineTest {
 protected:
  // A capability-only context, as the front end makes it, with its page.
  int32_t CapsOnly(DeviceContext& c, const DCSETUP& s, PUBLICPAGEDATA* pd) {
    // The status is returned rather than asserted, because the failure tests expect errors from
    // it. The null output port makes the context take the port itself.
    return DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, u"Office", u"LPT1:", nullptr, &s, pd, 1, 0);
  }
};

// The page description of every layout against the capabilities: the
// page (30), the sheet at the graphics (54), colour (78) and black (102)
// resolutions, the effective resolution (260) and the context's layout
// words. Graphics 600 x 600, colour 300 x 300, black 600 x 600.
struct LayoutCase {
  // Members up to thirdSwitch are fed into the setup and those from page on are expected results.
  // The rows below are filled in by position, so a new member must be added to every row at the
  // same place.
  const char* name;
  uint16_t layout, paper1, paper2, paper3, orientation, factor, nUp;
  uint32_t bookletFit, thirdSwitch;
  Format page, sheet, colour, black;
  uint16_t effective;
  int16_t offsetX, offsetY;
  uint16_t doubling;
  uint32_t thirdTaken;
  uint16_t bannerIndex;
};

// The numbers can be checked against each other. Colour at 300 dpi is half of the sheet block
// (4960 gives 2480), and black at 600 dpi equals it. "enlarge same" with factor 3 turns 5100 x
// 6600 into 15300 x 19800, margins of 120 into 360 and 600 dpi into 1800. In "nup1" the page is
// 3024 of the paper's 5100 dots wide, and 600 * 3024 / 5100 = 355.8 agrees with the effective 356.
const LayoutCase kLayouts[] = {
    {"fit letter on a4", 1, 1, 9, 0, 1, 2, 1, 0, 0,
     {4888, 6286, 116, 116, 58, 175, 146, 146, 87, 262, 0, 90},
     {4960, 7016, 120, 118, 60, 180, 140, 140, 80, 240, 0, 90},
     {2480, 3508, 60, 59, 30, 90, 70, 70, 40, 120, 0, 90},
     {4960, 7016, 120, 118, 60, 180, 140, 140, 80, 240, 0, 90},
     582, 0, 0, 0, 0, 0},
    {"fit a4 on card", 2, 9, 11, 0, 1, 2, 1, 0, 0,
     {3394, 4785, 83, 83, 41, 124, 97, 98, 55, 166, 0, 90},
     {3496, 4960, 120, 118, 60, 180, 122, 118, 60, 180, 0, 270},
     {1748, 2480, 60, 59, 30, 90, 61, 59, 30, 90, 0, 270},
     {3496, 4960, 120, 118, 60, 180, 122, 118, 60, 180, 0, 270},
     414, 0, 0, 0, 0, 0},
    {"banner", 4, 1, 0, 0, 1, 2, 1, 0, 0,
     {5100, 6600, 120, 120, 0, 0, 150, 150, 0, 0, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     {2550, 3300, 60, 60, 30, 90, 75, 75, 45, 135, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     600, 0, 0, 0, 0, 1},
    {"banner landscape", 4, 1, 0, 0, 2, 2, 1, 0, 0,
     {6600, 5100, 0, 0, 120, 120, 0, 0, 150, 150, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 0, 90},
     {3300, 2550, 30, 90, 60, 60, 45, 135, 75, 75, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 0, 90},
     600, 0, 0, 0, 0, 1},
    {"enlarge same", 8, 1, 1, 0, 1, 3, 1, 0, 0,
     {15300, 19800, 360, 360, 180, 540, 450, 450, 270, 810, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     {2550, 3300, 60, 60, 30, 90, 75, 75, 45, 135, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     1800, 0, 0, 0, 0, 0},
    {"enlarge other", 8, 9, 1, 0, 1, 2, 1, 0, 0,
     {9147, 12902, 223, 223, 112, 335, 260, 264, 149, 446, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     {2550, 3300, 60, 60, 30, 90, 75, 75, 45, 135, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     1116, 80, 62, 0, 0, 0},
    {"nup1", 16, 1, 1, 0, 1, 2, 1, 0, 0,
     {3024, 3912, 216, 0, 474, 0, 0, 0, 0, 0, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 2550, 30, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     356, 0, 0, 0, 0, 0},
    {"nup2", 16, 1, 1, 0, 1, 2, 2, 0, 0,
     {2336, 3024, 94, 0, 216, 0, 0, 0, 0, 0, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     {2550, 3300, 60, 60, 30, 90, 75, 75, 45, 135, 0, 90},
     {5100, 6600, 120, 120, 60, 180, 150, 150, 90, 270, 0, 90},
     275, 0, 0, 0, 0, 0},
    {"nup3", 16, 9, 1, 0, 1, 2, 3, 0, 0,
     {1512, 2136, 216, 0, 294, 0, 0, 0, 0, 0, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 2550, 30, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     183, 0, 0, 0, 0, 0},
    {"nup4 landscape", 16, 1, 1, 0, 2, 2, 4, 0, 0,
     {1504, 1160, 232, 0, 110, 0, 0, 0, 0, 0, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 0, 90},
     {3300, 2550, 30, 90, 60, 60, 45, 135, 75, 75, 0, 90},
     {6600, 5100, 60, 180, 120, 120, 90, 270, 150, 150, 0, 90},
     137, 0, 0, 0, 0, 0},
    {"booklet", 32, 1, 0, 0, 1, 2, 1, 0, 0,
     {3300, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {1650, 2550, 90, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {3300, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     600, 0, 0, 0, 0, 0},
    {"booklet fit", 32, 1, 0, 11, 1, 2, 1, 1, 0,
     {3233, 4940, 176, 176, 118, 118, 88, 265, 147, 147, 90, 0},
     {3300, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {1650, 2550, 90, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {3300, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     588, 0, 0, 0, 0, 0},
    {"booklet landscape fit", 32, 1, 0, 11, 2, 2, 1, 1, 0,
     {4940, 3233, 118, 118, 176, 176, 147, 147, 265, 88, 90, 0},
     {5100, 3300, 120, 120, 180, 180, 150, 150, 270, 90, 90, 0},
     {2550, 1650, 60, 60, 90, 90, 75, 75, 135, 45, 90, 0},
     {5100, 3300, 120, 120, 180, 180, 150, 150, 270, 90, 90, 0},
     588, 0, 0, 0, 0, 0},
    {"256", 256, 1, 0, 11, 1, 2, 1, 0, 0,
     {6673, 9474, 229, 229, 115, 344, 233, 229, 115, 344, 0, 270},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 2550, 90, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     1146, 0, 370, 1, 0, 0},
    {"512", 512, 1, 0, 11, 1, 2, 1, 0, 0,
     {3234, 4940, 88, 88, 118, 118, 44, 132, 147, 147, 90, 0},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 2550, 90, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     294, 0, 0, 1, 0, 0},
    {"512 switch", 512, 1, 0, 11, 1, 2, 1, 0, 1,
     {3496, 4960, 120, 120, 60, 180, 122, 120, 60, 180, 0, 270},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     {3300, 2550, 90, 90, 60, 60, 45, 135, 75, 75, 90, 0},
     {6600, 5100, 180, 180, 120, 120, 90, 270, 150, 150, 90, 0},
     600, 0, 0, 0, 1, 0},
    {"fit landscape card", 1, 9, 11, 0, 2, 2, 1, 0, 0,
     {4785, 3394, 41, 124, 83, 83, 55, 166, 97, 98, 0, 90},
     {4960, 3496, 60, 180, 120, 118, 60, 180, 122, 118, 0, 270},
     {2480, 1748, 30, 90, 60, 59, 30, 90, 61, 59, 0, 270},
     {4960, 3496, 60, 180, 120, 118, 60, 180, 122, 118, 0, 270},
     414, 0, 0, 0, 0, 0},
};

// One context is made, checked and released for each row; the trace names the row, since a bare
// number mismatch would not tell which layout failed.
TEST_F(DeviceContextTest, EveryLayoutGivesThePageGeometry) {
  for (const auto& t : kLayouts) {
    SCOPED_TRACE(t.name);
    DCSETUP s = BaseSetup();
    s.layoutMode = t.layout;
    s.paperSize1 = t.paper1;
    s.paperSize2 = t.paper2;
    s.paperSize3 = t.paper3;
    s.orientation = t.orientation;
    s.enlargeFactor = t.factor;
    s.nUpChoice = t.nUp;
    s.bookletFit = t.bookletFit;
    s.thirdPaperSwitch = t.thirdSwitch;
    // Context and page data are new for each row, so a value left by the previous layout cannot
    // satisfy a check.
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    EXPECT_EQ(FormatAt(pd, 30), t.page);
    EXPECT_EQ(FormatAt(pd, 54), t.sheet);
    EXPECT_EQ(FormatAt(pd, 78), t.colour);
    EXPECT_EQ(FormatAt(pd, 102), t.black);
    const auto* p = reinterpret_cast<const uint8_t*>(&pd);
    EXPECT_EQ(U16(p, 260), t.effective);
    const Stored st(c);
    // The stored word is unsigned, so the cast brings back the sign before it is compared with the
    // signed offset.
    EXPECT_EQ(static_cast<int16_t>(U16(st.bytes, 1960)), t.offsetX);
    EXPECT_EQ(static_cast<int16_t>(U16(st.bytes, 1962)), t.offsetY);
    // Doubling is 1 for "256" and "512" but not for "512 switch", where the third paper is taken
    // instead and the flag at 2178 is 1.
    EXPECT_EQ(U16(st.bytes, 1944), t.doubling);
    EXPECT_EQ(U32(st.bytes, 2178), t.thirdTaken);
    EXPECT_EQ(U16(st.bytes, 2166), t.bannerIndex);
    EXPECT_EQ(U16(st.bytes, 1964), t.layout);
    EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  }
}

// Runs the four n-up choices with paper 9 as the page and paper 1 as the sheet, the pairing of the
// "nup3" row, whose 1512 x 2136 cell is 189 x 267 units of eight.
TEST_F(DeviceContextTest, NUpCellsAreMultiplesOfEight) {
  for (uint16_t choice = 1; choice <= 4; ++choice) {
    DCSETUP s = BaseSetup();
    s.layoutMode = 16;
    s.nUpChoice = choice;
    s.paperSize1 = 9;
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    // Copied out first because the EXPECT macros bind their operands by reference, which a field
    // of a packed record does not allow.
    const uint16_t width = pd.page.width, height = pd.page.height;
    EXPECT_EQ(width % 8, 0) << choice;
    EXPECT_EQ(height % 8, 0) << choice;
    // Zero is a multiple of eight as well, so this keeps an empty cell from passing.
    EXPECT_GT(width, 0) << choice;
    DCDestroy(&c, kDCRelease);
  }
}

// A zero in either direction replaces the whole pair and not just the zero half: black 0 x 600
// becomes 300 x 300, and colour 0 x 300 becomes the graphics 600 x 600.
TEST_F(DeviceContextTest, ResolutionsComeFromThePrintMode) {
  struct {
    uint16_t bx, by, cx, cy, orientation;
    uint16_t black[2], colour[2];
  } cases[] = {
      {600, 600, 300, 300, 1, {600, 600}, {300, 300}},
      {0, 600, 300, 150, 1, {300, 300}, {300, 150}},  // a zero black value gives 300 x 300
      {600, 300, 0, 300, 1, {600, 300}, {600, 600}},  // a zero colour value gives the graphics resolution
      {600, 300, 300, 150, 2, {300, 600}, {150, 300}},  // landscape exchanges x and y
  };
  for (const auto& t : cases) {
    // Must come before the context is made, since DCCreate reads the print mode that carries these
    // resolutions.
    caps.SetResolutions(t.bx, t.by, t.cx, t.cy);
    DCSETUP s = BaseSetup();
    s.orientation = t.orientation;
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    const auto* p = reinterpret_cast<const uint8_t*>(&pd);
    EXPECT_EQ(U16(p, 262), t.black[0]);
    EXPECT_EQ(U16(p, 264), t.black[1]);
    EXPECT_EQ(U16(p, 266), t.colour[0]);
    EXPECT_EQ(U16(p, 268), t.colour[1]);
    // The graphics resolution comes from the setup, so it stays 600 x 600 whatever the print mode
    // says.
    EXPECT_EQ(U16(p, 270), 600);
    EXPECT_EQ(U16(p, 272), 600);
    DCDestroy(&c, kDCRelease);
  }
}


// What DCCreate writes from its arguments and the setup record, read from
// the stored form at the offsets the spool file keeps.
TEST_F(DeviceContextTest, FieldsLandAtTheirStoredOffsets) {
  // The table holds the name at 63 characters while the caller below passes 64. Finding the model
  // "Brevant 600" therefore depends on the name being cut to what its field can hold, 63
  // characters and a terminator.
  const std::u16string long_name(63, u'N');
  AddPrinter(long_name, u"LPT1:", u"Brevant 600");

  DCSETUP s = BaseSetup();
  s.media = 0x1004;
  // The low digits of each marker spell the offset where the value must land, so 0x11111986
  // belongs at 1986 and a swapped pair is readable from the failure. The 0x1111 above them shows
  // that the upper half is kept too.
  s.pageFrame = 0x11111986, s.carried1970 = 0x11111970, s.carried2028 = 0x11112028;
  s.largestPageWidth = 0x11112154, s.largestPageHeight = 0x11112158, s.tileMaskLeft = 0x11111950;
  s.tileMaskSetUp = 0x11111946, s.carried2126 = 0x11112126, s.report600Dpi = 0x11112168;
  s.carried1976 = 0x1976, s.duplexValue = 0x2176;
  s.setupFlags = 0x100, s.secondPass = 1, s.bookletOrder = 4, s.options = 0x20000;
  s.copyMode = 1, s.copyCount = 3;
  DeviceContext c;
  PUBLICPAGEDATA pd{};
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, (long_name + u"X").c_str(), u"LPT1:", nullptr, &s,
                     &pd, 0x55, 0x77),
            0);
  EXPECT_EQ(c.capabilities, nullptr) << "the test's capability object is no DLGSVC object";
  EXPECT_NE(c.pool1, nullptr);
  const Stored st(c);
  const uint8_t* b = st.bytes;
  EXPECT_EQ(U16(b, 0), 0x55);
  EXPECT_EQ(U32(b, 2), 258u);
  // The same 2186 is what the size query answers and what sizeMark holds once a context is made;
  // DCGetVP refuses a context without the mark.
  EXPECT_EQ(U16(b, 22), 2186);
  EXPECT_EQ(Text(b, 24), u"Brevant 600");
  EXPECT_EQ(Text(b, 152), long_name);  // cut to 63 characters
  EXPECT_EQ(Text(b, 672), u"LPT1:");
  EXPECT_EQ(Text(b, 928), u"LPT1:");  // no output port: the port
  EXPECT_EQ(U32(b, 1328), 0x77u);
  EXPECT_EQ(U32(b, 1332), 0u);
  EXPECT_EQ(U16(b, 1932), 1);  // the engine collates 3 copies
  EXPECT_EQ(U16(b, 1934), 3);
  EXPECT_EQ(U32(b, 1324), 1u);
  // Pairs of stored offset and expected value. Not all come from the setup: 0x1234 at 2084 is the
  // capability object's dotwell index, and 2113 holds the system version. That last offset is odd,
  // which the byte-wise readers allow for.
  const std::pair<size_t, uint32_t> carried[] = {
      {1986, 0x11111986}, {1970, 0x11111970}, {2028, 0x11112028}, {2154, 0x11112154}, {2158, 0x11112158},
      {1950, 0x11111950}, {1946, 0x11111946}, {2126, 0x11112126}, {2168, 0x11112168}, {2130, 0x100},
      {2134, 1},          {1990, 0x20000},    {2162, 1},          {1994, 1},          {2084, 0x1234},
      {2113, 3}};
  for (const auto& [at, v] : carried) EXPECT_EQ(U32(b, at), v) << at;
  EXPECT_EQ(U16(b, 1976), 0x1976);
  EXPECT_EQ(U16(b, 2176), 0x2176);
  EXPECT_EQ(U16(b, 1980), 4);
  // References are never stored.
  for (size_t at : {2016, 2020, 2032, 2036, 2040, 2044, 2048, 2052, 2056, 2064, 2068, 2076, 2080, 2121})
    EXPECT_EQ(U32(b, at), 0u) << at;

  const auto* p = reinterpret_cast<const uint8_t*>(&pd);
  EXPECT_EQ(U16(p, 0), 1);
  EXPECT_EQ(U16(p, 6), 0x1004);
  EXPECT_EQ(U16(p, 8), 2);
  EXPECT_EQ(U32(p, 10), 3u);
  EXPECT_EQ(U16(p, 14), 21);
  EXPECT_EQ(U16(p, 18), 1);   // the sheet's paper code
  EXPECT_EQ(U16(p, 20), 1);   // and its index
  EXPECT_EQ(U16(p, 22), 1);
  EXPECT_EQ(U32(p, 26), 1u);  // not mirrored
  EXPECT_EQ(U32(p, 1304), 1u);
  // The capability object's print mode is carried byte for byte: 134 bytes from 126 end at 260,
  // where the effective resolution begins.
  EXPECT_EQ(std::memcmp(p + 126, caps.mode.bytes, 134), 0);
  // What the capability object was asked, as opposed to what it answered: the media, quality and
  // colour selector must be the setup's own.
  EXPECT_EQ(caps.lastMode.media, 0x1004);
  EXPECT_EQ(caps.lastMode.a, 12);
  EXPECT_EQ(caps.lastMode.b, 1);
  EXPECT_EQ(caps.lastMode.c, 21);
  EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  // The release also clears the pointer, so a context released twice does not free its pool twice.
  EXPECT_EQ(c.pool1, nullptr);
}

// The context keeps the system's answer for the driver's parts that differ
// by system.
TEST_F(DeviceContextTest, TheSystemVersionIsTheCommonServicesAnswer) {
  const DCSETUP s = BaseSetup();
  for (int32_t answer : {1, 2, 3, 7}) {
    CSSetOSVersionForTest(answer);
    DeviceContext c;
    ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
    // The answer is changed again before the context is encoded, so the bytes at 2113 show what
    // the context kept from its creation and not a fresh query.
    CSSetOSVersionForTest(0);
    const Stored st(c);
    EXPECT_EQ(U32(st.bytes, 2113), uint32_t(answer));
    EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  }
}

TEST_F(DeviceContextTest, CopiesSpoolingAndMirrorFollowTheSetup) {
  // Columns up to mirror are input, the last four are expected. Several copies are made by the
  // engine when engineCopies is set, or when copyMode is set and the count is above 1. Pages are
  // saved in those cases, and also for two-sided jobs, banners and option 0x10000. The page data's
  // notMirrored is the inverse of the context's mirror flag.
  struct {
    uint16_t engineCopies;
    uint32_t copyMode;
    uint16_t copies, duplex, layout;
    uint32_t options;
    uint16_t media;
    uint32_t mirror;
    uint16_t multiCopy;
    uint32_t savePages, mirrorFlag, notMirrored;
  } cases[] = {
      {0, 0, 1, 1, 1, 0, 0x0001, 0, 0, 0, 0, 1},
      {1, 0, 1, 1, 1, 0, 0x0001, 0, 1, 1, 0, 1},       // engine copies asked for
      {0, 1, 1, 1, 1, 0, 0x0001, 0, 0, 0, 0, 1},       // collating a single copy is no copy
      {0, 1, 2, 1, 1, 0, 0x0001, 0, 1, 1, 0, 1},
      {0, 0, 1, 2, 1, 0, 0x0001, 0, 0, 1, 0, 1},       // two-sided
      {0, 0, 1, 1, 4, 0, 0x0001, 0, 0, 1, 0, 1},       // banner
      {0, 0, 1, 1, 1, 0x10000, 0x0001, 0, 0, 1, 0, 1}, // opened when the document completes
      {0, 0, 1, 1, 1, 0, 0x0201, 0, 0, 0, 1, 0},       // a mirroring media
      {0, 0, 1, 1, 1, 0, 0x0001, 1, 0, 0, 1, 0},       // mirrored by the setup
  };
  for (const auto& t : cases) {
    DCSETUP s = BaseSetup();
    s.engineCopies = t.engineCopies, s.copyMode = t.copyMode, s.copyCount = t.copies;
    s.duplexMode = t.duplex, s.layoutMode = t.layout, s.options = t.options, s.media = t.media, s.mirror = t.mirror;
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    EXPECT_EQ(c.multiCopy, t.multiCopy);
    EXPECT_EQ(c.savePages, t.savePages);
    EXPECT_EQ(c.mirror, t.mirrorFlag);
    // The braces make a temporary copy for the macro to bind to, as the page data's own field may
    // not be aligned.
    EXPECT_EQ(uint32_t{pd.notMirrored}, t.notMirrored);
    DCDestroy(&c, kDCRelease);
  }
}

TEST_F(DeviceContextTest, FlagsAreCheckedAndTheSizeQueryTouchesNothing) {
  DeviceContext c;
  // A marker that a size query must leave in place, together with the zero size mark checked
  // below.
  c.callerWord = 0xABCD;
  const DCSETUP s = BaseSetup();
  EXPECT_EQ(DCCreate(kDCSizeOnly | kDCNew, kDCSkipSettings, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 2186);
  EXPECT_EQ(c.callerWord, 0xABCD);
  EXPECT_EQ(c.sizeMark, 0);
  // Without kDCNew the call is refused before the context is touched, so there is nothing to
  // release.
  EXPECT_EQ(DCCreate(kDCCapsOnly, kDCSkipSettings, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), -400);
  EXPECT_EQ(c.sizeMark, 0);

  // Setup flags asking neither to skip nor to read the settings: the
  // context is made all the same.
  EXPECT_EQ(DCCreate(kDCNew | kDCCapsOnly, 0, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), -401);
  // Despite the -401 the context is complete, size mark and capability values included, so it
  // still has to be released.
  EXPECT_EQ(c.sizeMark, 2186);
  EXPECT_EQ(c.dotwellIndex, 0x1234u);

  // Both wrong flags are refused, each with its own status, before anything is freed; pool1 is
  // still there for the proper release.
  EXPECT_EQ(DCDestroy(&c, 2), -5);
  EXPECT_EQ(DCDestroy(&c, 0), -402);
  EXPECT_NE(c.pool1, nullptr);
  EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  EXPECT_EQ(c.pool1, nullptr);
  EXPECT_EQ(DCDestroy(nullptr, kDCRelease), -4);
}

TEST_F(DeviceContextTest, GrandelTechnologyIsReadFromTheSettings) {
  const DCSETUP s = BaseSetup();
  DeviceContext c;
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCReadSettings, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  EXPECT_EQ(c.grandel, 0u);
  DCDestroy(&c, kDCRelease);
  // The missing key was stored with its default.
  CISErr err = 0;
  // Opens the store the engine read from, to tell a key written with value 0 from one that is
  // absent: retrieving it must succeed with err at 0.
  CrossInstanceStore common(&err, u"Common", kCISMain);
  EXPECT_EQ(common.RetrieveWord(u"GrandelTechnology", &err), 0);
  EXPECT_EQ(err, 0);

  ASSERT_EQ(common.StoreWord(u"GrandelTechnology", 1), 0);
  DeviceContext on;
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCReadSettings, &on, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  EXPECT_EQ(on.grandel, 1u);
  DCDestroy(&on, kDCRelease);

  // The store still holds 1 at this point, so a result of 0 can come only from the setup flag
  // overruling it.
  DCSETUP off_by_setup = s;
  off_by_setup.setupFlags = 1;
  DeviceContext off;
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCReadSettings, &off, u"P", u"LPT1:", nullptr, &off_by_setup, nullptr, 1, 0),
            0);
  EXPECT_EQ(off.grandel, 0u);
  DCDestroy(&off, kDCRelease);
}

TEST_F(DeviceContextTest, CapabilityFailuresReturnTheirStatus) {
  DCSETUP s = BaseSetup();
  caps.printModeStatus = -805;
  DeviceContext c;
  PUBLICPAGEDATA pd{};
  EXPECT_EQ(CapsOnly(c, s, &pd), -805);
  EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);  // the pools already made are freed

  // Cleared so that the next failure is caused by the unknown paper alone.
  caps.printModeStatus = 0;
  s.paperSize1 = 77;  // a paper the printer does not know
  DeviceContext unknown;
  EXPECT_EQ(CapsOnly(unknown, s, &pd), kCapErrPaper);
  DCDestroy(&unknown, kDCRelease);

  // With no capability object served, the context cannot get its capabilities and the status says
  // that there is no file.
  ServedCaps() = nullptr;
  DeviceContext none;
  EXPECT_EQ(CapsOnly(none, BaseSetup(), &pd), kCapErrNoFile);
  DCDestroy(&none, kDCRelease);
  ServedCaps() = &caps;
}

// A media that replaces a quality prints in its default quality: the page
// data carries it and the print mode is read with it. A quality the media
// keeps, and a media the table does not list, stay as asked.
TEST_F(DeviceContextTest, AQualityTheMediaReplacesTakesItsDefault) {
  // Stands in for a media table with one entry, 0x0001. `quality` carries the asked quality in and
  // the one to print out; the answer is 1 for a listed media and 0 for an unlisted one.
  struct MediaCaps : enginetest::FakeCaps {
    int32_t IsValidMediaType(uint16_t media, uint16_t* quality) override {
      if (media != 0x0001) {
        *quality = 1;  // the first media's default, which the engine must not take
        // With an answer of 0 the quality written above does not count: media 0x0777 asked for 2
        // must still print 2.
        return 0;
      }
      // Asked 2 becomes 1, while asked 0 is left as it was, which gives the first two cases below.
      if (*quality == 2) *quality = 1;  // draft replaced, normal the default
      return 1;
    }
  } media_caps;
  ServedCaps() = &media_caps;
  struct Case {
    uint16_t media, asked, printed;
  };
  for (const Case& t : {Case{0x0001, 2, 1}, Case{0x0001, 0, 0}, Case{0x0777, 2, 2}}) {
    DCSETUP s = BaseSetup();
    s.media = t.media, s.quality = t.asked;
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    EXPECT_EQ(pd.quality, t.printed) << t.media << " " << t.asked;
    // The print mode must be read with the replaced quality; otherwise the page would state one
    // quality and use the mode of another.
    EXPECT_EQ(media_caps.lastMode.b, t.printed) << t.media << " " << t.asked;
    EXPECT_EQ(media_caps.lastMode.media, t.media);
    DCDestroy(&c, kDCRelease);
  }
  // media_caps is a local object, so the served pointer must leave it before the test returns.
  ServedCaps() = &caps;
}

TEST_F(DeviceContextTest, StoredFormRoundTripsWithoutReferences) {
  DeviceContext c;
  PUBLICPAGEDATA pd{};
  DCSETUP s = BaseSetup();
  s.layoutMode = 16, s.nUpChoice = 2, s.report600Dpi = 0xDEADBEEF;
  // Made without kDCCapsOnly so that a live printer is attached and the stored form has real
  // references to leave out.
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &c, u"Office", u"LPT1:", u"LPT2:", &s, &pd, 7, 9), 0);
  ASSERT_NE(c.printer, nullptr);
  // Set after creation, to show that encoding takes the context's present values and not those of
  // the setup.
  c.pageCount = 12;
  c.jobHandle = 55;
  // 14 bytes are six characters and the terminator, two bytes each.
  std::memcpy(c.documentName, u"Report", 14);

  const Stored st(c);
  DeviceContext back;
  // This is no pool at all, so decoding must overwrite the pointer without using or freeing it.
  back.pool1 = reinterpret_cast<CSMemCollection*>(&back);  // overwritten with null
  DCDecode(st.bytes, &back);
  EXPECT_EQ(back.printer, nullptr);
  EXPECT_EQ(back.capabilities, nullptr);
  EXPECT_EQ(back.pool1, nullptr);
  EXPECT_EQ(back.callerWord, 7);
  EXPECT_EQ(back.pageCount, 12);
  EXPECT_EQ(back.jobHandle, 55u);
  EXPECT_EQ(back.report600Dpi, 0xDEADBEEFu);
  EXPECT_EQ(std::u16string(back.documentName), u"Report");
  EXPECT_EQ(std::u16string(back.outputPort), u"LPT2:");
  // Encoding the decoded context again must give the same bytes, which covers the fields that are
  // not checked by name.
  const Stored again(back);
  EXPECT_EQ(std::memcmp(st.bytes, again.bytes, kDCStoredSize), 0);

  // A stored text without its terminator is cut inside its field.
  uint8_t raw[kDCStoredSize];
  std::memcpy(raw, st.bytes, kDCStoredSize);
  // Fills the whole field, 128 bytes or 64 characters, with no zero in it. Decoding must give up
  // the last character for a terminator, which leaves 63.
  for (size_t i = 1184; i < 1312; i += 2) raw[i] = 'x', raw[i + 1] = 0;
  DCDecode(raw, &back);
  EXPECT_EQ(std::u16string(back.documentName).size(), 63u);
  EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
}

// Two jobs on one model and port share one printer; it lives until the
// last of them is released.
TEST_F(DeviceContextTest, JobsShareThePrinterUntilTheLastRelease) {
  AddPrinter(u"Office", u"LPT1:", u"Brevant 600");
  const DCSETUP s = BaseSetup();
  DeviceContext a, b;
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &a, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  // The port is written differently on purpose: "lpt1" and "LPT1:" must lead to the same printer,
  // so case and the trailing colon do not count.
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &b, u"Office", u"lpt1", nullptr, &s, nullptr, 1, 0), 0);
  ASSERT_NE(a.printer, nullptr);
  EXPECT_EQ(a.printer, b.printer);
  EXPECT_EQ(a.printer->Capabilities(), &caps);
  VirtualPrinter* vp = nullptr;
  ASSERT_EQ(DCDestroy(&a, kDCRelease), 0);
  // The first release drops this job's hold and clears its pointer, while the lookup below still
  // finds the printer through job b.
  EXPECT_EQ(a.printer, nullptr);
  ASSERT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &vp), 0);
  EXPECT_EQ(vp, b.printer);
  ASSERT_EQ(DCDestroy(&b, kDCRelease), 0);
  EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &vp), -903);
}

TEST_F(DeviceContextTest, ACapabilityOnlyContextGetsItsPrinterLater) {
  const DCSETUP s = BaseSetup();
  DeviceContext c;
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  EXPECT_EQ(c.printer, nullptr);
  VirtualPrinter* vp = nullptr;
  // The model name is empty because this test adds no "Office" to the printer table; the printer
  // is then known by its port alone.
  EXPECT_EQ(VPFindPointer(u"", u"LPT1:", &vp), -903);
  ASSERT_EQ(DCGetVP(&c), 0);
  ASSERT_NE(c.printer, nullptr);
  EXPECT_EQ(c.printer->Capabilities(), &caps);
  ASSERT_EQ(DCGetVP(&c), 0);  // attaching again keeps one holder
  // One release after two attachments must be enough to remove the printer. Had the second call
  // counted as another holder, the lookup below would still find it.
  ASSERT_EQ(DCDestroy(&c, kDCRelease), 0);
  EXPECT_EQ(VPFindPointer(u"", u"LPT1:", &vp), -903);

  DeviceContext blank;
  EXPECT_EQ(DCGetVP(&blank), -4);  // no size mark
}

TEST_F(DeviceContextTest, ResetKeepsTheLivePoolsAndTakesNoStaleReference) {
  const DCSETUP s = BaseSetup();
  DeviceContext live, other;
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &live, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  DCSETUP s2 = s;
  s2.copyCount = 5;
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &other, u"Office", u"LPT2:", nullptr, &s2, nullptr, 1, 0), 0);
  // The pool pointers before any reset; both rounds below must leave the live context with these
  // same four.
  CSMemCollection* pools[] = {live.pool1, live.pool2, live.bandPool, live.pool4};
  // Differs from the other job's 5, so the checks show which way the count travels during a reset.
  live.copyCount = 2;

  // A record read back from a spool file, and a live one of another job.
  for (DeviceContext* source : {&other, static_cast<DeviceContext*>(nullptr)}) {
    DeviceContext saved;
    if (source) {
      // A plain copy also takes over the printer and pool pointers that `other` still owns. The
      // reset must not pass them on to the live context, or two contexts would free the same
      // things.
      saved = *source;
    } else {
      const Stored st(other);
      DCDecode(st.bytes, &saved);
    }
    EXPECT_EQ(DCReset(&live, &saved), 0);
    EXPECT_EQ(std::u16string(live.portName), u"LPT2:");
    EXPECT_EQ(live.copyCount, 2);  // the live copy count goes into the saved record first
    EXPECT_EQ(saved.copyCount, 2);
    EXPECT_EQ(saved.resetMark, 1u);
    EXPECT_EQ(live.resetMark, 0u);
    EXPECT_EQ(live.printer, nullptr);
    EXPECT_EQ(live.capabilities, nullptr);
    CSMemCollection* now[] = {live.pool1, live.pool2, live.bandPool, live.pool4};
    EXPECT_TRUE(std::equal(std::begin(pools), std::end(pools), std::begin(now)));
    // No bitmap draws on the band pool here, so it can stay in service and nothing has to be kept
    // over.
    EXPECT_EQ(live.keptBandPool, nullptr);
    // The copied record owns nothing: releasing it frees nothing.
    EXPECT_EQ(DCDestroy(&saved, kDCRelease), 0);
  }
  // The live context attaches the printer of its new port.
  ASSERT_EQ(DCGetVP(&live), 0);
  // The reset gave the live context the port LPT2, so it joins the printer that the other job
  // already holds.
  EXPECT_EQ(live.printer, other.printer);
  EXPECT_EQ(DCDestroy(&live, kDCRelease), 0);
  EXPECT_EQ(DCDestroy(&other, kDCRelease), 0);
  VirtualPrinter* vp = nullptr;
  EXPECT_EQ(VPFindPointer(u"", u"LPT2", &vp), -903);
  // The live context's first printer was let go by the reset, not by the final release, which knew
  // only LPT2.
  EXPECT_EQ(VPFindPointer(u"", u"LPT1", &vp), -903);
}

// Band bitmaps of the pass before a reset still draw on their pool: it is
// kept over, the next pass gets a fresh one, and the kept pool goes once
// they are gone (at the next reset or the release), never before.
TEST_F(DeviceContextTest, AResetKeepsABandPoolInUseOverUntilItsBitmapsAreGone) {
  const DCSETUP s = BaseSetup();
  DeviceContext live, other;
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &live, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &other, u"P", u"LPT2:", nullptr, &s, nullptr, 1, 0), 0);
  int32_t st = -1;
  // Takes its memory from the live context's band pool. It is held by a pointer so that the test
  // can choose when it goes.
  auto band = std::make_unique<BITMAP_OBJ>(&live, 64, 8, 1, 1, 0, &st, 0, 1);
  ASSERT_EQ(st, 0);
  CSMemCollection* drawn_on = live.bandPool;

  DeviceContext saved = other;
  ASSERT_EQ(DCReset(&live, &saved), 0);
  EXPECT_EQ(live.keptBandPool, drawn_on);
  ASSERT_NE(live.bandPool, nullptr);
  EXPECT_NE(live.bandPool, drawn_on);
  EXPECT_EQ(live.bandPool->InUse(), 0);
  // The copied record owns nothing of it.
  EXPECT_EQ(DCDestroy(&saved, kDCRelease), 0);
  EXPECT_EQ(live.keptBandPool, drawn_on);

  // A second reset while the bitmap lives keeps the same pool over.
  CSMemCollection* fresh = live.bandPool;
  // Copied afresh, since the reset before it altered the saved record.
  saved = other;
  ASSERT_EQ(DCReset(&live, &saved), 0);
  EXPECT_EQ(live.keptBandPool, drawn_on);
  // The newer pool has nothing drawn from it, so the second reset goes on using it instead of
  // making a third.
  EXPECT_EQ(live.bandPool, fresh);

  // The release with the bitmap alive leaves its pool; once it is gone
  // the pool is idle and the next release frees it.
  ASSERT_EQ(DCDestroy(&live, kDCRelease), 0);
  EXPECT_EQ(live.keptBandPool, drawn_on);
  band.reset();
  // The pool may still be asked here because the release left it allocated; it goes with the next
  // release, which is why the same context is released twice.
  EXPECT_EQ(drawn_on->InUse(), 0);
  ASSERT_EQ(DCDestroy(&live, kDCRelease), 0);
  EXPECT_EQ(live.keptBandPool, nullptr);
  EXPECT_EQ(DCDestroy(&other, kDCRelease), 0);
}

TEST_F(DeviceContextTest, BandBitmapsComeFromTheBandPool) {
  DeviceContext c;
  const DCSETUP s = BaseSetup();
  ASSERT_EQ(DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, u"P", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  EXPECT_EQ(DCBitmapPool(&c), c.bandPool);
  // A context that was never made has no pools, and asking for one answers null rather than
  // failing.
  DeviceContext blank;
  EXPECT_EQ(DCBitmapPool(&blank), nullptr);

  int32_t st = -1;
  auto* band = new BITMAP_OBJ(&c, 64, 8, 1, 1, 0, &st, 0, 1);
  ASSERT_EQ(st, 0);
  EXPECT_NE(c.bandPool->InUse(), 0);
  // A band still alive keeps its pool through the context's release.
  CSMemCollection* pool = c.bandPool;
  ASSERT_EQ(DCDestroy(&c, kDCRelease), 0);
  EXPECT_EQ(c.bandPool, pool);
  delete band;
  EXPECT_EQ(pool->InUse(), 0);
  // The bitmap had to go first, since it draws on this pool. The context was released while the
  // pool was in use and left it behind, so the test frees it here.
  delete pool;
}

}  // namespace
