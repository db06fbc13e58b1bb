/*
 * Works out where pixels lie for the rasterisers: the band format of a render type, the address of
 * a row, the masks of a run and the bitmap header of a stored image.
 */
#include "render/raster_frame.h"

#include "render/band_sink.h"
#include "render/rasterisers.h"
#include "render/rl_bytes.h"

BandFormat BandFormatOf(uint32_t render_type) {
  switch (render_type) {
    case kRenderMono:
      return {1, 1};
    case kRenderPlanes3:
      return {3, 1};
    case kRenderIndex8:
      return {1, 8};
    case kRenderRGB24:
      return {3, 8};
    default:
      return {0, 0};
  }
}

ROWCURSOR RowCursorAt(const DEVBITMAP& band, int32_t band_top, int32_t row) {
  ROWCURSOR c{};
  c.stride = static_cast<uint16_t>(band.planes * band.widthBytes);
  c.rowsPerSegment = band.rowsPerSegment;
  c.rowsLeft = band.rowsPerSegment;
  // The planes of a row lie together, so one stride passes them all. Rows count from the page top,
  // hence the subtraction.
  c.row = band.bits + int64_t{row - band_top} * c.stride;
  return c;
}

// For x 5 and width 20 the left mask is 0x07 (3 pixels), the right 0x80 (1 pixel), with 16 bits or
// 2 bytes between. For x 2 and width 3 the left mask alone is 0x38.
EdgeMasks RLEdgeMasks(uint32_t x, uint32_t width) {
  EdgeMasks m{};
  const uint32_t s = x % 8, e = (x + width) % 8;
  m.left = static_cast<uint8_t>(0xFF >> s);
  m.right = e ? static_cast<uint8_t>(0xFF << (8 - e)) : 0;
  if (width < 8 - s) {
    // The whole run lies in one byte.
    m.left = static_cast<uint8_t>(m.left & (0xFF << (8 - e)));
    m.right = 0;
    m.leadingBits = static_cast<uint16_t>(width);
  } else {
    m.leadingBits = static_cast<uint16_t>(8 - s);
  }
  const int32_t middle = int32_t(width) - m.leadingBits - int32_t(e);
  m.middleBits = static_cast<uint16_t>(middle > 0 ? middle : 0);
  m.middleBytes = static_cast<uint16_t>(m.middleBits / 8);
  return m;
}

uint8_t PaletteIndexOf(const uint8_t* palette, uint8_t match_mode, uint32_t colour) {
  return palette ? NearestPaletteIndex(palette, colour, match_mode != 0) : static_cast<uint8_t>(colour);
}

DEVBITMAP BitmapHeaderOf(const RLObjectView& v, DeviceContext* context) {
  DEVBITMAP bm{};
  // The image fields follow the 12-byte block header.
  const uint8_t* d = v.record + 12;
  bm.type = 0;
  bm.height = rl::Get16(d + 2);
  bm.width = rl::Get16(d + 4);
  bm.planes = d[6];
  bm.bitsPixel = d[7];
  bm.widthBytes = rl::Get16(d + 8);
  bm.bits = v.bits;
  bm.planeSize = uint32_t{bm.height} * bm.widthBytes;
  bm.device = context;
  bm.segmentIndex = rl::Get16(d + 10);
  bm.rowsPerSegment = rl::Get16(d + 12);
  bm.segmentFill = rl::Get16(d + 14);
  return bm;
}
