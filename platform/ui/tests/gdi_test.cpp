// Drawing with real pixels: contexts, raster operations, lines, text,
// system colours and bitmaps from resources.
#include <array>
#include <string>

#include "platform/ui/resources.h"
#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// A memory context with a colour bitmap of its own, white at first.
struct Canvas {
  // The bitmap is modelled on the screen's context, not on the new memory context, which still
  // holds a monochrome bitmap and would give a one-bit canvas.
  explicit Canvas(int w = 32, int h = 32) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    // A new bitmap does not start white, so the background is painted before a test compares
    // pixels.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Restores the first bitmap so that ours can be deleted. Pens, brushes and fonts that a test
  // selected are the test's own to release.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = 0, kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

TEST(Gdi, MemoryContextsStartMonochromeAndHoldOneBitmapAtATime) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);  // like the context's own 1 x 1 bitmap
  BITMAP info;
  // GetObjectW returns the number of bytes it filled in, here the whole structure.
  ASSERT_EQ(GetObjectW(mono, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmWidth, 8);
  // The return value is the context's own bitmap, which has to go back before the new one can be
  // deleted.
  HGDIOBJ first = SelectObject(dc, mono);
  EXPECT_TRUE(first);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, mono), nullptr);  // already selected elsewhere
  EXPECT_FALSE(DeleteObject(mono));                // still selected
  SetPixel(dc, 1, 1, RGB(200, 200, 200));          // nearer white than black
  EXPECT_EQ(GetPixel(dc, 1, 1), kWhite);
  // This pixel was never set: a new monochrome bitmap starts black.
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  // Columns run from 0 to 7, so 8 is the first one outside.
  EXPECT_EQ(GetPixel(dc, 8, 0), CLR_INVALID);
  SelectObject(dc, first);
  // The same call failed above; only the deselection in between makes it succeed.
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
  DeleteDC(dc);
  DeleteDC(other);
}

TEST(Gdi, RectanglesAndLinesCoverTheirPixelsOnly) {
  Canvas c;
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(c.dc, pen);
  SelectObject(c.dc, brush);
  // The right and bottom edges are exclusive: the figure covers columns 2 to 9 and rows 2 to 7.
  Rectangle(c.dc, 2, 2, 10, 8);
  EXPECT_EQ(c.At(2, 2), kRed);
  EXPECT_EQ(c.At(9, 7), kRed);    // right and bottom edges are the last pixels inside
  EXPECT_EQ(c.At(10, 8), kWhite);
  EXPECT_EQ(c.At(5, 5), kBlue);
  MoveToEx(c.dc, 0, 20, nullptr);
  LineTo(c.dc, 10, 20);
  EXPECT_EQ(c.At(9, 20), kRed);
  EXPECT_EQ(c.At(10, 20), kWhite);  // a line stops before its end point
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(c.dc, dot);
  // In opaque mode the gaps of a dotted line are filled with the background colour; transparent
  // leaves the canvas showing.
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 25, nullptr);
  LineTo(c.dc, 12, 25);
  std::string dots;
  for (int x = 0; x < 12; ++x) dots += c.At(x, 25) == kBlack ? '#' : '.';
  // At width 1 the pattern is three pixels on and three off, starting at the line's first point.
  EXPECT_EQ(dots, "###...###...");
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The box would reach column 23 with a pen; without one the fill ends at 22.
  Rectangle(c.dc, 20, 20, 24, 24);  // without a pen the fill stops one short
  EXPECT_EQ(c.At(22, 22), kBlack);
  EXPECT_EQ(c.At(23, 23), kWhite);
  // Stock objects take the places of the created ones, which can be deleted only when no context
  // holds them.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(dot);
  RECT f{0, 0, 4, 4};
  // The focus rectangle is drawn by inverting, so a second call at the same place restores the
  // pixels.
  DrawFocusRect(c.dc, &f);
  EXPECT_EQ(c.At(0, 0), kBlack);
  DrawFocusRect(c.dc, &f);  // twice leaves nothing
  EXPECT_EQ(c.At(0, 0), kWhite);
}

TEST(Gdi, RasterOperationsCombineSourcePatternAndDestination) {
  struct Case {
    DWORD rop;
    COLORREF want;
  } cases[] = {{SRCCOPY, RGB(0xF0, 0x0F, 0x55)},      {SRCAND, RGB(0xF0 & 0x3C, 0x0F & 0x3C, 0x55 & 0x3C)},
               {SRCPAINT, RGB(0xFC, 0x3F, 0x7D)},     {SRCINVERT, RGB(0xF0 ^ 0x3C, 0x0F ^ 0x3C, 0x55 ^ 0x3C)},
               {NOTSRCCOPY, RGB(0x0F, 0xF0, 0xAA)},   {DSTINVERT, RGB(0xC3, 0xC3, 0xC3)},
               {PATCOPY, RGB(1, 2, 3)},               {PATINVERT, RGB(1 ^ 0x3C, 2 ^ 0x3C, 3 ^ 0x3C)},
               {BLACKNESS, kBlack},                   {WHITENESS, kWhite},
               {0x00E20746, RGB(0x0C, 0x32, 0x29)}};  // P where S has a bit, else D
  // Each operation gets new canvases, so no result depends on the one before. The expected colours
  // follow from source F0 0F 55, destination 3C in each channel and pattern 01 02 03. SRCPAINT,
  // for example, gives F0 | 3C = FC in red. For the last entry, blue is (55 & 03) | (AA & 3C) = 01
  // | 28 = 29.
  for (const Case& k : cases) {
    Canvas src(2, 2), dst(2, 2);
    SetPixel(src.dc, 0, 0, RGB(0xF0, 0x0F, 0x55));
    SetPixel(dst.dc, 0, 0, RGB(0x3C, 0x3C, 0x3C));
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    // The pattern comes from the brush selected in the destination context, not in the source.
    HGDIOBJ old = SelectObject(dst.dc, b);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, k.rop));
    EXPECT_EQ(dst.At(0, 0), k.want) << std::hex << k.rop;
    SelectObject(dst.dc, old);
    DeleteObject(b);
  }
}

// Operations that read neither source nor destination paint their box a
// row at a time; the box's ends fall inside bytes of a one-bit row.
TEST(Gdi, PaintOnlyOperationsCoverTheirBoxOnEveryDepth) {
  HDC mono_dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(40, 3, 1, 1, nullptr);
  HGDIOBJ old_mono = SelectObject(mono_dc, mono);
  PatBlt(mono_dc, 0, 0, 40, 3, BLACKNESS);
  // Columns 3 to 32 begin inside the first byte and end one bit into the fifth, so both edges need
  // partial bytes.
  PatBlt(mono_dc, 3, 1, 30, 1, WHITENESS);
  // Columns 5 and 6 lie within a single byte, where the start and end masks have to combine.
  PatBlt(mono_dc, 5, 1, 2, 1, BLACKNESS);
  Canvas colour(40, 3);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old_brush = SelectObject(colour.dc, red);
  PatBlt(colour.dc, 3, 1, 30, 1, PATCOPY);
  // All three rows are joined into one string, so paint spilling above, below or beside the box
  // shows up in the comparison.
  std::string rows[2];
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) {
      rows[0] += GetPixel(mono_dc, x, y) == kWhite ? '#' : '.';
      rows[1] += colour.At(x, y) == kRed ? '#' : '.';
    }
  const std::string line(40, '.');
  // Three untouched columns, two white, the two-pixel hole, 26 white up to column 32, then seven
  // untouched: 40 in all.
  EXPECT_EQ(rows[0], line + "...##..##########################......." + line);
  EXPECT_EQ(rows[1], line + "...##############################......." + line);
  SelectObject(colour.dc, old_brush);
  DeleteObject(red);
  SelectObject(mono_dc, old_mono);
  DeleteObject(mono);
  DeleteDC(mono_dc);
}

TEST(Gdi, MasksReplaceOneColourAsTheControlsDo) {
  // The picture: magenta around blue; the face colour takes the magenta.
  Canvas pic(4, 4), face(4, 4);
  RECT all{0, 0, 4, 4};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(pic.dc, &all, magenta);
  SetPixel(pic.dc, 1, 1, kBlue);
  HDC mask_dc = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mask_dc, mask);
  // Copying colour to monochrome turns pixels of the source's background colour into 1 and the
  // rest into 0, so this must be set before the blit that makes the mask.
  SetBkColor(pic.dc, RGB(255, 0, 255));
  BitBlt(mask_dc, 0, 0, 4, 4, pic.dc, 0, 0, SRCCOPY);  // 1 where the picture is magenta
  EXPECT_EQ(GetPixel(mask_dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mask_dc, 1, 1), kBlack);
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  SelectObject(face.dc, grey);
  PatBlt(face.dc, 0, 0, 4, 4, PATCOPY);
  // White for 1 bits and black for 0 bits make the mask expand to all ones or all zeros, as the
  // SRCAND step needs.
  SetBkColor(face.dc, kWhite);
  SetTextColor(face.dc, kBlack);
  // Exclusive-or, mask, exclusive-or again. Where the mask is 1 the two exclusive-ors cancel and
  // the face stays: C0C0C0 ^ FF00FF = 3FC03F, and again ^ FF00FF = C0C0C0. Where it is 0 the
  // middle step clears the pixel, so the last one leaves the picture's own colour.
  BitBlt(face.dc, 0, 0, 4, 4, pic.dc, 0, 0, SRCINVERT);
  BitBlt(face.dc, 0, 0, 4, 4, mask_dc, 0, 0, SRCAND);
  BitBlt(face.dc, 0, 0, 4, 4, pic.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(face.At(0, 0), RGB(192, 192, 192));
  EXPECT_EQ(face.At(1, 1), kBlue);
  // A monochrome source takes the destination's text and background colours.
  SetTextColor(face.dc, kRed);
  SetBkColor(face.dc, kBlue);
  BitBlt(face.dc, 0, 0, 2, 2, mask_dc, 0, 0, SRCCOPY);
  // The corner's mask bit is 1 and takes the background colour; the 0 bit at (1, 1) takes the text
  // colour.
  EXPECT_EQ(face.At(0, 0), kBlue);
  EXPECT_EQ(face.At(1, 1), kRed);
  SelectObject(mask_dc, old);
  DeleteObject(mask);
  DeleteDC(mask_dc);
  // Frees the grey brush, which face still holds, so that it can be deleted.
  SelectObject(face.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(grey);
  DeleteObject(magenta);
}

TEST(Gdi, StretchingDoublesAndMirrors) {
  Canvas src(2, 1), dst(4, 2);
  SetPixel(src.dc, 0, 0, kRed);
  SetPixel(src.dc, 1, 0, kBlue);
  // Each source pixel becomes a 2 x 2 block: red in columns 0 and 1, blue in 2 and 3.
  StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.At(1, 1), kRed);
  EXPECT_EQ(dst.At(2, 0), kBlue);
  // A negative width runs leftwards from column 3 to column 0, which reverses the source.
  StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(3, 0), kRed);
  // A bottom-up 24-bit image drawn upright.
  BITMAPINFO bi;
  bi.bmiHeader.biWidth = 1, bi.bmiHeader.biHeight = 2, bi.bmiHeader.biBitCount = 24;
  // Pixels are stored blue, green, red, and each 3-byte row is padded to 4. The positive height
  // puts the bottom row first.
  uint8_t bits[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // bottom row red, top row blue
  // The result is the number of scan lines copied.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 1, 2, 0, 0, 1, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(0, 1), kRed);
}

TEST(Gdi, TextHasTheSameMetricsEverywhereAndInksItsBox) {
  Canvas c(120, 40);
  HFONT normal = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Sans Serif");
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Sans Serif");
  SelectObject(c.dc, normal);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  // A range rather than one value, as the height depends on the face that stands in for the
  // requested one.
  EXPECT_GE(tm.tmHeight, 11);
  EXPECT_LE(tm.tmHeight, 16);
  SIZE wide{}, narrow{}, b{};
  GetTextExtentPoint32W(c.dc, u"WWW", 3, &wide);
  GetTextExtentPoint32W(c.dc, u"iii", 3, &narrow);
  EXPECT_GT(wide.cx, narrow.cx);
  SelectObject(c.dc, bold);
  GetTextExtentPoint32W(c.dc, u"WWW", 3, &b);
  EXPECT_GT(b.cx, wide.cx);
  SelectObject(c.dc, normal);
  SetTextColor(c.dc, kRed);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 10, 5, u"Hello", 5);
  SIZE s{};
  GetTextExtentPoint32W(c.dc, u"Hello", 5, &s);
  int inked = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      bool in = x >= 10 && x < 10 + s.cx && y >= 5 && y < 5 + s.cy;
      // Counts anything that is not white rather than only pure red, so blended edge pixels are
      // caught outside the box as well.
      if (c.At(x, y) != kWhite) (in ? inked : outside)++;
    }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(outside, 0);
  LOGFONTW lf;
  ASSERT_EQ(GetObjectW(bold, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Sans Serif");
  // Word breaks make lines; the measured rectangle says how many.
  RECT r{0, 0, 60, 0};
  // DT_CALCRECT only measures: it draws nothing and adjusts the rectangle, whose width of 60 sets
  // where lines break.
  int h = DrawTextW(c.dc, u"one two three four five", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 2 * tm.tmHeight);
  EXPECT_LE(r.right, 60);
  RECT one{0, 0, 1000, 0};
  // For a single line the result is that line's height, and the right edge is moved to the text's
  // width.
  EXPECT_EQ(DrawTextW(c.dc, u"&Print", -1, &one, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
  SIZE print{};
  GetTextExtentPoint32W(c.dc, u"Print", 5, &print);
  EXPECT_EQ(one.right, print.cx);  // the prefix is not drawn
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(normal);
  DeleteObject(bold);
}

TEST_F(UiTest, ChangedSystemColoursReachEveryTopLevelWindow) {
  HWND w = Recorder();
  // System colours outlive the test, so the old one is kept and put back at the end.
  COLORREF old = GetSysColor(COLOR_BTNFACE);
  int which = COLOR_BTNFACE;
  COLORREF teal = RGB(0, 128, 128);
  ASSERT_TRUE(SetSysColors(1, &which, &teal));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), teal);
  LOGBRUSH lb;
  GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, teal);
  // Recorder made the only top-level window here, so exactly one notice is expected.
  EXPECT_EQ(ui_test::Messages(WM_SYSCOLORCHANGE, WM_SYSCOLORCHANGE).size(), 1u);
  EXPECT_EQ(ui_test::Log().back().hwnd, w);
  SetSysColors(1, &which, &old);
}

TEST_F(UiTest, ResourcesGiveStringsBitmapsIconsAndMenus) {
  char16_t buf[16];
  // The length counts characters without the terminator.
  EXPECT_EQ(LoadStringW(Resources(), 2, buf, 16), 9);
  EXPECT_EQ(std::u16string(buf), u"Drücker €");
  // A buffer of 3 leaves room for two characters and the terminator, and the result is the
  // shortened length.
  EXPECT_EQ(LoadStringW(Resources(), 1, buf, 3), 2);  // cut to the buffer
  EXPECT_EQ(std::u16string(buf), u"He");
  EXPECT_EQ(LoadStringW(Resources(), 99, buf, 16), 0);
  HBITMAP keys = LoadBitmapW(Resources(), MAKEINTRESOURCEW(10));
  ASSERT_TRUE(keys);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, keys);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, 2, 0), kWhite);
  // The bitmap must leave the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(keys);
  DeleteDC(dc);
  Canvas c(8, 8);
  HICON icon = LoadIconW(Resources(), MAKEINTRESOURCEW(11));
  ASSERT_TRUE(icon);
  // Drawn at (2, 2), so the icon's pixel (1, 0) appears on the canvas at (3, 2).
  DrawIcon(c.dc, 2, 2, icon);
  EXPECT_EQ(c.At(2, 2), kWhite);  // transparent corner
  EXPECT_EQ(c.At(3, 2), kRed);
  DestroyIcon(icon);
  // Resource 11 exists, but the lookup goes by type as well as by number.
  EXPECT_EQ(LoadBitmapW(Resources(), MAKEINTRESOURCEW(11)), nullptr);  // an icon is no bitmap
}

TEST_F(UiTest, CursorsLoadFromTheirModuleOnce) {
  HCURSOR cursor = LoadCursorW(Resources(), MAKEINTRESOURCEW(12));
  ASSERT_NE(cursor, nullptr);
  // A second load returns the same handle, so neither caller has it to itself.
  EXPECT_EQ(LoadCursorW(Resources(), MAKEINTRESOURCEW(12)), cursor);  // shared
  Canvas c(4, 4);
  // A cursor handle is accepted where an icon is expected, which lets the test look at its pixels.
  DrawIcon(c.dc, 0, 0, cursor);
  EXPECT_EQ(c.At(0, 0), kWhite);  // transparent
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(LoadCursorW(Resources(), MAKEINTRESOURCEW(13)), nullptr);  // no such cursor
  EXPECT_EQ(LoadCursorW(Resources(), MAKEINTRESOURCEW(11)), nullptr);  // an icon is no cursor
  EXPECT_EQ(LoadCursorW(Resources(), MAKEINTRESOURCEW(IDC_ARROW)), nullptr);  // not in the module
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12)), nullptr);  // the program has none
  // The system's cursors need no module.
  EXPECT_NE(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)), nullptr);
  // Different system cursors must have different handles, so that one can be told from another.
  EXPECT_NE(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
}

TEST(Gdi, DamagedBitmapsAreRefused) {
  // Builds a packed bitmap: a 40-byte header followed by extra zero bytes for palette and pixels.
  // Each case below changes one property of the valid first one.
  auto dib = [](int32_t w, int32_t h, uint16_t bpp, uint32_t compression, size_t extra) {
    std::vector<uint8_t> v(40 + extra, 0);
    // Writes the low n bytes of x, lowest first, which is the byte order the header uses.
    auto put = [&](size_t at, uint32_t x, int n) {
      for (int i = 0; i < n; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    // The header's own size, the width, the height and one colour plane, at their fixed offsets.
    put(0, 40, 4), put(4, static_cast<uint32_t>(w), 4), put(8, static_cast<uint32_t>(h), 4), put(12, 1, 2);
    put(14, bpp, 2), put(16, compression, 4);
    return v;
  };
  // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need exactly 16.
  EXPECT_TRUE(BitmapFromPackedDib(dib(2, 2, 24, 0, 16)));
  EXPECT_FALSE(BitmapFromPackedDib(dib(2, 2, 24, 0, 15)));   // a row short
  EXPECT_FALSE(BitmapFromPackedDib(dib(2, 2, 24, 1, 16)));   // compressed
  EXPECT_FALSE(BitmapFromPackedDib(dib(2, 2, 16, 0, 16)));   // unknown depth
  // A width of zero is refused even though no pixel bytes would be missing.
  EXPECT_FALSE(BitmapFromPackedDib(dib(0, 2, 24, 0, 16)));
  // One such row would need 120000 bytes, far more than the 16 present.
  EXPECT_FALSE(BitmapFromPackedDib(dib(40000, 1, 24, 0, 16)));
  EXPECT_FALSE(BitmapFromPackedDib(dib(2, 2, 8, 0, 16)));    // no room for the palette
  // One byte less than the header, so no field may be read on trust.
  EXPECT_FALSE(BitmapFromPackedDib(std::vector<uint8_t>(39, 0)));
}

}  // namespace
