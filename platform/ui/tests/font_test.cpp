// Printer information contexts and the faces of the text engine.
#include <string>
#include <vector>

#include "platform/spooler/printer_table.h"
#include "platform/ui/print_dc.h"
#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// Checks printer information contexts, font enumeration, and text drawn with a bitmap face and
// with DejaVu. Drawing tests use MonoCanvas, whose Ink and InkBox read the bitmap's memory
// directly, so a world transform on the context cannot disturb the measurement. The test face,
// loaded from this path, has a fixed cell and allows exact pixel checks, while DejaVu text is
// compared between an upright and a turned canvas with one pixel of tolerance. Tests that draw
// with the test face must register it first.
const char* const kTestFont = BREVANT_TEST_BDF;

TEST_F(UiTest, SpoolerContextsDescribeKnownPrintersAt600Dpi) {
  spl::PrinterRecord printer;
  printer.name = u"Desk";
  printer.port = u"LPT1:";
  printer.driver = u"Model";
  // The spooler must know the printer before a context can be opened for it.
  ASSERT_EQ(spl::AddPrinter(printer), 0u);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nowhere", nullptr, nullptr), nullptr) << "a printer the spooler lacks";
  EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
  // Both the driver name and the printer name match without regard to case: the record says
  // "Desk".
  HDC dc = CreateDCW(u"winspool", u"desk", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  // 5100 dots at 600 per inch is a page 8.5 inches wide.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);
  DOCINFOW info;
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR) << "it describes the printer, it does not print";
  // Although it cannot print, the context still serves as the model for a memory context.
  HDC mem = CreateCompatibleDC(dc);
  EXPECT_NE(mem, nullptr);
  DeleteDC(mem);
  EXPECT_TRUE(DeleteDC(dc));
}

struct Seen {
  std::u16string face;
  DWORD type;
  LONG height;
};

// The caller passes the address of its vector through data. The return value steers the
// enumeration: 1 goes on, and the hundredth entry returns 0, which bounds a runaway list.
int Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM data) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(data);
  seen->push_back({lf->lfFaceName, type, tm->tmHeight});
  return seen->size() < 100 ? 1 : 0;
}

TEST_F(UiTest, EnumFontsListsTheEnginesFacesAndRegisteredOnes) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<Seen> seen;
  // The answer is the last value the callback returned, so 1 also means that the limit in Collect
  // was not reached.
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  // A lower bound, since further faces may follow the first three.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].face, u"DejaVu Sans");
  EXPECT_EQ(seen[1].face, u"DejaVu Serif");
  EXPECT_EQ(seen[2].face, u"DejaVu Sans Mono");
  EXPECT_EQ(seen[0].type, TRUETYPE_FONTTYPE);

  EXPECT_FALSE(RegisterFontFile(u"Missing", "/nonexistent/font.bdf"));
  ASSERT_TRUE(RegisterFontFile(u"Brevant Test", kTestFont));
  // Collect appends, so old entries must go before the count is checked again.
  seen.clear();
  // The name is matched without regard to case, yet the callback gets the spelling used at
  // registration.
  EXPECT_EQ(EnumFontsW(dc, u"brevant test", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].face, u"Brevant Test");
  EXPECT_EQ(seen[0].type, RASTER_FONTTYPE);
  EXPECT_EQ(seen[0].height, 16) << "a bitmap face at its own size";

  // The procedure's 0 stops the enumeration and is the answer.
  int calls = 0;
  EXPECT_EQ(EnumFontsW(
                dc, nullptr,
                [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
                  // A lambda without captures converts to the callback type, so the counter has to
                  // travel through data.
                  ++*reinterpret_cast<int*>(data);
                  return 0;
                },
                reinterpret_cast<LPARAM>(&calls)),
            0);
  EXPECT_EQ(calls, 1);
  seen.clear();
  // With no match the callback never runs and the answer stays 1; the empty list is what tells the
  // difference.
  EXPECT_EQ(EnumFontsW(dc, u"No Such Face", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.empty());
  // Collect would dereference the null data, so this also checks that no callback is made without
  // a context.
  EXPECT_EQ(EnumFontsW(nullptr, nullptr, Collect, 0), 0);
  DeleteDC(dc);
}

// A one-bit DIB section, white, bottom-up, in a memory context.
struct MonoCanvas {
  MonoCanvas(int w, int h) : width(w), height(h) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = w;
    // A positive height makes the rows bottom-up, which Ink undoes when it picks a row.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biClrUsed = 2;
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The previous bitmap is kept so that the destructor can put it back.
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~MonoCanvas() {
    // The bitmap has to leave the context before it is deleted, as a selected bitmap cannot be.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // Ink is a 0 bit: black in the colour table.
  bool Ink(int x, int y) const {
    // Rows are padded to whole 32-bit units: 40 pixels take 8 bytes, 120 take 16.
    const int stride = (width + 31) / 32 * 4;
    // Row 0 of the picture is last in memory: with a height of 24, y = 0 reads stored row 23.
    const uint8_t* row = static_cast<const uint8_t*>(bits) + (height - 1 - y) * stride;
    // The leftmost pixel is the top bit of its byte: x = 13 is byte 1, bit 2.
    return !((row[x / 8] >> (7 - x % 8)) & 1);
  }
  // Gives the smallest box around the ink, right and bottom exclusive. Without ink the starting
  // values remain, so a right edge of -1 means an empty canvas.
  RECT InkBox() const {
    RECT box{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (Ink(x, y)) {
          box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  int width, height;
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  void* bits = nullptr;
};

// A negative height asks for the character height without internal leading. The caller owns the
// font, and must take it out of each context before deleting it.
HFONT Font(const char16_t* face, LONG height) {
  LOGFONTW lf;
  lf.lfHeight = height;
  // The terminator is not copied; the name ends at the zeros already in lfFaceName.
  std::copy_n(face, std::char_traits<char16_t>::length(face), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

TEST_F(UiTest, BitmapFaceTextIsInkWhereTheFontSaysAndItsGlyphsReadBack) {
  ASSERT_TRUE(RegisterFontFile(u"Brevant Test", kTestFont));
  MonoCanvas canvas(40, 24);
  HFONT font = Font(u"Brevant Test", -16);
  HGDIOBJ old = SelectObject(canvas.dc, font);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(canvas.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 12);
  EXPECT_EQ(tm.tmDescent, 4);
  SetBkMode(canvas.dc, TRANSPARENT);
  // With baseline alignment y = 20 is the baseline itself, so a twelve-row glyph fills rows 8 to
  // 19. The pen at 10 puts its columns at 13 and 14.
  SetTextAlign(canvas.dc, TA_BASELINE);
  ASSERT_TRUE(TextOutW(canvas.dc, 10, 20, u"I", 1));
  // "I" is two columns three right of the pen, twelve rows over the baseline.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(canvas.Ink(x, y), (x == 13 || x == 14) && y >= 8 && y < 20) << x << "," << y;
  SIZE extent;
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"IA", 2, &extent));
  // Two advances of 8 pixels.
  EXPECT_EQ(extent.cx, 16);
  EXPECT_EQ(extent.cy, 16);

  GLYPHMETRICS gm;
  const MAT2 identity;
  // Without a buffer the call returns the size needed: 12 rows of 6 pixels, each padded to 4
  // bytes, make 48.
  EXPECT_EQ(GetGlyphOutlineW(canvas.dc, 'A', GGO_BITMAP, &gm, 0, nullptr, &identity), 48u);
  uint8_t bits[48];
  ASSERT_EQ(GetGlyphOutlineW(canvas.dc, 'A', GGO_BITMAP, &gm, sizeof bits, bits, &identity), 48u);
  EXPECT_EQ(gm.gmBlackBoxX, 6u);
  EXPECT_EQ(gm.gmBlackBoxY, 12u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 1);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 12);
  EXPECT_EQ(gm.gmCellIncX, 8);
  // One byte a row, leftmost pixel in the top bit. The box is 6 wide, so 0xFC is a full row and
  // the low two bits stay clear.
  const uint8_t a_rows[12] = {0x30, 0x78, 0xCC, 0xCC, 0xCC, 0xFC, 0xFC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(bits[r * 4], a_rows[r]) << r;
    // The other three bytes of each row are padding and must be zero.
    EXPECT_EQ(bits[r * 4 + 1] | bits[r * 4 + 2] | bits[r * 4 + 3], 0) << r;
  }
  ASSERT_NE(GetGlyphOutlineW(canvas.dc, 'p', GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 8) << "a descender reaches four rows under the baseline";
  // A space has no ink, so its bitmap takes 0 bytes; that is a success, unlike GDI_ERROR.
  EXPECT_EQ(GetGlyphOutlineW(canvas.dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 0u);
  // One byte short of the 48 needed is refused rather than cut off.
  EXPECT_EQ(GetGlyphOutlineW(canvas.dc, 'A', GGO_BITMAP, &gm, 47, bits, &identity), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineW(canvas.dc, 'A', 2, &gm, 0, nullptr, &identity), GDI_ERROR);
  SelectObject(canvas.dc, old);
  DeleteObject(font);
}

// The test face, 16 pixels high, underlined and struck out.
LOGFONTW BarredTestFace() {
  // EXPECT, because gtest's ASSERT macros return without a value and so need a void function.
  EXPECT_TRUE(RegisterFontFile(u"Brevant Test", kTestFont));
  LOGFONTW lf;
  lf.lfHeight = -16;
  std::copy_n(u"Brevant Test", 12, lf.lfFaceName);
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  return lf;
}

// An underlined or struck-out font draws its bars across the text's whole
// advance, under a world transform turned with the glyphs.
TEST_F(UiTest, UnderlineAndStrikeOutBarsRunTheTextsWidth) {
  LOGFONTW lf = BarredTestFace();
  HFONT font = CreateFontIndirectW(&lf);
  {
    // The inner scope ends this canvas before the font handle is deleted and reused.
    MonoCanvas canvas(40, 24);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_BASELINE);
    ASSERT_TRUE(TextOutW(canvas.dc, 10, 20, u"II", 2));
    // The face has no tables: one-pixel bars a row under the baseline and
    // four rows over it, from the pen to the end of the second advance.
    for (int y : {16, 21})
      for (int x = 0; x < 40; ++x) EXPECT_EQ(canvas.Ink(x, y), x >= 10 && x < 26) << x << "," << y;
    // The underline lies on row 20 + 1 = 21; an empty row 22 shows that it is one pixel thick.
    for (int x = 0; x < 40; ++x) EXPECT_FALSE(canvas.Ink(x, 22)) << x;
    SelectObject(canvas.dc, old);
  }
  DeleteObject(font);

  // The explicit zero is the twelfth character copied. It overwrites the last letter of "Brevant
  // Test", which would otherwise stay on the end of the new name.
  std::copy_n(u"DejaVu Sans\0", 12, lf.lfFaceName);
  lf.lfHeight = -24;
  // With the strike-out off, the underline alone sets the box's width and bottom.
  lf.lfStrikeOut = 0;
  font = CreateFontIndirectW(&lf);
  MonoCanvas upright(120, 120), turned(120, 120);
  // Maps (x, y) to (100 - y, x + 10), so the pen at (10, 10) lands on device (90, 20).
  const XFORM turn{0, 1, -1, 0, 100, 10};
  // The transform is refused outside the advanced mode, so this comes first.
  SetGraphicsMode(turned.dc, GM_ADVANCED);
  ASSERT_TRUE(SetWorldTransform(turned.dc, &turn));
  for (MonoCanvas* c : {&upright, &turned}) {
    SelectObject(c->dc, font);
    SetBkMode(c->dc, TRANSPARENT);
    TextOutW(c->dc, 10, 10, u"T", 1);
  }
  // DejaVu's "T" has no descender: the underline sets the box's bottom and
  // spans the whole advance, wider than the glyph's ink.
  const RECT a = upright.InkBox(), b = turned.InkBox();
  SIZE extent;
  ASSERT_TRUE(GetTextExtentPoint32W(upright.dc, u"T", 1, &extent));
  EXPECT_EQ(a.left, 10);
  EXPECT_EQ(a.right, 10 + extent.cx);
  EXPECT_GT(a.bottom, 10 + extent.cy * 3 / 4);
  // A quarter turn swaps width and height; the tolerance of one pixel allows for rounding.
  EXPECT_NEAR(b.bottom - b.top, a.right - a.left, 1);
  EXPECT_NEAR(b.right - b.left, a.bottom - a.top, 1);
  EXPECT_NEAR(b.top, a.left + 10, 1);
  // Selecting a stock font frees ours from both contexts before it is deleted.
  SelectObject(upright.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(turned.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

// Bars of turned text that land far off the surface, beyond any pixel
// number, draw nothing (and convert no coordinate out of range).
TEST_F(UiTest, BarsFarOffTheSurfaceUnderATurnDrawNothing) {
  const LOGFONTW lf = BarredTestFace();
  HFONT font = CreateFontIndirectW(&lf);
  // The offsets are near the largest float and far beyond any int. They push the text right, left,
  // down and up in turn.
  for (const XFORM& far : {XFORM{0, 1, -1, 0, 3e38f, 10}, XFORM{0, 1, -1, 0, -3e38f, 10},
                           XFORM{0, 1, -1, 0, 10, 3e38f}, XFORM{0, 1, -1, 0, 10, -3e38f}}) {
    MonoCanvas canvas(40, 24);
    SetGraphicsMode(canvas.dc, GM_ADVANCED);
    ASSERT_TRUE(SetWorldTransform(canvas.dc, &far));
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOutW(canvas.dc, 10, 20, u"II", 2);
    // InkBox keeps its starting right edge of -1 only when it finds no ink at all.
    EXPECT_EQ(canvas.InkBox().right, -1) << far.eDx << "," << far.eDy << "," << far.eM12;
    SelectObject(canvas.dc, old);
  }
  DeleteObject(font);
}

TEST_F(UiTest, WorldTransformsMapPointsBlitsAndText) {
  MonoCanvas canvas(120, 120);
  const XFORM turn{0, 1, -1, 0, 100, 10};  // a quarter turn, then moved
  EXPECT_FALSE(SetWorldTransform(canvas.dc, &turn)) << "only in the advanced mode";
  EXPECT_EQ(SetMapperFlags(canvas.dc, 1), 0u);
  EXPECT_EQ(SetGraphicsMode(canvas.dc, GM_ADVANCED), GM_COMPATIBLE);
  // Its determinant is 1 * 0 - 0 * 2 = 0: each point falls on one line, so there is no way back
  // from device to logical.
  const XFORM flat{1, 0, 2, 0, 0, 0};
  EXPECT_FALSE(SetWorldTransform(canvas.dc, &flat)) << "cannot be inverted";
  ASSERT_TRUE(SetWorldTransform(canvas.dc, &turn));
  EXPECT_EQ(SetGraphicsMode(canvas.dc, GM_COMPATIBLE), 0) << "not while a transform is set";
  POINT p[2] = {{5, 7}, {-3, 2}};
  // Under this turn (5, 7) becomes (100 - 7, 5 + 10) = (93, 15), and (-3, 2) becomes (98, 7).
  ASSERT_TRUE(LPtoDP(canvas.dc, p, 2));
  EXPECT_EQ(p[0].x, 93);
  EXPECT_EQ(p[0].y, 15);
  EXPECT_EQ(p[1].x, 98);
  EXPECT_EQ(p[1].y, 7);
  // Converts the same array in place, so the inverse is checked against the points first put in.
  ASSERT_TRUE(DPtoLP(canvas.dc, p, 2));
  EXPECT_EQ(p[0].x, 5);
  EXPECT_EQ(p[0].y, 7);
  EXPECT_EQ(p[1].x, -3);
  EXPECT_TRUE(GdiFlush());

  // A blit fills the turned rectangle: logical (0, 0)-(20, 5) is device
  // columns 95..99, rows 10..29.
  ASSERT_TRUE(PatBlt(canvas.dc, 0, 0, 20, 5, BLACKNESS));
  EXPECT_EQ(canvas.InkBox().left, 95);
  // InkBox edges are exclusive: the last inked column is 99 and the last row 29.
  EXPECT_EQ(canvas.InkBox().right, 100);
  EXPECT_EQ(canvas.InkBox().top, 10);
  EXPECT_EQ(canvas.InkBox().bottom, 30);
  // The same blit in white must erase exactly what the black one drew, which also leaves the
  // canvas blank for the text.
  PatBlt(canvas.dc, 0, 0, 20, 5, WHITENESS);
  EXPECT_EQ(canvas.InkBox().right, -1);

  // Turned text: its ink box is the upright one turned.
  MonoCanvas upright(120, 120);
  HFONT font = Font(u"DejaVu Sans", -24);
  SelectObject(upright.dc, font);
  SetBkMode(upright.dc, TRANSPARENT);
  TextOutW(upright.dc, 10, 10, u"HT", 2);
  SelectObject(canvas.dc, font);
  SetBkMode(canvas.dc, TRANSPARENT);
  TextOutW(canvas.dc, 10, 10, u"HT", 2);
  const RECT a = upright.InkBox(), b = canvas.InkBox();
  ASSERT_GT(a.right, a.left);
  EXPECT_NEAR(b.right - b.left, a.bottom - a.top, 1);
  EXPECT_NEAR(b.bottom - b.top, a.right - a.left, 1);
  EXPECT_NEAR(b.top, a.left + 10, 1) << "logical x runs down the page";
  EXPECT_NEAR(b.right, 100 - a.top + 1, 1) << "logical y runs leftwards";
  SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(upright.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

}  // namespace
