/*
 * Works out band heights, scaled paper formats and layer descriptions purely from its arguments,
 * with no state kept between calls. IsTurnedPage supplies the answer LayerRows needs to choose
 * between width and height, and the row count that results is the kind of value SplitBands cuts
 * up.
 */
#include "gfxdrv/page_geometry.h"

#include <cstring>

#include "gfxdrv/gfxdrv_status.h"

// Rounds the height up to whole units, then counts the bands again. For 1000 rows, unit 16 and 3
// bands: 333 rows need 21 units, the height is 336, 3 bands remain and the last has 328 rows. For
// 10 rows, unit 8 and 4 bands, only 2 bands are needed. The outputs change only on success.
int32_t SplitBands(uint16_t rows, uint16_t unit, uint16_t* count, uint16_t* height, uint16_t* last) {
  if (rows == 0 || unit == 0 || *count == 0) return kGfxPageSetUp;
  const uint32_t per_band = rows / *count;
  // A page of fewer rows than bands still gets whole units, never bands of
  // no rows (which would divide by zero below).
  const uint32_t units = per_band == 0 ? 1 : (per_band + unit - 1) / unit;
  const uint32_t h = units * unit;
  if (h > 0xFFFF) return kGfxPageSetUp;
  // Rounding up keeps the last band between 1 and h rows.
  const uint32_t n = (rows + h - 1) / h;
  *height = static_cast<uint16_t>(h);
  *count = static_cast<uint16_t>(n);
  *last = static_cast<uint16_t>(rows - (n - 1) * h);
  return kGfxOk;
}

// Margins grow with their dimension, so the printable area scales by the same factor.
void ScalePaperFormat(PAPERFORMAT* f, uint16_t x, uint16_t y) {
  if (x > 1) {
    for (uint16_t* v : {&f->width, &f->minLeft, &f->minRight, &f->left, &f->right}) *v = static_cast<uint16_t>(*v * x);
  }
  if (y > 1) {
    for (uint16_t* v : {&f->height, &f->minTop, &f->minBottom, &f->top, &f->bottom})
      *v = static_cast<uint16_t>(*v * y);
  }
}

uint16_t LayerRows(const PAPERFORMAT& f, bool turned) {
  return static_cast<uint16_t>(turned ? f.width - f.left - f.right : f.height - f.top - f.bottom);
}

void FillLayerStuff(PAGESTUFFtag* stuff, const LayerGeometry& g) {
  PAGESTUFFtag s;
  std::memset(&s, 0, sizeof s);
  const PAPERFORMAT& f = g.format;
  s.xRes = static_cast<int16_t>(g.deviceX);
  s.yRes = static_cast<int16_t>(g.deviceY);
  s.printableWidth = static_cast<int16_t>(f.width - f.left - f.right);
  s.printableLength = static_cast<int16_t>(f.height - f.top - f.bottom);
  s.pageWidth = s.printableWidth;
  s.pageLength = static_cast<uint16_t>(s.printableLength);
  const uint8_t factor = g.scaleHatch ? 2 : 1;
  // 1200 over 600 gives 2, or 4 with scaleHatch; a drawing resolution of 0 gives 0 instead of a
  // division by zero.
  const auto mult = [&](uint16_t device, uint16_t draw) {
    return static_cast<uint8_t>((draw ? device / draw : 0) * factor);
  };
  s.cellMultX = s.styleScaleX = mult(g.deviceX, g.drawX);
  s.cellMultY = s.styleScaleY = mult(g.deviceY, g.drawY);
  s.bandCount = g.bandCount;
  s.drawXRes = static_cast<int16_t>(g.drawX);
  s.drawYRes = static_cast<int16_t>(g.drawY);
  s.scale = 100;
  s.flags = g.flags;
  *stuff = s;
}

bool IsTurnedPage(const PUBLICPAGEDATA& pd) {
  const uint16_t angle = pd.orientation == 1 ? pd.sheet.portraitAngle : pd.sheet.landscapeAngle;
  return angle == 90 || angle == 270;
}
