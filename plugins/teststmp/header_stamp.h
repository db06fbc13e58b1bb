#pragma once
#include <cstdint>
#include <string>

class BITMAP_OBJ;
struct DeviceContext;

namespace teststmp {

// Results besides 0 and the row cursor's.
enum : int32_t { kBadArgument = -14 };

// Draws the text into the band from its row 1 with the header's font: XOR
// of the glyph bits in 1-bit bitmaps, inversion of the glyph's pixels in
// 8-bit ones, every plane of a row alike; xf and yf (1 or 2) double the
// glyphs across and down for 600 dpi. A text longer than a row goes on in
// further lines of 12 yf rows and 4 rows apart, as many as the band has
// room for. 0 when the text ended inside the band; otherwise the row
// cursor's last result (positive: it ran past the last row). Other depths
// than 1 and 8 draw nothing and answer 0.
int32_t DrawHeader(const std::u16string& text, BITMAP_OBJ* band, uint32_t xf, uint32_t yf);

// The whole stamp: -14 for a missing context, page data, capabilities or
// band, a resolution whose quotient by 300 is not 1 or 2, or a band of
// fewer than 13 rows; 0 without drawing when the settings section "Common"
// did not open; else DrawHeader of the header text.
int32_t StampHeader(DeviceContext* dc, BITMAP_OBJ* band, uint32_t xRes, uint32_t yRes, uint16_t mode,
                    bool commonOpen);

}  // namespace teststmp
