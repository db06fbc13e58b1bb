#pragma once
// The font engine behind the recorder's realised fonts: the header fields
// the raster-font text path reads are filled from the font's metrics, and
// its glyphs come from the engine as one-bit bitmaps.
#include <cstdint>

#include "platform/ui/gdi.h"

// Win16 FONTINFO fields of a realised font (offsets from its start).
enum : int {
  kFiType = 0,
  kFiPoints = 2,
  kFiVertRes = 4,
  kFiHorizRes = 6,
  kFiAscent = 8,
  kFiInternalLeading = 10,
  kFiItalic = 14,
  kFiUnderline = 15,
  kFiStrikeOut = 16,
  kFiWeight = 17,
  kFiCharSet = 19,
  kFiPixHeight = 22,
  kFiPitchAndFamily = 24,
  kFiAvgWidth = 25,
  kFiMaxWidth = 27,
  kFiFirstChar = 29,
  kFiLastChar = 30,
  kFiDefaultChar = 31,
  kFiBreakChar = 32,
  kFiBitsOffset = 47,
  kFiUnderlineOffset = 52,
  kFiUnderlineThickness = 54,
  kFiStrikeOutOffset = 56,
  kFiStrikeOutThickness = 58,
};
inline constexpr uint16_t kFontWideCodes = 0x20;  // dfType: the string holds 16-bit codes

// The engine's font for a stored logical font (the 92-byte LOGFONT), drawn
// upright: its escapement is the text path's to apply.
ui::HFONT CreateEngineFont(const uint8_t* logical_font);
// Fills the header fields from the engine's metrics of the font.
void FillFontInfo(uint8_t* font, const uint8_t* logical_font, int16_t x_res, int16_t y_res);
