/*
 * Draws a line of job settings over the picture already in a band. StampHeader checks its
 * arguments, turns the two resolutions into factors of 1 or 2 and hands the settings text to
 * DrawHeader, which moves the band's row cursor down from row 1 and mixes one glyph row at a time
 * into the bits it finds. Both ways of drawing invert pixels, so the same text drawn twice leaves
 * the band as it was.
 */
#include "plugins/teststmp/header_stamp.h"

#include <algorithm>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "plugins/teststmp/header_font.h"
#include "plugins/teststmp/header_text.h"

namespace teststmp {

namespace {

constexpr uint32_t kGlyphRows = 12;
constexpr uint32_t kLineGap = 4;
// Row 0, which stays unstamped, and the 12 rows of one line at yf 1.
constexpr uint32_t kMinRows = 13;

// One glyph row of a character into one plane of the current row.
void Stamp1(uint8_t* row, uint32_t k, uint8_t g, uint32_t xf) {
  if (xf == 1) {
    row[k] ^= g;
  } else {
    // The high nibble holds the left four pixels: g 0x81 gives 0xC0 and then 0x03.
    row[2 * k] ^= kDoubleBits[g >> 4];
    row[2 * k + 1] ^= kDoubleBits[g & 0x0F];
  }
}

void Stamp8(uint8_t* row, uint32_t k, uint8_t g, uint32_t xf) {
  for (uint32_t b = 0; b < 8; ++b) {
    if (!(g & (0x80 >> b))) continue;
    const uint32_t pixel = 8 * k + b;
    for (uint32_t i = 0; i < xf; ++i) row[xf * pixel + i] = uint8_t(~row[xf * pixel + i]);
  }
}

}  // namespace

int32_t DrawHeader(const std::u16string& text, BITMAP_OBJ* band, uint32_t xf, uint32_t yf) {
  const DEVBITMAP* h = band->header;
  const bool mono = h->bitsPixel == 1;
  if (!mono && h->bitsPixel != 8) return 0;
  const uint32_t length = uint32_t(text.size()), w = h->widthBytes;
  // Bytes a character takes across, and characters in one text line.
  const uint32_t cellBytes = mono ? xf : 8 * xf;
  uint32_t perLine = length, lines = 1;
  if (w < cellBytes * length) {
    perLine = w / cellBytes;
    if (perLine == 0) return 0;
    lines = length / perLine + 1;
  }

  int32_t status = band->SetRow(1);
  if (status < 0) return status;
  // A line is drawn whole or not at all. With 64 rows and yf 1 there is room for lines from rows
  // 1, 17, 33 and 49, the last ending at row 60.
  for (uint32_t l = 0; l < lines && 1 + l * (kGlyphRows * yf + kLineGap) + kGlyphRows * yf <= h->height; ++l) {
    const uint32_t first = l * perLine, last = std::min<uint32_t>(first + perLine, length);
    for (uint32_t r = 0; r < kGlyphRows; ++r) {
      for (uint32_t rep = 0; rep < yf; ++rep) {
        for (uint32_t p = 0; p < h->planes; ++p) {
          uint8_t* row = band->GetRow(p);
          if (!row) continue;
          for (uint32_t k = 0; k + first < last; ++k) {
            const uint8_t g = kHeaderFont[12 * (text[first + k] & 0x7F) + r];
            if (mono)
              Stamp1(row, k, g, xf);
            else
              Stamp8(row, k, g, xf);
          }
        }
        status = band->NextRow();
        if (status < 0) return status;
      }
    }
    for (uint32_t i = 0; i < kLineGap; ++i)
      if ((status = band->NextRow()) < 0) return status;
  }
  return status;
}

int32_t StampHeader(DeviceContext* dc, BITMAP_OBJ* band, uint32_t xRes, uint32_t yRes, uint16_t mode,
                    bool commonOpen) {
  if (!dc || dc->sizeMark != kDCStoredSize || !dc->pageData || !dc->capabilities || !band || !band->header)
    return kBadArgument;
  // Whole division, so 450 and 599 count as 300 dpi, while 299 gives 0 and 900 gives 3, both
  // refused below.
  const uint32_t xf = xRes / 300, yf = yRes / 300;
  if (xf < 1 || xf > 2 || yf < 1 || yf > 2 || band->header->height < kMinRows) return kBadArgument;
  if (!commonOpen) return 0;
  return DrawHeader(HeaderText(*dc, mode, true), band, xf, yf);
}

}  // namespace teststmp
