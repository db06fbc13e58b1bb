// StretchDIBitsWin16 and the recording of bitmaps into the layers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/common/rop3.h"
#include "engine/ddi_profiler.h"
#include "gfxdrv/bitmap_record.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/output_entries.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realize.h"
#include "gfxdrv/sheet_offset.h"
#include "render/rendpipe.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFF;
constexpr uint16_t kBadExtent = 0xFFFF;
constexpr uint32_t kProfilerBitmaps = 0;
// Raster operations after which black text may be knocked out of the
// black layer.
constexpr uint32_t kKnockOutRops[] = {0x00000042, 0x000F0001, 0x00330008, 0x00AA0029, 0x00B8074A,
                                      0x00CC0020, 0x00E20746, 0x00F00021, 0x00FF0062};

bool SolidBlack(const PhysicalBrush* b) {
  return b && b->logical.style == kSolidBrush && (b->logical.colour & kRgb) == 0;
}

// The product is formed in 64 bits and the result is clamped to 16 bits rather than wrapped: 20000
// from 300 to 1200 dpi would be 80000 and becomes 32767. The divisor must not be zero, which the
// callers ensure.
int16_t Scale(int32_t v, uint32_t num, uint32_t den) {
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{v} * num / den, INT16_MIN, INT16_MAX));
}

// What one pass needs to know of its target layer. RecordBitmap fills one for each layer, and
// BitmapPass compares its resolutions with the page's to decide on scaling.
struct BitmapLayer {
  RBDEVICE* device;
  uint16_t type;
  uint32_t model;
  uint16_t xRes, yRes;
};

// One pass of a bitmap into a layer. 0 when nothing could be recorded.
uint16_t BitmapPass(DDIPage* page, DeviceContext* dc, const BitmapLayer& layer, DibCall c, bool area_dest) {
  // The call record arrives by value, so its table pointer and coordinates can be rewritten for
  // this layer without disturbing the next one. The drawing mode is still the caller's own
  // structure, hence the saved copy that is put back at the end.
  const PUBLICPAGEDATA& pd = page->PageData;
  DRAWMODE* m = c.mode;
  const DRAWMODE saved = m ? *m : DRAWMODE{};
  const DibHeader h = ReadDibHeader(c.info);
  uint32_t variant = kAsDrawn;
  int32_t black_lift = c.textBitmap && SolidBlack(c.brush) ? 0 : 1;
  std::vector<uint8_t> translated;
  // A layer of model 3 takes palette indexes instead of colours. The table is copied first because
  // the caller's header and table are const and serve the other layer too.
  if (layer.model == 3) {
    variant = kPaletteIndexed;
    black_lift = 0;
    const uint32_t n = DibColourCount(h);
    translated.assign(c.info, c.info + kDibHeaderBytes + 4 * n);
    // Pure black stays black for text, and for one-bit bitmaps that the page scan says combine
    // with what lies under them. Otherwise it is looked up as 0x010101, so that it does not match
    // as pure black.
    const bool keep_black = c.textBitmap || (h.bits == 1 && area_dest);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* q = translated.data() + kDibHeaderBytes + 4 * i;
      uint32_t colour = q[2] | q[1] << 8 | q[0] << 16;
      if (colour == 0 && !keep_black) colour = 0x010101;
      // The index replaces the red byte of the entry, the low byte of a colour as it is read here;
      // the other bytes keep their old values.
      q[2] = static_cast<uint8_t>(FindPaletteColour(dc, colour));
    }
    // Above 8 bits there is no colour table: the copy then holds the header alone, so the original
    // pointer stays in use.
    if (h.bits <= 8) c.info = translated.data();
    if (m && m->bkMode == kTransparent)
      m->TextColor = FindPaletteColour(dc, m->LTextColor), m->bkColor = FindPaletteColour(dc, m->LbkColor);
  }
  void* brush = c.brush ? RealizeBrushForLayer(layer.device, dc, layer.type, variant, c.brush) : nullptr;
  CVRECT clip{};
  if (c.clip) clip = *c.clip;
  // Coordinates arrive in page resolution. With a page at 300 dpi and a layer at 600, destX 100
  // becomes 200. The test for zero page resolutions keeps Scale from dividing by zero, and the
  // clip is scaled in a local copy.
  if (pd.xRes && pd.yRes && (layer.xRes != pd.xRes || layer.yRes != pd.yRes)) {
    c.destX = Scale(c.destX, layer.xRes, pd.xRes), c.destWidth = Scale(c.destWidth, layer.xRes, pd.xRes);
    c.destY = Scale(c.destY, layer.yRes, pd.yRes), c.destHeight = Scale(c.destHeight, layer.yRes, pd.yRes);
    clip = {Scale(clip.left, layer.xRes, pd.xRes), Scale(clip.top, layer.yRes, pd.yRes),
            Scale(clip.right, layer.xRes, pd.xRes), Scale(clip.bottom, layer.yRes, pd.yRes)};
  }
  const uint16_t rows = RBStretchDIBits(
      layer.device, dc, c.get, c.destX, c.destY, static_cast<uint16_t>(c.destWidth),
      static_cast<uint16_t>(c.destHeight), c.srcX, c.srcY, c.srcWidth, c.srcHeight, c.bits, c.info, c.translate,
      c.rop, brush, m, c.clip ? &clip : nullptr, static_cast<int32_t>(dc->upscaling),
      static_cast<REFINAHANDLE*>(dc->upscaleHandle), black_lift);
  // Undoes the palette indexes written into the caller's mode, so that a knock-out or a later call
  // sees real colours again.
  if (m) *m = saved;
  return rows;
}

// The knock-out of black text under a bitmap: its rectangle in white.
void KnockOut(DDIPage* page, DeviceContext* dc, const BitmapLayer& layer, const DibCall& c) {
  DDIJOBDATA* job = JobDataOf(dc);
  // Works on a copy of the mode, with text and background both white, so the caller's colours
  // survive.
  DRAWMODE mode = c.mode ? *c.mode : DRAWMODE{};
  mode.TextColor = mode.bkColor = kRgb;
  mode.Rop2 = 13;
  PhysicalBrush white{};
  PhysicalBrush* brush = c.brush;
  // Without a brush from the caller a white one is realised for this one rectangle.
  // InternalRealisation is raised only around that call, and if it fails nothing is drawn.
  if (!brush) {
    LogicalBrush logical{kSolidBrush, kRgb, 0, 0};
    job->InternalRealisation = 1;
    if (RealizeObject(dc, kBrushObject, &logical, &white, nullptr)) brush = &white;
    job->InternalRealisation = 0;
  }
  if (brush) {
    const PUBLICPAGEDATA& pd = page->PageData;
    // The corners use a whole-number ratio of at least 1, and a zero page resolution counts as 1.
    // At 600 over 300 dpi the ratio is 2, so a rectangle from 100 to 150 becomes 200 to 300.
    const uint32_t mx = std::max<uint32_t>(1, layer.xRes / std::max<uint16_t>(pd.xRes, 1));
    const uint32_t my = std::max<uint32_t>(1, layer.yRes / std::max<uint16_t>(pd.yRes, 1));
    CVPOINT pts[2] = {{Scale(c.destX, mx, 1), Scale(c.destY, my, 1)},
                      {Scale(c.destX + c.destWidth, mx, 1), Scale(c.destY + c.destHeight, my, 1)}};
    void* object = RealizeBrushForLayer(layer.device, dc, layer.type, kKnockOut, brush);
    RBOutput(layer.device, dc, kRectangle, 2, pts, nullptr, object, &mode, nullptr, nullptr, nullptr, 0);
  }
  // Only the brush realised here is given back, by the negated object kind; a brush of the caller
  // stays realised.
  if (brush == &white) RealizeObject(dc, -kBrushObject, &white, nullptr, nullptr);
}

}  // namespace

// Chooses the layer. A page with one layer takes everything there. With two, the page scan is
// asked what lies in the rectangle: without colour or grey the black layer is enough, otherwise
// the bitmap goes to the colour layer and black text under it may be knocked out of the black one.
uint16_t DDIPage::RecordBitmap(DeviceContext* dc, const DibCall& c) {
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job) return 0;
  const PUBLICPAGEDATA& pd = PageData;
  const bool has_black = Recording(true), has_colour = Recording(false);
  const BitmapLayer black{blackRecorder.record, BlackLayer, job->BlackModel, pd.blackXRes, pd.blackYRes};
  const BitmapLayer colour{colourRecorder.record, ColourLayer, job->ColourModel, pd.colourXRes, pd.colourYRes};
  if (!has_black && !has_colour) return 0;
  if (!has_black || !has_colour) return BitmapPass(this, dc, has_black ? black : colour, c, false);

  PSIOBJECT area{};
  RegisterBitmapArea(this, dc, c, &area);
  // A 24-bit bitmap counts as colour whatever the scan answered, so it reaches the black layer
  // only as solid black text.
  if (ReadDibHeader(c.info).bits == 24) area.flags[kPSIColour] = 1;
  const bool text_on_black = c.textBitmap && SolidBlack(c.brush) && pd.treatBlack;
  if ((!area.flags[kPSIColour] && !area.flags[kPSIGrey]) || text_on_black)
    return BitmapPass(this, dc, black, c, area.flags[kPSIDestination] != 0);
  const uint16_t rows = BitmapPass(this, dc, colour, c, area.flags[kPSIDestination] != 0);
  const bool knock_out_rop =
      std::find(std::begin(kKnockOutRops), std::end(kKnockOutRops), c.rop) != std::end(kKnockOutRops);
  // All conditions must hold: black text lies under the bitmap, a mode exists and is not
  // transparent, treatBlack is exactly 1, and the raster operation is in the list. The row count
  // returned is that of the colour pass.
  const bool knock_out = area.flags[kPSIBlackText] && c.mode && c.mode->bkMode != kTransparent &&
                         pd.treatBlack == 1 && knock_out_rop;
  if (knock_out) KnockOut(this, dc, black, c);
  return rows;
}

// Checks and normalises one call, then either registers it with the page scan, appends it to the
// job's strips or records it. The steps build on each other: flipping comes before the sign test,
// cutting before the source row is counted from the other end, and the sheet shift last.
uint16_t StretchDIBitsWin16(DeviceContext* dc, uint16_t get, int16_t dest_x, int16_t dest_y, int16_t dest_width,
                            int16_t dest_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                            uint16_t src_height, const uint8_t* bits, uint32_t bits_bytes, const uint8_t* info,
                            const void* translate, uint32_t rop, PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip,
                            uint32_t text_bitmap) {
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  if (!job || !page || !info || !bits) return 0;
  const DibHeader h = ReadDibHeader(info);
  if (h.bits == 16 || h.bits == 32 || h.width <= 0 || h.height == 0 || h.planes == 0) return 0;
  auto* clip_rect = reinterpret_cast<CVRECT*>(clip);
  if (clip_rect && (dest_x + dest_width <= clip_rect->left || dest_x >= clip_rect->right ||
                    dest_y + dest_height <= clip_rect->top || dest_y >= clip_rect->bottom))
    return 0;
  // The height is widened before it is negated, because the negative of the smallest 32-bit value
  // does not fit in 32 bits.
  const uint32_t rows = static_cast<uint32_t>(h.height < 0 ? -int64_t{h.height} : h.height);
  const uint64_t image = uint64_t{DibRowBytes(h)} * h.planes * rows;
  // The bits the caller holds must cover what the header describes.
  if (h.compression == 0 && image > bits_bytes) return 0;
  // The operation's index sits in bits 16 to 23, so 0x00CC0020 looks up entry 0xCC. Dropping an
  // unused brush here keeps it from influencing the black text tests and the colour kinds later.
  if (!kRop3Table[(rop >> 16) & 0xFF].usesPattern) brush = nullptr;
  // Counted before the profiler's short cut, so that calls answered there still appear in the
  // count.
  DDIProfiler::IncrementCount(kProfilerBitmaps, page->CallCounters());
  if (DDIProfiler::SCFunc(kProfilerBitmaps)) return 1;
  if (dc->lastError < 0) return 0;
  if (job->head.bandState == 0) return static_cast<uint16_t>(dest_height);

  // An upside-down destination: the rows reversed into a copy.
  std::unique_ptr<uint8_t[]> flipped;
  // Row 0 of a four-row bitmap moves to row 3, and a destination at 100 with height -30 becomes 70
  // with height 30. Compressed rows have no fixed length and cannot be reversed this way.
  if (dest_height < 0) {
    if (h.compression != 0 || image == 0) return kBadExtent;
    flipped.reset(new (std::nothrow) uint8_t[image]);
    if (!flipped) return kBadExtent;
    const size_t row = size_t{DibRowBytes(h)} * h.planes;
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(&flipped[(rows - 1 - r) * row], bits + r * row, row);
    bits = flipped.get();
    dest_y = static_cast<int16_t>(dest_y + dest_height);
    dest_height = static_cast<int16_t>(-dest_height);
  }
  // Catches negative widths, and also a height of -32768, whose negation does not fit in 16 bits
  // and stays negative.
  if (dest_width < 0 || dest_height < 0) return kBadExtent;
  if (src_x >= uint32_t(h.width) || src_y >= rows) return 0;
  // A source passing the bitmap is cut to what remains, the destination
  // scaled alike.
  if (uint32_t{src_y} + src_height > rows) {
    const uint32_t kept = rows - src_y;
    if (src_height) dest_height = static_cast<int16_t>(int64_t{dest_height} * kept / src_height);
    src_height = static_cast<uint16_t>(kept);
  }
  if (uint32_t{src_x} + src_width > uint32_t(h.width)) {
    const uint32_t kept = uint32_t(h.width) - src_x;
    if (src_width) dest_width = static_cast<int16_t>(int64_t{dest_width} * kept / src_width);
    src_width = static_cast<uint16_t>(kept);
  }
  // Counts the first source row from the opposite end: of 100 rows, 30 starting at 10 now start at
  // 60. The cut above guarantees that this does not go below zero.
  src_y = static_cast<uint16_t>(rows - src_y - src_height);
  // A negative yield is kept in lastError, so later bitmap calls on this context return 0 early.
  if (int32_t st = TlxYield(dc, 0, 0); st < 0) {
    dc->lastError = st;
    return EndDrawingCall(dc, 0, true);
  }
  const SheetShift shift = SheetShiftOf(dc);
  // Destination and clip move by the same shift. The clip is moved in a copy, since the rectangle
  // belongs to the caller.
  dest_x = static_cast<int16_t>(dest_x - shift.x), dest_y = static_cast<int16_t>(dest_y - shift.y);
  CVRECT moved{};
  if (clip_rect) moved = *clip_rect, ShiftRect(&moved, -shift.x, -shift.y);

  const DibCall call{get, dest_x, dest_y, dest_width, dest_height, src_x, src_y, src_width, src_height, bits,
                     bits_bytes, info, translate, rop, brush, mode, clip_rect ? &moved : nullptr, text_bitmap};
  int32_t result;
  // In the scan pass nothing is drawn; the mask keeps the source height and drops the scan's
  // answer from the upper half.
  if (job->ScanPass) {
    result = static_cast<int32_t>(RegisterBitmapArea(page, dc, call, nullptr) & 0xFFFF);
  } else if (job->DibStrips && !flipped && job->DibStrips->Append(call)) {
    result = dest_height;
  } else {
    result = page->RecordBitmap(dc, call);
    const uint16_t layout = dc->layoutMode;
    // In these layouts a bitmap that left nothing in the layers is reported as fully drawn, except
    // where osVersion is 3.
    if (result == 0 && (layout == 8 || layout == 256 || layout == 512) && dc->osVersion != 3) result = dest_height;
  }
  return EndDrawingCall(dc, result, dest_height != 0);
}
