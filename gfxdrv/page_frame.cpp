/*
 * Outlines a page with straight lines sent through the current drawing entries. The layout decides
 * which paper format is framed and where its corners lie, and the printable area without margins
 * gives the extent. The pen lives in pool memory: it is measured, allocated, realized, used for
 * the lines, released and then freed, in that order.
 */
#include "gfxdrv/page_frame.h"

#include <algorithm>

#include "engine/dev_cont.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/pool_memory.h"

namespace {

constexpr uint16_t kSeveralPerSheet = 16;

int32_t PrintableWidth(const PAPERFORMAT& f) { return int32_t{f.width} - f.left - f.right; }
int32_t PrintableHeight(const PAPERFORMAT& f) { return int32_t{f.height} - f.top - f.bottom; }

}  // namespace

int32_t DrawPageFrame(DeviceContext* dc) {
  if (!dc || dc->pageFrame == 0 || !dc->pageData) return 0;
  LogicalPen logical{kSolidPen, 2, 2, 0x000000};
  // Without a record to fill, this call only answers the size needed; the second call writes the
  // pen. A size of 0 or less skips the frame without an error.
  const int32_t size = RealizeObject(dc, kPenObject, &logical, nullptr, nullptr);
  if (size <= 0) return 0;
  PoolRecord<PhysicalPen> pen;
  if (const int32_t st = PoolAllocate(dc, static_cast<uint32_t>(size), &pen, "../features", __LINE__); st < 0)
    return st;
  RealizeObject(dc, kPenObject, &logical, pen.record, nullptr);
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = kOpaque;
  mode.bkColor = mode.LbkColor = 0xFFFFFF;
  mode.TextColor = mode.LTextColor = 0xC0C0C0;

  // 30 is the page as the layout places it, 54 the sheet it prints on.
  const PUBLICPAGEDATA& pd = *dc->pageData;
  const int32_t wlim = PrintableWidth(pd.sheet) - 2, hlim = PrintableHeight(pd.sheet) - 2;
  const bool several = dc->layoutMode == kSeveralPerSheet;
  const PAPERFORMAT& framed = several ? pd.page : pd.sheet;
  const int32_t w = PrintableWidth(framed), h = PrintableHeight(framed);
  const bool tiled = dc->layoutMode == 256 || dc->layoutMode == 512;
  int32_t x0, top, lower, right;
  if (several)
    x0 = 1, top = 2, lower = 1, right = 0;
  else if (dc->osVersion == 3)
    x0 = 0, top = 0, lower = 1, right = 1;
  else
    x0 = dc->tileOriginX, top = dc->tileOriginY, lower = dc->tileOriginY, right = dc->tileOriginX;
  if (!tiled) top += 1;
  // With osVersion 3, one page per sheet, not tiled, and a printable area of 1000 by 800, xe is
  // 998, yb 798 and xr 998. The doubled lines then cover rows 798 and 799 and columns 998 and 999,
  // the last ones of the area.
  int32_t xe = x0 + w - 2, yb = lower + h - 3, xr = right + w - 3;
  if (several) {
    // The frame stays on the sheet's printable area.
    xe = std::min(xe, wlim - dc->pageOriginX);
    // The limit is measured on the sheet while the lines are drawn from the page's origin, so the
    // origin is taken off: a limit of 1998 with an origin of 1100 leaves 898.
    xr = std::min(xr, wlim - dc->pageOriginX);
    yb = std::min(yb, hlim - dc->pageOriginY);
  }
  const DrawingEntries& draw = CurrentDrawingEntries();
  const auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // Points are 16-bit, so each coordinate goes through ClampToShort instead of a plain
    // narrowing.
    int16_t pts[4] = {ClampToShort(ax), ClampToShort(ay), ClampToShort(bx), ClampToShort(by)};
    draw.output(dc, kPolyline, 2, pts, pen.record, nullptr, &mode, nullptr, nullptr);
  };
  // The top edge is a single line; the bottom, left and right edges are two adjacent lines each.
  line(x0, top, xe, top);
  line(x0, yb, xe, yb);
  line(x0, yb + 1, xe, yb + 1);
  line(x0, lower + 1, x0, yb);
  line(x0 + 1, lower + 1, x0 + 1, yb);
  line(xr, lower + 1, xr, yb);
  line(xr + 1, lower + 1, xr + 1, yb);
  // Style -1 takes the physical pen in the place of the logical one.
  RealizeObject(dc, -kPenObject, pen.record, nullptr, nullptr);
  // The release above still reads the pen's record, so the memory goes back only now.
  return PoolFree(dc, pen);
}
