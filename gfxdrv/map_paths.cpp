// Paint, LineTo and the path calls mapped onto Output.
#include <algorithm>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/sheet_offset.h"

namespace {

// Draws paints, lines and paths through the output entry. Each call turns the mix into a drawing
// mode, makes its temporary pen or brush, brings its points to 16 bits and repeats the output for
// every clip rectangle. Stroking and filling share one routine, with the pen or the brush left out
// as needed. Paint differs in that the clip rectangles are themselves the shapes drawn, and it
// behaves differently in the two passes over a page.
constexpr uint32_t kRgb = 0xFFFFFF;
constexpr uint32_t kWinding = 0x2;

void SetColours(DRAWMODE* m, const BRUSHRECORD* brush) {
  m->bkColor = m->LbkColor = brush ? brush->background : kRgb;
  m->TextColor = m->LTextColor = brush ? brush->foreground : 0;
}

int16_t* ClipArg(bool has_rect, CVRECT& r) { return has_rect ? reinterpret_cast<int16_t*>(&r) : nullptr; }

}  // namespace

int32_t MapPaint(DeviceContext* dc, const CLIPLIST* clip, const BRUSHRECORD* brush, const KM_POINT*, uint32_t mix) {
  // A paint has no shape but its clip, so without a list there is nothing to draw.
  if (!clip) return 1;
  DRAWMODE mode{};
  if (!MixToDrawMode(mix, &mode)) return 0;
  SetColours(&mode, brush);
  TempBrush physical(nullptr, BrushDeleter{dc});
  if (brush) physical = CreateBrushFromDDI(dc, *brush);
  if (clip->total == 0) return 1;
  // The box starts inside out, so the first rectangle sets all four edges.
  CVRECT box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
  for (uint32_t n = 0; n < clip->total; ++n) {
    CVRECT r{};
    if (!GetClipRect(clip, n, &r)) break;
    box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right), box.bottom = std::max(box.bottom, r.bottom);
  }
  const DrawingEntries& draw = CurrentDrawingEntries();
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  // In the scan pass, or without job or page data, the bounding box of all rectangles is drawn as
  // one. It may cover more than the rectangles do.
  if (!job || !page || job->ScanPass) {
    int16_t pts[4] = {box.left, box.top, box.right, box.bottom};
    draw.output(dc, kRectangle, 2, pts, nullptr, physical.get(), &mode, nullptr, nullptr);
    return 1;
  }
  // What lies under the whole paint is looked up once, in the page's own
  // coordinates, and serves every rectangle of it.
  const SheetShift shift = SheetShiftOf(dc);
  // The clip rectangles include the sheet's shift, so it is taken off before the lookup.
  ShiftRect(&box, -shift.x, -shift.y);
  PSIOBJECT area{};
  area.left = box.left, area.top = box.top, area.right = box.right, area.bottom = box.bottom;
  PSIGetAreaInfo(page->ScanInfo, &area, dc, &page->PageData);
  // The job now points at a local variable. It must be reset before this function returns, or
  // later calls would read a dead object.
  job->PrecomputedScan = &area;
  for (uint32_t n = 0; n < clip->total; ++n) {
    CVRECT r{};
    if (!GetClipRect(clip, n, &r)) break;
    int16_t pts[4] = {r.left, r.top, r.right, r.bottom};
    draw.output(dc, kRectangle, 2, pts, nullptr, physical.get(), &mode, nullptr, nullptr);
  }
  job->PrecomputedScan = nullptr;
  return 1;
}

int32_t MapLineTo(DeviceContext* dc, const CLIPLIST* clip, const uint32_t* pen_colour, int32_t x1, int32_t y1,
                  int32_t x2, int32_t y2, const KM_RECT*, uint32_t mix) {
  DRAWMODE mode{};
  if (!MixToDrawMode(mix, &mode)) return 0;
  SetColours(&mode, nullptr);
  TempPen pen(nullptr, PenDeleter{dc});
  if (pen_colour) pen = CreateLinePen(dc, *pen_colour);
  CVPOINT line[4];
  // The ends are whole pixels here, unlike those of clip lines, so they are not passed through
  // FixToInt.
  const uint32_t count = ClipLineTo16(x1, y1, x2, y2, line);
  const DrawingEntries& draw = CurrentDrawingEntries();
  for (uint32_t n = 0, passes = ClipPasses(clip); n < passes; ++n) {
    CVRECT r{};
    const bool has_rect = GetClipRect(clip, n, &r);
    CVPOINT pts[4];
    // The entry may move its points while it runs; without a fresh copy, one pass would start from
    // the points the last one left.
    std::copy(line, line + count, pts);
    draw.output(dc, kPolyline, static_cast<uint16_t>(count), reinterpret_cast<int16_t*>(pts), pen.get(), nullptr,
                &mode, ClipArg(has_rect, r), nullptr);
  }
  return 1;
}

int32_t MapStrokePath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip,
                      const uint32_t* pen_colour, const KM_POINT* brush_origin, const LineAttrs* attrs, uint32_t mix) {
  // With no brush and fill options of 0, the shared routine only strokes.
  return MapStrokeAndFillPath(dc, lines, clip, pen_colour, attrs, nullptr, brush_origin, mix, 0);
}

int32_t MapFillPath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip, const BRUSHRECORD* brush,
                    const KM_POINT* brush_origin, uint32_t mix, uint32_t fill_options) {
  return MapStrokeAndFillPath(dc, lines, clip, nullptr, nullptr, brush, brush_origin, mix, fill_options);
}

int32_t MapStrokeAndFillPath(DeviceContext* dc, const CLIPLINESLIST* lines, const CLIPLIST* clip,
                             const uint32_t* pen_colour, const LineAttrs* attrs, const BRUSHRECORD* brush,
                             const KM_POINT*, uint32_t mix, uint32_t fill_options) {
  const bool close = dc->closeFigures != 0;
  // The flag is cleared before anything can fail, so it applies to this path alone and can't leak
  // into the next.
  dc->closeFigures = 0;
  Figures figures;
  // Without lines there are no figures, and the call ends with 1 having drawn nothing.
  if (lines && !ClipLinesToFigures(*lines, &figures)) return 0;
  DRAWMODE mode{};
  if (!MixToDrawMode(mix, &mode)) return 0;
  SetColours(&mode, brush);
  PenStyleRecord style;
  const bool styled = attrs && BuildPenStyle(*attrs, &style);
  TempPen pen(nullptr, PenDeleter{dc});
  if (pen_colour) pen = CreateLinePen(dc, *pen_colour);
  TempBrush fill(nullptr, BrushDeleter{dc});
  if (brush) fill = CreateBrushFromDDI(dc, *brush);
  const uint16_t shape = (fill_options & kWinding) ? kWindingPolygon : kAlternatePolygon;
  const DrawingEntries& draw = CurrentDrawingEntries();
  const int16_t bk_mode = mode.bkMode;
  size_t first = 0;
  for (const uint32_t count : figures.counts) {
    std::vector<CVPOINT> pts(figures.points.begin() + static_cast<long>(first),
                             figures.points.begin() + static_cast<long>(first + count));
    // The offset moves on before an empty figure is skipped. Counts 3 and 2 take points 0 to 2 and
    // then 3 to 4.
    first += count;
    if (pts.empty()) continue;
    // Closing repeats the first point at the end unless it is there already, so an open figure of
    // 3 points becomes 4.
    if (close && (pts.back().x != pts.front().x || pts.back().y != pts.front().y)) pts.push_back(pts.front());
    // The entry takes a 16-bit count. Figures before this one have already been drawn when the
    // path is given up.
    if (pts.size() > UINT16_MAX) return 0;
    const auto n = static_cast<uint16_t>(pts.size());
    for (uint32_t k = 0, passes = ClipPasses(clip); k < passes; ++k) {
      CVRECT r{};
      const bool has_rect = GetClipRect(clip, k, &r);
      // Each call gets the points afresh: the entry moves them while it runs.
      std::vector<CVPOINT> call = pts;
      auto* p = reinterpret_cast<int16_t*>(call.data());
      const CVPENSTYLE* pen_style = styled ? &style.style : nullptr;
      // A styled pen with a fill takes two calls, the fill first so that the line lies on top. The
      // line is drawn with a transparent background, which leaves the fill visible in its gaps.
      if (pen && styled) {
        if (fill) {
          mode.bkMode = kOpaque;
          draw.output(dc, shape, n, p, nullptr, fill.get(), &mode, ClipArg(has_rect, r), pen_style);
          call = pts;
          p = reinterpret_cast<int16_t*>(call.data());
        }
        mode.bkMode = kTransparent;
        draw.output(dc, shape, n, p, pen.get(), nullptr, &mode, ClipArg(has_rect, r), pen_style);
        // The mode is shared by all passes and figures, so the mix's own background mode is put
        // back.
        mode.bkMode = bk_mode;
      } else {
        draw.output(dc, shape, n, p, pen.get(), fill.get(), &mode, ClipArg(has_rect, r), pen_style);
      }
    }
  }
  return 1;
}
