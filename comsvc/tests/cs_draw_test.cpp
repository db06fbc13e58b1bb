/*
 * Checks the drawing helpers by painting a small bitmap, running the helper and reading single
 * pixels back, and checks window activation on a real window. Picture owns the bitmap and the
 * device context and keeps the two apart between uses. Failures are compared with -4, the value of
 * kCSErrBadArg.
 */
#include "comsvc/cs_draw.h"

#include <gtest/gtest.h>

#include "platform/testing/root_fixture.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

// A 4 x 2 bitmap: key colours in the first row, a picture colour below.
struct Picture {
  HBITMAP bitmap = CreateBitmap(4, 2, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  Picture(std::initializer_list<COLORREF> row0, COLORREF row1) {
    old = SelectObject(dc, bitmap);
    int x = 0;
    for (COLORREF c : row0) SetPixel(dc, x++, 0, c);
    for (x = 0; x < 4; ++x) SetPixel(dc, x, 1, row1);
    // A bitmap can be selected into only one device context at a time, so it is taken out again to
    // leave it free for the routine under test.
    SelectObject(dc, old);
  }
  // The device context goes first, so the bitmap is no longer selected anywhere when it is
  // deleted.
  ~Picture() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) {
    old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    return c;
  }
};

TEST(CSDraw, TransformBitmapReplacesEachKeyColourOnce) {
  Picture p({RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 255, 255), RGB(1, 2, 3)}, RGB(192, 192, 192));
  // Face -> shadow and shadow -> highlight: a pixel changed once is not changed again.
  const COLORREF from[] = {RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 255, 255)};
  // Pixel 0 shows the rule: 192 grey becomes 128 grey and stays so. Applying the pairs one after
  // another would carry it on through white to (0, 0, 90).
  const COLORREF to[] = {RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 0, 90)};
  EXPECT_EQ(CSTransformBitmap(p.bitmap, nullptr, 3, from, to), 0);
  EXPECT_EQ(p.At(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(p.At(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(p.At(2, 0), RGB(0, 0, 90));
  EXPECT_EQ(p.At(3, 0), RGB(1, 2, 3));
  // The second row is checked too, so a routine that stopped after the first would fail.
  EXPECT_EQ(p.At(2, 1), RGB(128, 128, 128));
  EXPECT_EQ(CSTransformBitmap(nullptr, nullptr, 3, from, to), -4);
  EXPECT_EQ(CSTransformBitmap(p.bitmap, nullptr, 1, nullptr, to), -4);
}

TEST(CSDraw, TransparentBitmapsTakeTheButtonFaceWhereTheirBackgroundWas) {
  Picture p({RGB(255, 0, 255), RGB(0, 0, 0), RGB(255, 0, 255), RGB(255, 0, 255)}, RGB(255, 0, 255));
  EXPECT_EQ(CSMakeTransparentBitmap(p.bitmap, nullptr), 0);
  // The button face is asked from the system, since its colour is a setting.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(p.At(0, 0), face);
  EXPECT_EQ(p.At(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(p.At(3, 1), face);
  EXPECT_EQ(CSMakeTransparentBitmap(nullptr, nullptr), -4);
}

TEST(CSDraw, TopEdgeIsAShadowLineOverAHighlightLine) {
  Picture p({0, 0, 0, 0}, 0);
  HGDIOBJ old = SelectObject(p.dc, p.bitmap);
  // The right edge is exclusive, so the lines cover columns 1 and 2, and columns 0 and 3 must stay
  // black.
  RECT item{1, 0, 3, 2};
  CSDrawTopEdge(p.dc, &item, RGB(10, 10, 10), RGB(250, 250, 250));
  EXPECT_EQ(GetPixel(p.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(p.dc, 1, 0), RGB(10, 10, 10));
  EXPECT_EQ(GetPixel(p.dc, 2, 1), RGB(250, 250, 250));
  EXPECT_EQ(GetPixel(p.dc, 3, 1), RGB(0, 0, 0));
  SelectObject(p.dc, old);
  EXPECT_EQ(CSIsMonochromeScreen(nullptr), 0);  // the screen shows colours
}

class CSWindowTest : public testing_support::RootTest {};

TEST_F(CSWindowTest, BringToForegroundRestoresAndActivates) {
  HWND w = CreateWindowExW(0, u"Static", u"w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(w);
  // Minimized first, so that there is something to restore.
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_EQ(CSBringToForeground(w, 0), 0);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  DestroyWindow(w);
  // The handle no longer names a window.
  EXPECT_EQ(CSBringToForeground(w, 0), -4);
}

}  // namespace
