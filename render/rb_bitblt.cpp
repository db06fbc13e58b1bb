// RBBitBlt: a device-format bitmap recorded as type-3 pieces per band.
#include <algorithm>
#include <cstring>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/bitmap_writer.h"
#include "render/draw_state.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"

namespace {

// Puts a bitmap or a brush fill on the recorded page. The target rectangle is scaled and cut to
// the page; five raster codes that need no source go to RBOutput as rectangle fills, and the rest
// become bitmap objects, split by band and by object size. For those the visible rectangle is
// mapped back to source pixels, and rows are copied straight or, for a turned page, gathered from
// source columns. The recorder's recordFlag changes how a 1-bit source is read, coloured and
// painted, so a caller has to set it before the call.
enum : uint32_t {
  kBlackness = 0x00000042,
  kWhiteness = 0x00FF0062,
  kDstInvert = 0x00550009,
  kPatCopy = 0x00F00021,
  kPatInvert = 0x005A0049,
};
enum : int16_t { kR2Not = 6, kR2XorPen = 7, kR2CopyPen = 13 };
constexpr uint8_t kPaintWhereSet = 0xE2;

// Saturates instead of wrapping: 40000 becomes 32767, not a negative coordinate.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

// Fills the visible rectangle through RBOutput with the given brush and
// two-operand raster operation.
uint16_t FillThroughOutput(RBDEVICE* device, void* target, const CVRECT& r, void* brush, const DRAWMODE* mode,
                           int16_t rop2, bool opaque) {
  // The caller's mode is copied, so the changed raster operation and background mode do not leak
  // back to it. Without a mode the background is white.
  DRAWMODE m{};
  if (mode) m = *mode;
  else m.bkColor = m.LbkColor = 0xFFFFFF;
  m.Rop2 = rop2;
  if (opaque) m.bkMode = kOpaque;
  CVPOINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
  return RBOutput(device, target, 6, 2, pts, nullptr, brush, &m, nullptr, nullptr, nullptr, 0);
}

// Realises a solid brush from a zeroed logical brush with the colour at byte 2. The result is 0 on
// failure, and `out` must outlive the use of the brush.
uint32_t SolidBrush(RBDEVICE* device, void* target, uint32_t colour, RBPHYSBRUSH* out) {
  uint8_t logical[16] = {};
  rl::Put32(logical + 2, colour);
  return RBRealizeObject(device, target, 2, logical, out, nullptr);
}

}  // namespace

// Returns 1 when the work was recorded or nothing is visible, 0 on failure. A failure part way
// does not take back the objects drawn before it.
int32_t rendpipe::RBBitBlt(RBDEVICE* device, void* target, int16_t dest_x, int16_t dest_y, const DEVBITMAP* src,
                           uint16_t src_x, uint16_t src_y, uint16_t x_ext, uint16_t y_ext, int32_t rop, void* brush,
                           const DRAWMODE* mode, uint16_t scale) {
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  if (OpenDirectPage(device, target, &dc, &rec) < 0 || rec->HasError()) return 0;
  if (scale == 0) scale = 1;
  const PAGESTUFFtag& pg = rec->page;
  const bool rotated = pg.rotated != 0;
  const bool record_flag = rec->recordFlag != 0;
  const int32_t length = pg.pageLength;

  // Extents cut to what the source has right of and below the start.
  if (src) {
    // With the record flag on a turned page the source is already turned, so its height runs along
    // the caller's x and its sides swap here.
    const int32_t sw = rotated && record_flag ? src->height : src->width;
    const int32_t sh = rotated && record_flag ? src->width : src->height;
    // A width of 100 with src_x 90 and x_ext 20 leaves 10. A start beyond the source leaves 0,
    // which ends below as nothing visible.
    x_ext = static_cast<uint16_t>(std::clamp<int32_t>(sw - src_x, 0, x_ext));
    y_ext = static_cast<uint16_t>(std::clamp<int32_t>(sh - src_y, 0, y_ext));
  }
  // The destination is given in units of `scale`: dest_x 10 at scale 2 starts at device column 20.
  const int32_t dl = int32_t{dest_x} * scale, dt = int32_t{dest_y} * scale;
  const int32_t dr = (int32_t{dest_x} + x_ext) * scale, db = (int32_t{dest_y} + y_ext) * scale;
  const int32_t vl = std::max(dl, 0), vt = std::max(dt, 0);
  const int32_t vr = std::min<int32_t>(dr, pg.pageWidth), vb = std::min(db, length);
  if (vl >= vr || vt >= vb) return 1;
  const CVRECT visible{Clamp16(vl), Clamp16(vt), Clamp16(vr), Clamp16(vb)};

  const uint32_t code = static_cast<uint32_t>(rop);
  if (code == kBlackness || code == kWhiteness || code == kDstInvert) {
    RBPHYSBRUSH solid{};
    if (!SolidBrush(device, target, code == kBlackness ? 0 : 0xFFFFFF, &solid)) return 0;
    return FillThroughOutput(device, target, visible, &solid, mode, code == kDstInvert ? kR2Not : kR2CopyPen, true)
               ? 1
               : 0;
  }
  if (code == kPatCopy || code == kPatInvert) {
    FillThroughOutput(device, target, visible, brush, mode, code == kPatCopy ? kR2CopyPen : kR2XorPen, false);
    return 1;
  }

  if (!src || src->type != 0 || !src->bits) return 0;
  const bool mono = src->planes == 1 && src->bitsPixel == 1;
  if (!mono && !(src->planes == 3 && src->bitsPixel == 8)) return 0;
  if (src->widthBytes < (uint32_t{src->width} * src->bitsPixel + 7) / 8) return 0;

  const uint32_t text = mode ? mode->TextColor : 0, back = mode ? mode->bkColor : 0xFFFFFF;
  uint8_t bk_mode = static_cast<uint8_t>(mode ? mode->bkMode : int16_t{kOpaque});
  // The operation is the low byte of the code's high word: 0x00CC0020 gives 0xCC.
  uint8_t rop3 = static_cast<uint8_t>(code >> 16);
  uint8_t palette[6] = {};
  uint16_t palette_count = 0;
  RBPHYSBRUSH flag_brush{};
  void* use_brush = brush;
  if (mono && record_flag) {
    // Glyph bitmaps of the text path: the brush paints where the bits are set.
    if (rec->recordFlag == 1) {
      if (!SolidBrush(device, target, text, &flag_brush)) return 0;
      use_brush = &flag_brush;
    }
    const uint8_t white[6] = {0, 0, 0, 255, 255, 255};
    std::memcpy(palette, white, 6);
    palette_count = 2;
    bk_mode = kOpaque;
    // With this operation a source of ones yields the brush and a source of zeros keeps the page.
    // The black and white palette above turns clear bits into zeros and set bits into ones, so the
    // mode's colours must not be used there.
    rop3 = kPaintWhereSet;
  } else if (mono) {
    // Clear bits take the text colour and set bits the background, each stored with the highest of
    // its three colour bytes first.
    palette[0] = static_cast<uint8_t>(text >> 16), palette[1] = static_cast<uint8_t>(text >> 8);
    palette[2] = static_cast<uint8_t>(text);
    palette[3] = static_cast<uint8_t>(back >> 16), palette[4] = static_cast<uint8_t>(back >> 8);
    palette[5] = static_cast<uint8_t>(back);
    palette_count = 2;
  }
  auto* brush_bytes = static_cast<uint8_t*>(use_brush);
  // No brush, or one whose word at byte 12 is 1, is passed on as id 0 and not recorded.
  const uint32_t brush_id = brush_bytes && rl::Get16(brush_bytes + 12) != 1 ? rec->RecordBrush(brush_bytes) : 0;
  if (rec->HasError()) return 0;

  // The visible part in source pixels.
  const int32_t s_left = src_x + (vl - dl) / scale, s_top = src_y + (vt - dt) / scale;
  // Rounds up so that a source pixel cut by the page edge still counts: at scale 4 with 10 visible
  // columns, (10 + 3) / 4 takes 3 source pixels.
  const int32_t s_right = src_x + (vr - dl + scale - 1) / scale, s_bottom = src_y + (vb - dt + scale - 1) / scale;
  const bool transpose = rotated && !record_flag;
  // Straight copies start at this source row and column; on a turned page
  // (record flag) the source is turned already, its rows along the
  // caller's x and its first column at the visible bottom.
  const int32_t r0 = rotated ? s_left : s_top;
  const int32_t c0 = rotated ? src_y + (db - vb) / scale : s_left;
  // Object rows are device rows: source rows, or source columns when turned.
  const int32_t rows_total = rotated ? s_right - s_left : s_bottom - s_top;
  BitmapShape shape;
  shape.bitsPixel = mono ? 1 : 8;
  shape.planes = src->planes;
  // Straight 1-bit rows are copied by whole bytes, so the bits before the first column stay in and
  // the phase tells how many: column 13 starts in byte 1 with phase 5. Turned rows are built bit
  // by bit and need none.
  shape.phase = mono && !transpose ? static_cast<uint8_t>(c0 % 8) : 0;
  shape.width = static_cast<uint16_t>(rotated ? s_bottom - s_top : s_right - s_left);
  shape.paletteCount = palette_count;
  shape.palette = palette;
  const uint32_t row_bytes = shape.RowBytes() * shape.planes;
  const uint32_t header = (4u * palette_count + 37) & ~3u;
  // Header and rows together must stay within 65535 bytes. Two palette entries make the header 44,
  // so rows of 100 bytes allow 654 to an object.
  const uint32_t per_object = (0xFFFF - header) / row_bytes;
  if (per_object == 0) return 0;

  // Device placement: first device row and left column of the visible part.
  const int32_t device_top = rotated ? vl : vt, device_bottom = rotated ? vr : vb;
  // On a turned page the caller's y runs against the device columns, so the visible bottom becomes
  // the left edge.
  const int16_t device_left = Clamp16(rotated ? length - vb : vl);
  // The planes of a row lie one after another, so a three-plane row steps three times widthBytes
  // and plane p starts p times widthBytes into it.
  auto source_row = [&](int32_t r) { return src->bits + (uint32_t(r) * src->planes) * src->widthBytes; };
  int32_t row = device_top;
  while (row < device_bottom) {
    const uint16_t band = rec->BandOfRow(row);
    const int32_t band_end = std::min<int32_t>(device_bottom, rec->LastRowOf(band) + 1);
    // Source rows (or columns) of this object, from the first device row.
    const int32_t first = (row - device_top) / scale;
    const int32_t last = std::min<int32_t>(rows_total, (band_end - device_top + scale - 1) / scale);
    const int32_t count = std::min<int32_t>(last - first, static_cast<int32_t>(per_object));
    if (count <= 0) break;
    shape.rows = static_cast<uint16_t>(count);
    BitmapObjectWriter writer(rec, shape);
    if (!writer.ok()) return 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t i = first + k;
      for (uint32_t p = 0; p < shape.planes; ++p) {
        uint8_t* out = writer.Row(static_cast<uint32_t>(k), p);
        if (!transpose) {
          // Straight rows from the byte that holds the first column.
          const uint8_t* in = source_row(r0 + i) + p * src->widthBytes + (mono ? c0 / 8 : c0);
          const uint32_t bytes = mono ? (shape.phase + shape.width + 7u) / 8 : shape.width;
          // Copying stops at the end of the source plane's row, even where phase and width would
          // round up past it.
          const uint32_t avail = src->widthBytes - static_cast<uint32_t>(mono ? c0 / 8 : c0);
          std::memcpy(out, in, std::min(bytes, avail));
        } else {
          // A turned row is a source column, read from the bottom row up.
          const int32_t c = s_left + i;
          for (int32_t j = 0; j < shape.width; ++j) {
            const uint8_t* in = source_row(s_bottom - 1 - j) + p * src->widthBytes;
            if (mono) {
              // Set bits are ORed in and clear ones are not written, so this relies on the output
              // row starting as zeros.
              if ((in[c / 8] >> (7 - c % 8)) & 1) out[j / 8] = static_cast<uint8_t>(out[j / 8] | 0x80 >> (j % 8));
            } else {
              out[j] = in[c];
            }
          }
        }
      }
    }
    const int32_t object_row = device_top + first * scale;
    BandSink* sink = rec->GetBandSink(band);
    if (!sink || rec->HasError()) return 0;
    sink->SetColors(bk_mode, text, back);
    sink->SetRopBrush(rop3, brush_id);
    sink->DrawBitmap(device_left, Clamp16(object_row), writer.id(), scale);
    writer.Finish();
    if (rec->HasError()) return 0;
    // When the size limit cut the object short, this row is still in the same band and the next
    // round adds another object there.
    row = device_top + (first + count) * scale;
  }
  return 1;
}
