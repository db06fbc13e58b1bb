#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "comsvc/cis_store.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/tests/engine_fixture.h"
#include "engine/virtual_printer.h"
#include "platform/spooler/printer_table.h"

namespace {

using enginetest::EngineTest;
using Format = std::array<uint16_t, 12>;  // width, height, min margins L R T B, margins L R T B, angles

uint16_t U16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const uint8_t* b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }

std::u16string Text(const uint8_t* b, size_t at) {
  std::u16string s;
  for (char16_t c; (c = U16(b, at + 2 * s.size())) != 0;) s += c;
  return s;
}

Format FormatAt(const PUBLICPAGEDATA& pd, size_t at) {
  const auto* b = reinterpret_cast<const uint8_t*>(&pd);
  Format f;
  for (size_t i = 0; i < f.size(); ++i) f[i] = U16(b, at + 2 * i);
  return f;
}

struct Stored {
  uint8_t bytes[kDCStoredSize];
  explicit Stored(const DeviceContext& c) { DCEncode(c, bytes); }
};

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

class DeviceContextTest : public EngineTest {
 protected:
  // A capability-only context, as the front end makes it, with its page.
  int32_t CapsOnly(DeviceContext& c, const DCSETUP& s, PUBLICPAGEDATA* pd) {
    return DCCreate(kDCNew | kDCCapsOnly, kDCSkipSettings, &c, u"Office", u"LPT1:", nullptr, &s, pd, 1, 0);
  }
};

// The page description of every layout against the capabilities: the
// page (30), the sheet at the graphics (54), colour (78) and black (102)
// resolutions, the effective resolution (260) and the context's layout
// words. Graphics 600 x 600, colour 300 x 300, black 600 x 600.
struct LayoutCase {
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
    EXPECT_EQ(static_cast<int16_t>(U16(st.bytes, 1960)), t.offsetX);
    EXPECT_EQ(static_cast<int16_t>(U16(st.bytes, 1962)), t.offsetY);
    EXPECT_EQ(U16(st.bytes, 1944), t.doubling);
    EXPECT_EQ(U32(st.bytes, 2178), t.thirdTaken);
    EXPECT_EQ(U16(st.bytes, 2166), t.bannerIndex);
    EXPECT_EQ(U16(st.bytes, 1964), t.layout);
    EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  }
}

TEST_F(DeviceContextTest, NUpCellsAreMultiplesOfEight) {
  for (uint16_t choice = 1; choice <= 4; ++choice) {
    DCSETUP s = BaseSetup();
    s.layoutMode = 16;
    s.nUpChoice = choice;
    s.paperSize1 = 9;
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(CapsOnly(c, s, &pd), 0);
    EXPECT_EQ(pd.page.width % 8, 0) << choice;
    EXPECT_EQ(pd.page.height % 8, 0) << choice;
    EXPECT_GT(pd.page.width, 0) << choice;
    DCDestroy(&c, kDCRelease);
  }
}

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
    EXPECT_EQ(U16(p, 270), 600);
    EXPECT_EQ(U16(p, 272), 600);
    DCDestroy(&c, kDCRelease);
  }
}

}  // namespace
