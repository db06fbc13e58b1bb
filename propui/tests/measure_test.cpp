// Lengths as text, the OS code, the clamp, and the picture buttons' drawing.
#include <gtest/gtest.h>

#include <string>

#include "comsvc/testing/os_version_switch.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"
#include "propui/draw_helpers.h"
#include "propui/measure.h"
#include "propui/tests/propui_fixture.h"

namespace {

// Checks text conversion, the OS code, clamping, colour comparison and picture drawing by calling
// plain functions with fixed inputs. Lengths are counted in 1/300 inch and pass through a
// formatter and a parser that are tested separately, because rounding keeps them from being exact
// inverses. The drawing tests paint into memory bitmaps and read single pixels back, so no window
// is opened. Tests that change the OS version or the system colours put them back at the end,
// since later tests share that state.
std::u16string Format(uint16_t length, uint16_t units) {
  char16_t text[16];
  FormatMeasurement(length, text, 16, units);
  return text;
}

TEST(Measure, FormatsAndParsesBothUnits) {
  struct Out {
    uint16_t length, units;
    const char16_t* text;
  } outs[] = {{2550, kUnitsInches, u"8.500"}, {2550, kUnitsMillimetres, u"216"}, {301, kUnitsInches, u"1.003"},
              {150, kUnitsInches, u"0.500"},  {1, kUnitsInches, u"0.003"},       {0, kUnitsInches, u"0.000"},
              {1, kUnitsMillimetres, u"1"},   {0xFFFF, kUnitsInches, u"218.450"}, {3000, kUnitsMillimetres, u"254"}};
  // Inches get three decimals: 301 / 300 is 1.0033, written 1.003. Millimetres are whole numbers,
  // and one unit (0.085 mm) still gives 1 rather than 0.
  for (const Out& o : outs) EXPECT_EQ(Format(o.length, o.units), o.text) << o.length;
  char16_t tiny[4];
  // A short buffer cuts the text without rounding and keeps room for the terminator: 8.500 becomes
  // three characters and a zero.
  FormatMeasurement(2550, tiny, 4, kUnitsInches);
  EXPECT_EQ(std::u16string(tiny), u"8.5");

  struct In {
    const char16_t* text;
    uint16_t units, length;
  } ins[] = {{u"8.5", kUnitsInches, 2550},        {u"8.1234", kUnitsInches, 2436},  {u"1.003", kUnitsInches, 300},
             {u"216 abc", kUnitsMillimetres, 2551}, {u"216", kUnitsMillimetres, 2551}, {u"216.9", kUnitsMillimetres, 2551},
             {u"8", kUnitsInches, 2400},          {u"8 .5", kUnitsInches, 2400},    {u"abc", kUnitsInches, 0},
             {u"", kUnitsMillimetres, 0},         {u"99999999", kUnitsInches, 0xFFFF},
             {u"99999999999999999999999", kUnitsMillimetres, 0xFFFF}, {u"218.451", kUnitsInches, 65535},
             {u"218.454", kUnitsInches, 0xFFFF}, {u"5550", kUnitsMillimetres, 0xFFFF}};
  // Results are cut down, not rounded. Decimals after the third are dropped first: 8.1234 is read
  // as 8.123, times 300 is 2436.9, giving 2436. Millimetres ignore the fraction, so 216.9 reads
  // like 216. Values past 16 bits stop at 0xFFFF instead of wrapping.
  for (const In& i : ins) EXPECT_EQ(ParseMeasure(i.text, i.units), i.length) << int(&i - ins);
  EXPECT_EQ(ParseMeasure(nullptr, kUnitsInches), 0);
}

TEST(Measure, OsCodeAndClamp) {
  const std::pair<int, uint16_t> codes[] = {{1, 310}, {2, 400}, {3, 401}};
  for (auto [version, code] : codes) {
    CSSetOSVersionForTest(version);
    EXPECT_EQ(GetOSCode(), code);
  }
  CSSetOSVersionForTest(0);
  EXPECT_EQ(ClampShort(5, 1, 999), 5);
  EXPECT_EQ(ClampShort(0, 1, 999), 1);
  EXPECT_EQ(ClampShort(1000, 1, 999), 999);
  // Negative limits show that the comparison is signed.
  EXPECT_EQ(ClampShort(-5, -3, 3), -3);
}

TEST(DrawHelpers, ColoursAndTheFrameInPixels) {
  EXPECT_EQ(ColorsClose(0x102030, 0x102030, 0), 1);
  EXPECT_EQ(ColorsClose(0x102030, 0x102031, 0), 0);
  // Each channel is compared on its own: two of them differ by 15 here, which passes although the
  // sum is 30. The next pair differs by 17 in one channel and fails.
  EXPECT_EQ(ColorsClose(0x102030, 0x1F2021, 16), 1);
  EXPECT_EQ(ColorsClose(0x102030, 0x212030, 16), 0);
  EXPECT_EQ(IsLowColourDisplay(), 0);

  using namespace ui;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ old = SelectObject(dc, bm);
  // A COLORREF keeps red in its low byte, so 20 is a very dark red, distinct from black.
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = 0xFFFFFF, dark = 20, black = 0, green = 0x00FF00;
  const RECT r{0, 0, 20, 20};
  struct Case {
    int pressed;
    bool low;
    // Top-left and bottom-right pixels of rings 0 to 3 (on the diagonal).
    COLORREF tl[4], br[4];
  } cases[] = {
      {0, false, {white, face, face, face}, {dark, face, face, face}},
      {1, false, {dark, dark, black, green}, {white, white, dark, green}},
      {1, true, {dark, black, black, 0x123456}, {white, black, black, 0x123456}},
      {0, true, {white, face, face, 0x123456}, {dark, face, face, 0x123456}},
  };
  for (const Case& c : cases) {
    // The fill differs from the fixed ring colours, so a ring that is not drawn shows up as
    // 0x123456, as ring 3 does in the low-colour cases.
    HBRUSH fill = CreateSolidBrush(0x123456);
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    Draw3DFrameRings(dc, r, c.pressed, c.low);
    for (int k = 0; k < 4; ++k) {
      // The top edge's middle and the right edge's middle of ring k.
      EXPECT_EQ(GetPixel(dc, 10, k), c.tl[k]) << c.pressed << c.low << " ring " << k;
      EXPECT_EQ(GetPixel(dc, 19 - k, 10), c.br[k]) << c.pressed << c.low << " ring " << k;
    }
    EXPECT_EQ(GetPixel(dc, 10, 10), 0x123456u);  // the inside is left alone
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// Magenta pixels take the button face in place; with a magenta face
// nothing changes.
using FaceColour = propui_test::PropuiTest;

TEST_F(FaceColour, MagentaBecomesTheButtonFace) {
  using namespace ui;
  constexpr COLORREF kMagenta = 0xFF00FF, kOther = 0x204060;
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 2, 1);
  HDC dc = CreateCompatibleDC(screen);
  const int index = COLOR_BTNFACE;
  const COLORREF usual = GetSysColor(COLOR_BTNFACE);
  for (COLORREF face : {COLORREF(0x3A5A7A), kMagenta}) {
    SetSysColors(1, &index, &face);
    HGDIOBJ old = SelectObject(dc, bm);
    SetPixel(dc, 0, 0, kMagenta);
    SetPixel(dc, 1, 0, kOther);
    // GDI lets a bitmap be selected into only one DC at a time, so it is released before the call
    // that has to work on it.
    SelectObject(dc, old);
    MakeFaceTransparent(nullptr, bm);
    old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), face);
    EXPECT_EQ(GetPixel(dc, 1, 0), kOther);
    SelectObject(dc, old);
  }
  // System colours outlive the test. The checks above are EXPECTs, so a failed one still reaches
  // this line.
  SetSysColors(1, &index, &usual);
  DeleteDC(dc);
  DeleteObject(bm);
  ReleaseDC(nullptr, screen);
}

}  // namespace
