// The Win16-style Output entry of the recorder: scanlines, rectangles,
// polylines and polygons into band sinks.
#include <algorithm>
#include <vector>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/draw_state.h"
#include "render/fill_polygon.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"
#include "render/rendpipe.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"

namespace {

// Turns one drawing call into commands on the recorder's band sinks. RBOutput opens the page,
// turns away styles and raster modes it does not take, and gathers the clip box, pen, brush and
// colours into one Call that the helpers share. They turn page points into device pixels, cut them
// to the box and split rectangles and scanlines at band edges. A result of 1 means done or nothing
// to draw, 0 failure and 0xFFFF not handled. Scan begin and scan end return before any drawing
// state is read.
constexpr uint16_t kNotHandled = 0xFFFF;
enum : uint16_t {
  kScanlines = 4,
  kRectangle = 6,
  kPolyline = 18,
  kWindingPolygon = 20,
  kAlternatePolygon = 22,
  kScanBegin = 80,
  kScanEnd = 81,
  kFilledPolygon = 999,
};
constexpr uint32_t kNullPenStyle = 5;
constexpr uint16_t kHollowBrush = 1;
constexpr uint32_t kMaxPolygonPoints = 0x7FFF;

// The state one call draws with.
struct Call {
  PageRecorder* rec;
  bool rotated;
  int16_t length;  // L
  CVRECT box;      // the clip box in device pixels
  // hasPen and hasBrush are both false when ropOnlyFill is set, so a test for filling has to look
  // at ropOnlyFill as well as hasBrush.
  bool hasPen, hasBrush, ropOnlyFill;
  uint32_t brush;
  uint8_t rop;
  uint16_t rop2;
  DrawColours fill;
  PenDraw pen;
};

// These three return their input unchanged on an unrotated page. Each point must go through just
// once, since a second pass would turn it again.
CVPOINT Pixel(const Call& c, CVPOINT p) { return c.rotated ? TurnPixel(p, c.length) : p; }
CVPOINT Corner(const Call& c, CVPOINT p) { return c.rotated ? TurnCorner(p, c.length) : p; }
CVRECT Area(const Call& c, const CVRECT& r) { return c.rotated ? TurnRect(r, c.length) : r; }

// Fills the device rectangle band by band; every band it touches gets the
// colours and the raster operation, and the fill when there is one.
int FillDeviceRect(Call& c, const CVRECT& r, bool fill) {
  CVRECT cut;
  // A rectangle wholly outside the clip box counts as success, not failure.
  if (!IntersectRect16(r, c.box, &cut)) return 1;
  // The bottom row is exclusive, so the last band is that of bottom - 1. Using bottom itself would
  // bring in one band too many when the rectangle ends on a band edge.
  const uint16_t first = c.rec->BandOfRow(cut.top), last = c.rec->BandOfRow(cut.bottom - 1);
  for (uint16_t band = first; band <= last; ++band) {
    BandSink* sink = c.rec->GetBandSink(band);
    if (!sink || c.rec->HasError()) return 0;
    sink->SetColors(c.fill.mode, c.fill.foreground, c.fill.background);
    sink->SetRopBrush(c.rop, c.brush);
    if (fill) {
      const int16_t top = std::max<int16_t>(cut.top, static_cast<int16_t>(c.rec->FirstRowOf(band)));
      const int16_t bottom = std::min<int16_t>(cut.bottom, static_cast<int16_t>(c.rec->LastRowOf(band) + 1));
      sink->FillRect(top, cut.left, bottom, cut.right);
    }
  }
  return 1;
}

// The point count is passed on as 16 bits. It fits because polygon totals are capped at 0x7FFF and
// a polyline's own count is already 16 bits wide.
int Polyline(Call& c, const std::vector<CVPOINT>& device_points) {
  return DrawPolyline(*c.rec, device_points.data(), static_cast<uint16_t>(device_points.size()), c.box, c.pen);
}

// p[0].y is the row; each later point is a span, with x its start and y its exclusive end. A count
// of 1 therefore names a row without spans.
uint16_t Scanlines(Call& c, uint16_t count, const CVPOINT* p) {
  if (count > 1 && c.rop2 != 1 && c.rop2 != 6 && c.rop2 != 11 && c.rop2 != 16 && !c.hasBrush && !c.hasPen) return 1;
  // A brush wins over a pen. With neither, spans are still filled, which serves the modes that use
  // the raster operation alone.
  const bool filling = c.hasBrush || !c.hasPen;
  const int16_t row = p[0].y;
  auto prepare = [&](BandSink* sink) {
    sink->SetColors(c.fill.mode, c.fill.foreground, c.fill.background);
    sink->SetRopBrush(c.rop, c.brush);
    if (!filling) sink->SetPenStyle(c.pen.style, c.pen.record);
  };
  if (!c.rotated) {
    if (row < c.box.top || row >= c.box.bottom) return 1;
    BandSink* sink = c.rec->SinkOfRow(row);
    if (!sink || c.rec->HasError()) return 0;
    prepare(sink);
    for (uint16_t i = 1; i < count; ++i) {
      // Reversed spans are skipped here, and spans left empty by the clip box just below.
      if (p[i].y < p[i].x) continue;
      const int16_t left = std::max(p[i].x, c.box.left), right = std::min(p[i].y, c.box.right);
      if (left >= right) continue;
      if (filling)
        sink->AddSpan(row, left, right);
      else
        sink->LineTo(left, row, right, row);
    }
    return 1;
  }
  // On a rotated page a scanline is one device column, spans run down it.
  const int16_t column = static_cast<int16_t>(c.length - 1 - row);
  if (column < c.box.left || column >= c.box.right) return 1;
  for (uint16_t i = 1; i < count; ++i) {
    if (p[i].y < p[i].x) continue;
    const int16_t top = std::max(p[i].x, c.box.top), bottom = std::min(p[i].y, c.box.bottom);
    if (top >= bottom) continue;
    // A span may cross several bands, and each sink gets only its own rows. If bands were 100 rows
    // high, a span from 90 to 210 would go out as 90-100, 100-200 and 200-210.
    for (uint16_t band = c.rec->BandOfRow(top); band <= c.rec->BandOfRow(bottom - 1); ++band) {
      BandSink* sink = c.rec->GetBandSink(band);
      if (!sink || c.rec->HasError()) return 0;
      prepare(sink);
      const int16_t from = std::max<int16_t>(top, static_cast<int16_t>(c.rec->FirstRowOf(band)));
      const int16_t to = std::min<int16_t>(bottom, static_cast<int16_t>(c.rec->LastRowOf(band) + 1));
      if (filling)
        sink->FillRect(from, column, to, static_cast<int16_t>(column + 1));
      else
        sink->LineTo(column, from, column, to);
    }
  }
  return 1;
}

uint16_t Rectangle(Call& c, const CVPOINT* p) {
  // Mode 6 goes on without pen or brush: the touched bands then get colours and raster operation,
  // but no fill.
  if (!c.ropOnlyFill && c.rop2 != 6 && !c.hasBrush && !c.hasPen) return 1;
  const CVRECT r{p[0].x, p[0].y, p[1].x, p[1].y};
  if (!FillDeviceRect(c, Area(c, r), c.hasBrush || c.ropOnlyFill)) return 0;
  if (!c.hasPen) return 1;
  // The outline runs through the last pixels inside the rectangle, as right and bottom are
  // exclusive. Corners (10,20) and (50,40) give an outline from (10,20) to (49,39), closed by
  // repeating the first point.
  const int16_t right = static_cast<int16_t>(r.right - 1), bottom = static_cast<int16_t>(r.bottom - 1);
  std::vector<CVPOINT> outline;
  for (CVPOINT q : {CVPOINT{r.left, r.top}, CVPOINT{right, r.top}, CVPOINT{right, bottom}, CVPOINT{r.left, bottom},
                    CVPOINT{r.left, r.top}})
    outline.push_back(Pixel(c, q));
  return static_cast<uint16_t>(Polyline(c, outline));
}

uint16_t Polygons(Call& c, uint16_t style, uint16_t count, const CVPOINT* p, const void* counts, bool short_counts) {
  std::vector<PolygonRun> polygons;
  uint32_t total = 0;
  if (counts) {
    for (uint16_t i = 0; i < count; ++i) {
      // The caller picks the width of the count entries from the context's osVersion: 16 bits when
      // it is 1, otherwise 32.
      const uint16_t n = short_counts ? rl::Get16(static_cast<const uint8_t*>(counts) + 2 * i)
                                      : static_cast<uint16_t>(rl::Get32(static_cast<const uint8_t*>(counts) + 4 * i));
      // Polygons of fewer than two points are dropped, yet their points still advance total, so
      // later runs start at the right place. Counts 4, 1, 3 give runs (0,4) and (5,3) with a total
      // of 8.
      if (n >= 2) polygons.push_back({total, n});
      total += n;
      if (total > kMaxPolygonPoints) return kNotHandled;
    }
  } else {
    if (count > kMaxPolygonPoints) return kNotHandled;
    if (count >= 2) polygons.push_back({0, count});
    total = count;
    CVRECT bounds;
    // A lone five-point polygon that is an upright rectangle takes the simpler Rectangle path and
    // needs no polygon fill.
    if (count == 5 && IsAxisRectangle(p, &bounds)) {
      const CVPOINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
      if (style == kFilledPolygon) c.hasPen = false;
      return Rectangle(c, corners);
    }
  }
  const bool fill = c.hasBrush || c.ropOnlyFill;
  if (fill) {
    std::vector<CVPOINT> corners(p, p + total);
    for (CVPOINT& q : corners) q = Corner(c, q);
    // The new scan generation has to start before FillPolygon records this shape.
    c.rec->NextScanGeneration();
    if (FillPolygon(*c.rec, corners.data(), polygons, c.box, style == kWindingPolygon, c.rop, c.brush, c.fill) <= 0)
      return kNotHandled;
    if (style == kFilledPolygon || !c.hasPen) return c.rec->HasError() ? 0 : 1;
    for (const PolygonRun& poly : polygons)
      if (!Polyline(c, std::vector<CVPOINT>(corners.begin() + poly.first, corners.begin() + poly.first + poly.count)))
        return 0;
    return 1;
  }
  if (!c.hasPen) return 1;
  for (const PolygonRun& poly : polygons) {
    std::vector<CVPOINT> outline;
    for (uint32_t i = 0; i < poly.count; ++i) outline.push_back(Pixel(c, p[poly.first + i]));
    if (!Polyline(c, outline)) return 0;
  }
  return 1;
}

}  // namespace

uint16_t rendpipe::RBOutput(RBDEVICE* device, void* target, uint16_t style, uint16_t count, CVPOINT* points,
                            const void* pen, void* brush, const DRAWMODE* mode, const CVRECT* clip,
                            const CVPENSTYLE* pen_style, const void* polygon_counts, uint32_t) {
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  if (OpenDirectPage(device, target, &dc, &rec) < 0) return kNotHandled;
  if (rec->HasError()) return 0;
  switch (style) {
    case kScanBegin:
      rec->NextScanGeneration();
      return 1;
    case kScanEnd:
      return 1;
    case kScanlines:
    case kRectangle:
    case kPolyline:
    case kWindingPolygon:
    case kAlternatePolygon:
    case kFilledPolygon:
      break;
    default:
      return kNotHandled;
  }
  if (mode && (mode->Rop2 < 1 || mode->Rop2 > 16)) return kNotHandled;

  Call c{};
  c.rec = rec;
  c.rotated = rec->page.rotated != 0;
  c.length = static_cast<int16_t>(rec->page.pageLength);
  // The box is built and clipped in page coordinates and turned only afterwards, because the
  // caller's clip is in page coordinates while the helpers compare device pixels.
  CVRECT box{0, 0, rec->page.pageWidth, c.length};
  if (clip) IntersectRect16(box, *clip, &box);
  c.box = Area(c, box);
  c.rop2 = mode ? static_cast<uint16_t>(mode->Rop2) : 0;
  c.rop = Rop3OfMode(mode);
  // Black, white and no-op take neither pen nor brush: they fill with the
  // raster operation alone.
  c.ropOnlyFill = c.rop2 == 1 || c.rop2 == 11 || c.rop2 == 16;

  const uint8_t* pen_bytes = static_cast<const uint8_t*>(pen);
  uint8_t* brush_bytes = static_cast<uint8_t*>(brush);
  if (style == kFilledPolygon) {
    // Its brush is the physical brush at byte 16 of the pen argument.
    if (!pen) return 0;
    brush_bytes = const_cast<uint8_t*>(pen_bytes) + 16;
    pen_bytes = nullptr;
  }
  // The pen's style is read from byte 0, its colour from byte 12, and the brush's style from byte
  // 12, matching what RBRealizeObject writes.
  c.hasPen = !c.ropOnlyFill && pen_bytes && rl::Get32(pen_bytes) != kNullPenStyle;
  c.hasBrush = !c.ropOnlyFill && brush_bytes && rl::Get16(brush_bytes + 12) != kHollowBrush;
  c.brush = c.hasBrush ? rec->RecordBrush(brush_bytes) : 0;
  if (rec->HasError()) return 0;
  const uint32_t pen_colour = c.hasPen ? rl::Get32(pen_bytes + 12) : 0;
  const uint8_t bk_mode = static_cast<uint8_t>(mode ? mode->bkMode : int16_t{kOpaque});
  const uint32_t background = mode ? mode->bkColor : 0xFFFFFF;
  const bool filling = c.hasBrush || !c.hasPen;
  // Scanlines drawn with the pen also take their colours from fill, so its foreground is the pen
  // colour when only a pen draws and the text colour otherwise.
  c.fill = {bk_mode, filling ? (mode ? mode->TextColor : 0) : pen_colour, background};

  const PUBLICPAGEDATA* pd = dc->pageData;
  const uint16_t layer_res = pd ? (rec->renderType == kRenderMono ? pd->blackXRes : pd->colourXRes) : 0;
  c.pen.style = c.hasPen ? static_cast<uint8_t>(pen_bytes[0]) : 0;
  c.pen.record = c.hasPen ? pen_style : nullptr;
  c.pen.rop = c.rop;
  c.pen.colours = {bk_mode, pen_colour, background};
  c.pen.slice = (rec->flags & kRecorderDirect) != 0;
  // Lines are also thickened when the layer is finer than the page, for example a layer at 1200 on
  // a page at 600.
  c.pen.thicken = (dc->lineThickening & 0x10000) || (pd && layer_res > pd->xRes);
  rec->flags |= kRecorderDrew;

  uint16_t result = 1;
  switch (style) {
    case kScanlines:
      result = count && points ? Scanlines(c, count, points) : 1;
      break;
    case kRectangle:
      result = count >= 2 && points ? Rectangle(c, points) : 1;
      break;
    case kPolyline:
      if (count && points && c.hasPen) {
        std::vector<CVPOINT> line;
        for (uint16_t i = 0; i < count; ++i) line.push_back(Pixel(c, points[i]));
        result = static_cast<uint16_t>(Polyline(c, line));
      }
      break;
    default:
      result = points ? Polygons(c, style, count, points, polygon_counts, dc->osVersion == 1) : 1;
      break;
  }
  // A recorder error overrides success, but a not-handled result still reaches the caller
  // unchanged.
  if (result != kNotHandled && rec->HasError()) return 0;
  return result;
}
