/*
 * Turns a stored logical font into an engine font and copies its metrics into the packed font
 * header. FillFontInfo builds the font with CreateEngineFont, measures it on a temporary device
 * context and frees both before it writes the fields.
 */
#include "render/raster_font.h"

#include <algorithm>
#include <cstring>

#include "render/rl_bytes.h"

// The escapement and orientation at offsets 8 and 12 are not read.
ui::HFONT CreateEngineFont(const uint8_t* lf) {
  ui::LOGFONTW f;
  f.lfHeight = static_cast<int32_t>(rl::Get32(lf));
  f.lfWidth = static_cast<int32_t>(rl::Get32(lf + 4));
  f.lfWeight = static_cast<int32_t>(rl::Get32(lf + 16));
  f.lfItalic = lf[20], f.lfUnderline = lf[21], f.lfStrikeOut = lf[22], f.lfCharSet = lf[23];
  f.lfOutPrecision = lf[24], f.lfClipPrecision = lf[25], f.lfQuality = lf[26], f.lfPitchAndFamily = lf[27];
  for (int i = 0; i < 31; ++i) f.lfFaceName[i] = static_cast<char16_t>(rl::Get16(lf + 28 + 2 * i));
  return ui::CreateFontIndirectW(&f);
}

void FillFontInfo(uint8_t* font, const uint8_t* lf, int16_t x_res, int16_t y_res) {
  ui::TEXTMETRICW tm;
  ui::HDC dc = ui::CreateCompatibleDC(nullptr);
  ui::HFONT f = CreateEngineFont(lf);
  ui::HGDIOBJ old = ui::SelectObject(dc, f);
  ui::GetTextMetricsW(dc, &tm);
  // GDI does not delete a font while it is selected, so the old one goes back first.
  ui::SelectObject(dc, old);
  ui::DeleteObject(f);
  ui::DeleteDC(dc);
  auto put16 = [&](int at, int32_t v) { rl::Put16(font + at, static_cast<uint16_t>(v)); };
  // Cell height 60 with leading 10 at 300 dpi gives 50 x 72 / 300 = 12 points.
  put16(kFiPoints, y_res > 0 ? (tm.tmHeight - tm.tmInternalLeading) * 72 / y_res : 0);
  put16(kFiVertRes, y_res);
  put16(kFiHorizRes, x_res);
  put16(kFiAscent, tm.tmAscent);
  put16(kFiInternalLeading, tm.tmInternalLeading);
  font[kFiItalic] = tm.tmItalic;
  font[kFiUnderline] = lf[21];
  font[kFiStrikeOut] = lf[22];
  put16(kFiWeight, tm.tmWeight);
  font[kFiCharSet] = lf[23];
  put16(kFiPixHeight, tm.tmHeight);
  font[kFiPitchAndFamily] = tm.tmPitchAndFamily;
  put16(kFiAvgWidth, tm.tmAveCharWidth);
  put16(kFiMaxWidth, tm.tmMaxCharWidth);
  font[kFiFirstChar] = 0x20;
  font[kFiLastChar] = 0xFF;
  // Stored relative to the first character, so '?' is 31 and the space below is 0.
  font[kFiDefaultChar] = '?' - 0x20;
  font[kFiBreakChar] = 0;
  // Bars measured down from the top of the cell: the underline just under
  // the baseline, the strike-out through the middle of the lower case.
  const int32_t thickness = std::max<int32_t>(1, tm.tmHeight / 20);
  put16(kFiUnderlineOffset, tm.tmAscent + 1);
  put16(kFiUnderlineThickness, thickness);
  // An ascent of 45 puts the bar at 45 - 15 = 30.
  put16(kFiStrikeOutOffset, tm.tmAscent - tm.tmAscent / 3);
  put16(kFiStrikeOutThickness, thickness);
}
