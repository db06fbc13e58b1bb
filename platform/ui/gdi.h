#pragma once
// Drawing: device contexts, bitmaps with real pixels, pens, brushes and
// fonts. Colour bitmaps hold 32 bits per pixel, monochrome ones 1; fonts
// are the DejaVu faces drawn with FreeType, so text metrics are the same on
// every machine that runs the set-up.
#include "platform/ui/types.h"

namespace ui {

// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14, SYSTEM_FIXED_FONT = 16,
              DEFAULT_GUI_FONT = 17;
UI_API HGDIOBJ GetStockObject(int which);

// Objects.
constexpr UINT PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
               PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1;
UI_API HPEN CreatePen(int style, int width, COLORREF colour);
UI_API HBRUSH CreateSolidBrush(COLORREF colour);
UI_API HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
UI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
UI_API HBITMAP CreateBitmapIndirect(const BITMAP* bm);
UI_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
constexpr UINT DIB_RGB_COLORS = 0, BI_RGB = 0;
// A bitmap whose bits the caller reads and writes in place (*bits), laid
// out as the header says (1, 24 or 32 bits per pixel, rows bottom-up for a
// positive height, each padded to 4 bytes).
UI_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                                DWORD offset);
UI_API BOOL DeleteObject(HGDIOBJ obj);
UI_API int GetObjectW(HGDIOBJ obj, int size, void* out);
constexpr UINT OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_MEMDC = 10;
UI_API DWORD GetObjectType(HGDIOBJ obj);

// Fonts.
constexpr LONG FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
               FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900;
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
               FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1,
               PROOF_QUALITY = 2;
UI_API HFONT CreateFontIndirectW(const LOGFONTW* lf);
// The faces the text engine draws: the installed DejaVu families, then the
// faces given to RegisterFontFile. With a face name, only that face (any
// case). The procedure sees each face at 12 pixels (a bitmap face at its
// own size) and stops the enumeration by answering 0; the answer is the
// procedure's last answer, 1 when it was not called, 0 for a bad context.
constexpr DWORD RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4;
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM data);
UI_API int EnumFontsW(HDC dc, LPCWSTR face, FONTENUMPROCW proc, LPARAM data);
// Makes a font file (TrueType, or a bitmap font such as BDF) the face of
// that name (at most 31 characters) for fonts created afterwards. FALSE
// when FreeType cannot read the file.
UI_API BOOL RegisterFontFile(LPCWSTR face, const char* path);
UI_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                         DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face);

// Device contexts.
UI_API HDC CreateCompatibleDC(HDC dc);  // null: like the screen
UI_API BOOL DeleteDC(HDC dc);
UI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
UI_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
UI_API int SaveDC(HDC dc);
UI_API BOOL RestoreDC(HDC dc, int saved);
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88,
              LOGPIXELSY = 90;
UI_API int GetDeviceCaps(HDC dc, int index);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
UI_API COLORREF SetTextColor(HDC dc, COLORREF c);
UI_API COLORREF GetTextColor(HDC dc);
UI_API COLORREF SetBkColor(HDC dc, COLORREF c);
UI_API COLORREF GetBkColor(HDC dc);
constexpr int TRANSPARENT = 1, OPAQUE = 2;
UI_API int SetBkMode(HDC dc, int mode);
UI_API int GetBkMode(HDC dc);
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
UI_API int SetROP2(HDC dc, int rop2);
UI_API int GetROP2(HDC dc);
constexpr UINT TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
               TA_UPDATECP = 1;
UI_API UINT SetTextAlign(HDC dc, UINT align);
UI_API UINT GetTextAlign(HDC dc);
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
UI_API int SetStretchBltMode(HDC dc, int mode);
UI_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
UI_API BOOL GetViewportOrgEx(HDC dc, POINT* out);
// Where a pattern brush's first pixel lies; solid brushes look the same
// wherever it is. UnrealizeObject lets the next selection of a brush take
// the context's origin afresh.
UI_API BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
UI_API BOOL UnrealizeObject(HGDIOBJ obj);
UI_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
UI_API int GetClipBox(HDC dc, RECT* out);
UI_API COLORREF GetNearestColor(HDC dc, COLORREF c);

// Pixels, lines and areas.
UI_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
UI_API COLORREF GetPixel(HDC dc, int x, int y);
UI_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
UI_API BOOL LineTo(HDC dc, int x, int y);
UI_API BOOL Polyline(HDC dc, const POINT* points, int count);
UI_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
UI_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
UI_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
UI_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
UI_API BOOL InvertRect(HDC dc, const RECT* rect);
UI_API BOOL DrawFocusRect(HDC dc, const RECT* rect);
constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
               EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9;
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
               BF_ADJUST = 0x2000;
UI_API BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// Raster operations: any of the 256 three-operand codes.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
                MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
UI_API BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop);
UI_API BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop);
UI_API BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                       DWORD rop);
UI_API int StretchDIBits(HDC dst, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Coordinate spaces. In the advanced graphics mode a world transform maps
// logical co-ordinates to page space (x' = x M11 + y M21 + Dx, y' = x M12 +
// y M22 + Dy); the viewport origin then gives device co-ordinates. Text is
// drawn through the whole transform; blits and PatBlt fill the bounding box
// of their transformed destination; other drawing takes only the viewport.
constexpr int GM_COMPATIBLE = 1, GM_ADVANCED = 2;
struct XFORM {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};
// The old mode, 0 for a bad mode or context, or for going back to the
// compatible mode while the world transform is not the identity.
UI_API int SetGraphicsMode(HDC dc, int mode);
UI_API int GetGraphicsMode(HDC dc);
// FALSE outside the advanced mode and for a transform that cannot be
// inverted.
UI_API BOOL SetWorldTransform(HDC dc, const XFORM* xform);
UI_API BOOL GetWorldTransform(HDC dc, XFORM* xform);
// Converts points in place, rounding to the nearest pixel or unit.
UI_API BOOL DPtoLP(HDC dc, POINT* points, int count);
UI_API BOOL LPtoDP(HDC dc, POINT* points, int count);
// Kept for the caller; every face matches regardless of aspect here.
UI_API DWORD SetMapperFlags(HDC dc, DWORD flags);
// Drawing is never batched here: nothing waits to be flushed.
UI_API BOOL GdiFlush();

// Text.
UI_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
constexpr UINT ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;
UI_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const int* dx);
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;
UI_API int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
UI_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* out);
UI_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out);
UI_API int GetTextFaceW(HDC dc, int max_chars, LPWSTR out);
// One glyph of the selected font, upright and untransformed (the matrix is
// not applied): GGO_METRICS fills the metrics only; GGO_BITMAP also writes
// the glyph one bit per pixel, 1 where it covers at least half, rows top
// down and padded to 4 bytes. Answers the bytes of the bitmap (0 for an
// empty glyph, whose black box is 0 x 0), or GDI_ERROR for another format, a
// bad context or a buffer too small for the bitmap.
constexpr UINT GGO_METRICS = 0, GGO_BITMAP = 1;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
struct GLYPHMETRICS {
  UINT gmBlackBoxX = 0, gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;  // left of the pen, and top above the baseline
  int16_t gmCellIncX = 0, gmCellIncY = 0;
};
struct FIXED {
  WORD fract = 0;
  int16_t value = 0;
};
struct MAT2 {
  FIXED eM11{0, 1}, eM12, eM21, eM22{0, 1};
};
UI_API DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                              const MAT2* matrix);

// System colours, which tests may change: SetSysColors sends
// WM_SYSCOLORCHANGE to every top-level window of the process.
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
              COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
              COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
              COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16, COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
              COLOR_3DHILIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
              COLOR_INFOBK = 24, kSysColorCount = 25;
UI_API COLORREF GetSysColor(int index);
UI_API HBRUSH GetSysColorBrush(int index);
UI_API BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours);

// Icons: 32-bit pictures whose alpha says where they cover.
UI_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
UI_API BOOL DestroyIcon(HICON icon);

}  // namespace ui
