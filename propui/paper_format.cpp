/*
 * Computes new page geometry in place on a PAPERFORMAT, in whole dots that are rounded down.
 * Turning and halving share Turn, which moves the margins round with the sheet; fitting and tiling
 * find one scaled resolution that suits both directions and derive the lengths from it. Those two
 * do all their checks before the first write to the format.
 */
#include "propui/paper_format.h"

#include <algorithm>
#include <utility>

namespace {

bool Turned(uint16_t angle) { return angle == 90 || angle == 270; }

int32_t PrintableWidth(const PAPERFORMAT& f) { return int32_t(f.width) - f.left - f.right; }
int32_t PrintableHeight(const PAPERFORMAT& f) { return int32_t(f.height) - f.top - f.bottom; }

// Turns the format by 90 degrees; the new width and height are the caller's.
void Turn(PAPERFORMAT* f, int32_t orientation, uint16_t width, uint16_t height) {
  // The margins are evened out before the copy is taken, and the angle is read before the two
  // angles change places. At 90 degrees, minimum margins of left 10, right 20, top 30 and bottom
  // 40 become left 30, top 20, right 40 and bottom 20.
  if (Turned(RotationAngle(orientation, *f)))
    f->minLeft = f->minRight = std::max(f->minLeft, f->minRight);
  else
    f->minTop = f->minBottom = std::max(f->minTop, f->minBottom);
  const PAPERFORMAT old = *f;
  f->width = width;
  f->height = height;
  f->left = f->minLeft = old.minTop;
  f->top = f->minTop = old.minRight;
  f->right = f->minRight = old.minBottom;
  f->bottom = f->minBottom = old.minLeft;
  std::swap(f->portraitAngle, f->landscapeAngle);
}

}  // namespace

uint16_t RotationAngle(int32_t orientation, const PAPERFORMAT& format) {
  return orientation == 1 ? format.portraitAngle : format.landscapeAngle;
}

void RotatePaperFormat(PAPERFORMAT* format, int32_t orientation) {
  Turn(format, orientation, format->height, format->width);
}

void HalvePaperFormat(PAPERFORMAT* format, int32_t orientation) {
  // An unturned 4960 x 7016 sheet becomes 3508 x 4960, a turned one 7016 x 2480.
  if (Turned(RotationAngle(orientation, *format)))
    Turn(format, orientation, format->height, uint16_t(format->width / 2));
  else
    Turn(format, orientation, uint16_t(format->height / 2), format->width);
}

uint16_t FitPaperFormat(PAPERFORMAT* format, const PAPERFORMAT& source, uint16_t res) {
  const int64_t sw = PrintableWidth(source), sh = PrintableHeight(source);
  if (sw <= 0 || sh <= 0 || res == 0) return 0;
  // The tighter direction decides: a printable 4000 x 6000 for a source of 5000 x 6000 gives 80
  // and 100 percent, so p is 80 and a res of 600 answers 480.
  const int64_t p = std::min(PrintableHeight(*format) * 100 / sh, PrintableWidth(*format) * 100 / sw);
  const int64_t s = res * p / 100;
  if (s <= 0 || s > 0xFFFF) return 0;
  auto scale = [&](int64_t v) { return uint16_t(v * s / res); };
  PAPERFORMAT& f = *format;
  f.minLeft = scale(source.minLeft), f.minRight = scale(source.minRight);
  f.minTop = scale(source.minTop), f.minBottom = scale(source.minBottom);
  f.left = scale(source.left), f.right = scale(source.right);
  f.top = scale(source.top), f.bottom = scale(source.bottom);
  f.width = uint16_t(scale(sw) + f.minLeft + f.minRight);
  f.height = uint16_t(scale(sh) + f.minBottom + f.minTop);
  return uint16_t(s);
}

uint16_t TilePaperFormat(PAPERFORMAT* format, const PAPERFORMAT& source, uint16_t columns, uint16_t rows,
                         int32_t orientation, uint16_t res) {
  PAPERFORMAT& f = *format;
  const bool turned = Turned(RotationAngle(orientation, f));
  if (turned) std::swap(columns, rows);
  if (columns == 0 || rows == 0 || source.width == 0 || source.height == 0 || res == 0) return 0;
  const bool square = columns == rows;
  // Twice the larger margin comes off, so that a grid centred on the sheet clears both edges.
  const int64_t across = int64_t(f.width) - 2 * std::max(f.left, f.right);
  const int64_t down = int64_t(f.height) - 2 * std::max(f.top, f.bottom);
  const int64_t pw = PrintableWidth(f), ph = PrintableHeight(f);
  int64_t h, g;
  if (square) {
    h = (turned ? ph : down) / rows;
    g = (turned ? across : pw) / columns;
  } else {
    // A grid that is not square lies on its side: the page's height is measured along the sheet's
    // width, and its width along the sheet's height.
    h = (turned ? across : pw) / rows;
    g = (turned ? ph : down) / columns;
  }
  // Example: a 4960 x 7016 page in a 2 x 2 grid on the same unturned sheet with margins of 100 at
  // res 600. The cells may be 2380 x 3408, the limits are 287 and 291, so s is 287; the cell is
  // cut to 2368 x 3352 and the offsets are 12 and 56.
  const int64_t s = std::min(res * h / source.height, g * res / source.width);
  if (s <= 0 || s > 0xFFFF) return 0;
  const int64_t t = (s * source.height / res) / 8 * 8;
  const int64_t v = (s * source.width / res) / 8 * 8;
  int64_t left, top;
  if (square) {
    left = (f.width - columns * v) / 2 - f.left;
    top = (f.height - rows * t) / 2 - f.top;
  } else if (turned) {
    top = (f.width - rows * t) / 2 - f.left;
    left = (f.height - columns * v) / 2 - f.bottom;
  } else {
    left = (f.height - columns * v) / 2 - f.top;
    top = (f.width - rows * t) / 2 - f.right;
  }
  f.minLeft = uint16_t(left);
  f.minTop = uint16_t(top);
  f.minRight = f.minBottom = f.left = f.right = f.top = f.bottom = 0;
  f.width = uint16_t(v);
  f.height = uint16_t(t);
  return uint16_t(s);
}
