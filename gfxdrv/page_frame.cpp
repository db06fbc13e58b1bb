#include "gfxdrv/page_frame.h"

#include <algorithm>
#include <memory>

#include "engine/dev_cont.h"
#include "gfxdrv/mapddi.h"

namespace {

constexpr uint16_t kPagesOnASheet = 16;

int32_t PrintableWidth(const PAPERFORMAT& f) { return int32_t{f.width} - f.left - f.right; }
int32_t PrintableHeight(const PAPERFORMAT& f) { return int32_t{f.height} - f.top - f.bottom; }

}  // namespace

int32_t DrawPageFrame(DeviceContext* dc) {
  if (!dc->carried1986 || !dc->pageData) return 0;
  const PUBLICPAGEDATA& pd = *dc->pageData;
  const uint16_t layout = dc->layoutMode;
  LogicalPen logical{kSolidPen, 2, 2, 0};
  auto pen = std::make_unique<PhysicalPen>();
  if (!RealizeObject(dc, kPenObject, &logical, pen.get(), nullptr)) return 0;
  DRAWMODE mode{};
  mode.Rop2 = 13, mode.bkMode = kOpaque;
  mode.bkColor = mode.LbkColor = 0xFFFFFF;
  mode.TextColor = mode.LTextColor = 0xC0C0C0;

  const int32_t w_lim = PrintableWidth(pd.page) - 2, h_lim = PrintableHeight(pd.page) - 2;
  const PAPERFORMAT& outline = layout == kPagesOnASheet ? pd.sheet : pd.page;
  const int32_t w = PrintableWidth(outline), h = PrintableHeight(outline);
  int32_t x0, top, lower, right_base;
  if (layout == kPagesOnASheet) {
    x0 = 1, top = 2, lower = 1, right_base = 0;
  } else if (dc->osVersion == 3) {
    x0 = 0, top = 0, lower = 1, right_base = 1;
  } else {
    x0 = dc->tileOriginX, top = dc->tileOriginY, lower = dc->tileOriginY, right_base = dc->tileOriginX;
  }
  if (layout != 256 && layout != 512) top += 1;
  int32_t xe = x0 + w - 2, yb = lower + h - 3, xr = right_base + w - 3;
  if (layout == kPagesOnASheet) {
    // The frame stays on the sheet's printable area.
    xe = std::min(xe, w_lim - dc->pageOriginX), xr = std::min(xr, w_lim - dc->pageOriginX);
    yb = std::min(yb, h_lim - dc->pageOriginY);
  }
  const int32_t lines[7][4] = {
      {x0, top, xe, top},           {x0, yb, xe, yb},           {x0, yb + 1, xe, yb + 1},
      {x0, lower + 1, x0, yb},      {x0 + 1, lower + 1, x0 + 1, yb},
      {xr, lower + 1, xr, yb},      {xr + 1, lower + 1, xr + 1, yb},
  };
  const DrawingEntries& draw = CurrentDrawingEntries();
  for (const auto& l : lines) {
    int16_t pts[4] = {ClampToShort(l[0]), ClampToShort(l[1]), ClampToShort(l[2]), ClampToShort(l[3])};
    draw.output(dc, kPolyline, 2, pts, pen.get(), nullptr, &mode, nullptr, nullptr);
  }
  RealizeObject(dc, -kPenObject, pen.get(), nullptr, nullptr);
  return 0;
}
