// Output calls recorded into the page's black layer, colour layer or both.
#include <algorithm>
#include <memory>
#include <new>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realize.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFF;
// One step away from black, used where the colour layer must not receive pure black.
constexpr uint32_t kNearBlack = 0x010000;
constexpr int32_t kNoMemory = -3;

bool IsWhite(uint32_t c) { return (c & kRgb) == kRgb; }
bool WhitePen(const PhysicalPen* p) { return p && IsWhite(p->logical.colour); }
bool BlackPen(const PhysicalPen* p) { return p && (p->logical.colour & kRgb) == 0; }
bool WhiteBrush(const PhysicalBrush* b) { return b && b->logical.style == kSolidBrush && IsWhite(b->logical.colour); }

// The raster operations under which RecordOutput allows a knock-out. In GDI's numbering 1, 4, 13
// and 16 do not read the destination, 9 combines with it by AND and 11 leaves it unchanged.
bool KeepsDestination(int16_t rop2) {
  return rop2 == 1 || rop2 == 4 || rop2 == 9 || rop2 == 11 || rop2 == 13 || rop2 == 16;
}

int16_t Scaled(int32_t v, uint32_t k) {
  // The product is taken in 64 bits and clamped, so 20000 x 2 becomes 32767 and does not wrap to a
  // negative coordinate.
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{v} * k, INT16_MIN, INT16_MAX));
}

// White shapes must erase in both layers.
bool GoesToBoth(const OutputCall& c) {
  switch (c.style) {
    case kScanLines: return c.brush ? WhiteBrush(c.brush) : WhitePen(c.pen);
    case kPolyline: return WhitePen(c.pen);
    case kRectangle:
    case kWindingPolygon:
    case kAlternatePolygon:
    // The outline may be absent, white or black; a pen of another colour sends the shape through
    // the ordinary choice of layer.
    case kPrivateFill: return WhiteBrush(c.brush) && (!c.pen || WhitePen(c.pen) || BlackPen(c.pen));
    default: return false;
  }
}

// The layer a call is recorded into.
struct Layer {
  RBDEVICE* device;
  uint16_t type;
  uint32_t model;
  uint16_t xRes, yRes;
};

int32_t RecordOutputInLayer(DDIPage* page, DeviceContext* dc, const Layer& layer, const OutputCall& c,
                            uint32_t variant) {
  const PUBLICPAGEDATA& pd = page->PageData;
  // Guards the divisions below; 0 tells the caller that nothing was recorded.
  if (pd.xRes == 0 || pd.yRes == 0) return 0;
  DRAWMODE* m = c.mode;
  const DRAWMODE saved = m ? *m : DRAWMODE{};
  // A palette layer takes indexes, not colours, so the text colours are looked up and the caller's
  // variant, knock-out included, is replaced.
  if (layer.model == 3) {
    if (m) m->TextColor = FindPaletteColour(dc, m->LTextColor), m->bkColor = FindPaletteColour(dc, m->LbkColor);
    variant = kPaletteIndexed;
  }
  void* pen = c.pen ? RealizePenForLayer(layer.device, dc, layer.type, variant, c.pen) : nullptr;
  void* brush = c.brush ? RealizeBrushForLayer(layer.device, dc, layer.type, variant, c.brush) : nullptr;

  // Whole-number factors: a 600 dpi layer on a 300 dpi page gives 2, and a coarser layer is held
  // at 1.
  const uint32_t mx = std::max<uint32_t>(1, layer.xRes / pd.xRes), my = std::max<uint32_t>(1, layer.yRes / pd.yRes);
  CVPOINT* points = c.points;
  std::unique_ptr<CVPOINT[]> scaled;
  CVRECT clip_copy{};
  const CVRECT* clip = c.clip;
  // Scaling works on copies, because the same call may be recorded into the other layer at another
  // resolution.
  if (mx != 1 || my != 1) {
    const uint32_t n = OutputPointCount(dc, c);
    scaled.reset(new (std::nothrow) CVPOINT[std::max<uint32_t>(n, 1)]);
    if (!scaled) {
      if (m) *m = saved;
      dc->lastError = kNoMemory;
      return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const CVPOINT p = c.points[i];
      // In a scan line the first point carries the row in y, and later points hold two x positions
      // each. With both factors 2, (3, 100) becomes (3, 200) and (10, 50) becomes (20, 100).
      if (c.style == kScanLines)
        scaled[i] = i == 0 ? CVPOINT{p.x, Scaled(p.y, my)} : CVPOINT{Scaled(p.x, mx), Scaled(p.y, mx)};
      else
        scaled[i] = CVPOINT{Scaled(p.x, mx), Scaled(p.y, my)};
    }
    points = scaled.get();
    if (clip) {
      clip_copy = {Scaled(clip->left, mx), Scaled(clip->top, my), Scaled(clip->right, mx), Scaled(clip->bottom, my)};
      clip = &clip_copy;
    }
  }
  int32_t result = RBOutput(layer.device, dc, c.style, c.count, points, pen, brush, m, clip, c.penStyle, c.counts, 0);
  // A scan line at a finer resolution covers the rows below it too.
  if (c.style == kScanLines && my > 1 && points) {
    const int16_t y = points[0].y;
    // Row 100 at factor 2 fills rows 200 and 201. Repeating stops at the first failure or at the
    // largest 16-bit coordinate.
    for (uint32_t row = 1; row < my && result == 1 && y + row <= INT16_MAX; ++row) {
      points[0].y = static_cast<int16_t>(y + row);
      result = RBOutput(layer.device, dc, c.style, c.count, points, pen, brush, m, clip, c.penStyle, c.counts, 0);
    }
    points[0].y = y;
  }
  if (m) *m = saved;
  return result;
}

}  // namespace

int32_t DDIPage::RecordOutput(DeviceContext* dc, const OutputCall& c) {
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job) return -1;
  DRAWMODE* m = c.mode;
  const int16_t bk_mode = m ? m->bkMode : 0;
  // A pattern brush is recorded with an opaque background; finish puts the caller's mode back, so
  // every later return must go through it.
  if (m && c.brush && c.brush->logical.style == kPatternBrush && m->bkMode == kTransparent) m->bkMode = kOpaque;
  const auto finish = [&](int32_t result) {
    if (m) m->bkMode = bk_mode;
    return result;
  };

  const PUBLICPAGEDATA& pd = PageData;
  const bool has_black = Recording(true), has_colour = Recording(false);
  const Layer black{blackRecorder.record, BlackLayer, job->BlackModel, pd.blackXRes, pd.blackYRes};
  const Layer colour{colourRecorder.record, ColourLayer, job->ColourModel, pd.colourXRes, pd.colourYRes};
  bool to_black = false, to_colour = false, knock_out = false;
  if (!has_black && !has_colour) return finish(-1);
  // Scan brackets go to every layer present, and a page with a single layer sends everything
  // there.
  if (c.style == kBeginScan || c.style == kEndScan || !has_black || !has_colour) {
    to_black = has_black, to_colour = has_colour;
  } else if (GoesToBoth(c)) {
    to_black = to_colour = true;
  } else {
    PSIOBJECT own{};
    // A scan computed beforehand is reused for the choice. Otherwise the area is worked out here,
    // and it is registered only if the object goes to the colour layer.
    PSIOBJECT* area = job->PrecomputedScan;
    if (!area) {
      area = &own;
      RegisterOutputArea(job, this, dc, c, area);
    }
    if (area->flags[kPSIColour] || area->flags[kPSIGrey]) {
      to_colour = true;
      if (!job->PrecomputedScan) PSIRegisterObject(ScanInfo, area, dc, &PageData);
      // Black text within a coloured area is also recorded as a knock-out in the black layer.
      if (area->flags[kPSIBlackText] && pd.treatBlack == 1 && m && KeepsDestination(m->Rop2))
        to_black = knock_out = true;
    } else {
      to_black = true;
    }
  }

  int32_t result = 1;
  if (to_colour) {
    const DRAWMODE saved = m ? *m : DRAWMODE{};
    if (m && (m->LTextColor & kRgb) == 0) m->LTextColor = m->TextColor = kNearBlack;
    if (m && (m->LbkColor & kRgb) == 0) m->LbkColor = m->bkColor = kNearBlack;
    result = RecordOutputInLayer(this, dc, colour, c, kAsDrawn);
    if (m) *m = saved;
    // Colour is recorded first, and a failure there leaves the black layer without this call.
    if (result != 1) return finish(result);
  }
  if (to_black) {
    const DRAWMODE saved = m ? *m : DRAWMODE{};
    if (knock_out && m) {
      m->TextColor = m->bkColor = kRgb;
      // Both colours are white here, so copying (13) writes white over the black layer; 9, for
      // one, becomes 13. Operation 11 draws nothing and is kept.
      if (m->Rop2 != 11) m->Rop2 = 13;
    }
    result = RecordOutputInLayer(this, dc, black, c, knock_out ? kKnockOut : kAsDrawn);
    if (m) *m = saved;
  }
  return finish(result);
}
