/*
 * Does the whole-number geometry of line drawing: rounded scaling, rectangle intersection,
 * clipping, and lines held as runs of equal steps. SetupSliceLine turns two end points into run
 * lengths, step vectors and an error term, and RunWalker replays them in order for counting and
 * cutting. ClipSliceLine can be called again on the line it advances, because the remainder is
 * itself a complete slice line with its own first run and error term. ClipLine works on plain end
 * points and leans on MulDivRound for the crossing points.
 */
#include "render/line_geometry.h"

#include <algorithm>
#include <cstdlib>

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  const int64_t p = int64_t{a} * b;
  if (c == 0) return p < 0 ? static_cast<int32_t>(0x80000001u) : 0x7FFFFFFF;
  const int64_t half = std::llabs(int64_t{c}) / 2;
  // Half the divisor is added away from zero and the division then truncates, so -7 / 2 becomes -8
  // / 2 = -4.
  const int64_t q = (p < 0 ? p - half : p + half) / c;
  // A quotient beyond 32 bits saturates instead of wrapping.
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

int16_t MulDiv16(int16_t a, int16_t b, int16_t c) {
  // The product of two 16-bit values plus half a divisor fits in 32 bits, so no wider type is
  // needed here.
  const int32_t p = int32_t{a} * b;
  if (c == 0) return p < 0 ? -0x7FFF : 0x7FFF;
  const int32_t half = std::abs(int32_t{c}) / 2;
  const int32_t q = (p < 0 ? p - half : p + half) / c;
  return static_cast<int16_t>(std::clamp<int32_t>(q, -0x8000, 0x7FFF));
}

bool IntersectRect16(const CVRECT& a, const CVRECT& b, CVRECT* out) {
  CVRECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
  // Rectangles that merely touch count as empty, and an empty result is stored as four zeros.
  if (r.left >= r.right || r.top >= r.bottom) r = CVRECT{0, 0, 0, 0};
  *out = r;
  return r.right > r.left;
}

int ClipLine(int16_t* px0, int16_t* py0, int16_t* px1, int16_t* py1, const CVRECT& box) {
  int32_t x0 = *px0, y0 = *py0, x1 = *px1, y1 = *py1;
  // The window of each axis: the line's end bound is exclusive.
  auto window = [](int32_t a, int32_t b, int32_t lo, int32_t hi, int32_t* wlo, int32_t* whi) {
    // With bounds 0 to 100, a line going right may end at 100, since that pixel is not drawn.
    // Going left it may end at -1, and a line constant on this axis must lie within 0 to 99.
    if (a < b) *wlo = lo, *whi = hi;
    else if (a > b) *wlo = lo - 1, *whi = hi - 1;
    else *wlo = lo, *whi = hi - 1;
  };
  int32_t xmin, xmax, ymin, ymax;
  window(x0, x1, box.left, box.right, &xmin, &xmax);
  window(y0, y1, box.top, box.bottom, &ymin, &ymax);
  enum { kAbove = 1, kRight = 2, kBelow = 4, kLeft = 8 };
  auto code = [&](int32_t x, int32_t y) {
    return (y < ymin ? kAbove : y > ymax ? kBelow : 0) | (x < xmin ? kLeft : x > xmax ? kRight : 0);
  };
  int c0 = code(x0, y0), c1 = code(x1, y1);
  for (int guard = 0; guard < 8 && (c0 | c1); ++guard) {
    // Both ends lie beyond the same side, so no part can be inside. Past this test the side being
    // cut separates the two ends, so the divisor below is not zero.
    if (c0 & c1) return 1;
    const bool first = c0 != 0;
    const int c = first ? c0 : c1;
    int32_t x, y;
    if (c & kAbove) {
      y = ymin, x = x0 + MulDivRound(x1 - x0, ymin - y0, y1 - y0);
    } else if (c & kBelow) {
      y = ymax, x = x0 + MulDivRound(x1 - x0, ymax - y0, y1 - y0);
    } else if (c & kLeft) {
      // From (-10, 0) to (10, 20) with xmin 0, the crossing is y = 0 + 20 x 10 / 20 = 10, so the
      // line now starts at (0, 10).
      x = xmin, y = y0 + MulDivRound(y1 - y0, xmin - x0, x1 - x0);
    } else {
      x = xmax, y = y0 + MulDivRound(y1 - y0, xmax - x0, x1 - x0);
    }
    // Cut points are held at 0 or more, which turns the -1 limit of a leftward or upward line into
    // 0.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (first) {
      x0 = x, y0 = y, c0 = code(x0, y0);
    } else {
      x1 = x, y1 = y, c1 = code(x1, y1);
    }
  }
  // A line still outside after eight cuts counts as gone. The caller's points are changed only on
  // success.
  if (c0 | c1) return 1;
  *px0 = static_cast<int16_t>(x0), *py0 = static_cast<int16_t>(y0);
  *px1 = static_cast<int16_t>(x1), *py1 = static_cast<int16_t>(y1);
  return 0;
}

void SetupSliceLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, bool reverse, SliceLine* out) {
  bool swapped = false;
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    swapped = true;
  }
  // A line already running left to right needs no reversal, so the flag matters only after a swap.
  reverse = reverse && swapped;
  const int32_t dx = x1 - x0, dy = y1 - y0, ady = std::abs(dy);
  const int32_t major = std::max(dx, ady), minor = std::min(dx, ady);
  const int Y = dx < ady;
  const int m = dy < 0 ? -1 : 1;
  // D is set when diagonal steps outnumber straight ones; r counts the rarer kind, and each of
  // those ends a run.
  const int D = major - minor < minor;
  int32_t r = D ? major - minor : minor;
  const int H = major != 2 * r;
  const int down = dy >= 0;
  const int o = Y ? m : 0;
  // (f4, u) is the straight step and (v, w) the diagonal one. They trade places when dy is
  // negative and the major length is exactly twice the minor.
  const int f4 = (!H && dy < 0) || !Y;
  const int u = (H || down) ? o : m;
  const int v = H || down || !Y;
  const int w = (H || down) ? m : o;
  int sx, sy, ax, ay;
  if (!D) {
    // The adjustment is the difference between the two steps: the last pixel's run step plus the
    // adjustment adds up to the rarer step.
    sx = f4, sy = u, ax = v - f4, ay = w - u;
  } else {
    sx = v, sy = w, ax = f4 - v, ay = u - w;
  }
  SliceLine l{};
  int32_t first, last, slices = 0, whole = 0, b = 0;
  if (r == 0) {
    // Level, upright and exactly diagonal lines, and single points, are one run with no change of
    // step.
    first = major, last = 0;
  } else {
    whole = major / r;
    slices = r - 1;
    first = last = whole / 2;
    // b is what remains after two half runs and r - 1 full ones. For (0, 0) to (11, 3), whole is
    // 3, the end runs start at 1 and b is 11 - 2 - 6 = 3; both ends then grow to 2 and the last
    // pixel goes to a slice, giving runs 2, 3, 4, 2.
    b = major - 2 * (whole / 2) - (r - 1) * whole;
    if (b > 1) {
      first = last = whole / 2 + 1;
      b -= 2;
    } else if (b == 1) {
      if (D == (dy < 0 ? H : Y))
        last = whole / 2 + 1;
      else
        first = whole / 2 + 1;
      b = 0;
    }
  }
  l.errorAddNegative = static_cast<int16_t>(2 * b);
  l.errorAddNonNegative = static_cast<int16_t>(2 * b - 2 * r);
  // The error term spreads the b spare pixels over the slices: a slice entered with a negative
  // error has wholeRun pixels, otherwise one more.
  l.errorStart = static_cast<int16_t>(4 * b - 2 * r);
  l.slices = static_cast<int16_t>(slices);
  l.wholeRun = static_cast<int16_t>(whole);
  if (!reverse) {
    l.x0 = x0, l.y0 = y0, l.x1 = x1, l.y1 = y1;
  } else {
    // Walking from the other end negates the steps and exchanges the end runs.
    l.x0 = x1, l.y0 = y1, l.x1 = x0, l.y1 = y0;
    sx = -sx, sy = -sy, ax = -ax, ay = -ay;
    std::swap(first, last);
  }
  l.firstRun = static_cast<int16_t>(first);
  l.lastRun = static_cast<int16_t>(last);
  l.runStepX = static_cast<int16_t>(sx), l.runStepY = static_cast<int16_t>(sy);
  l.adjustX = static_cast<int16_t>(ax), l.adjustY = static_cast<int16_t>(ay);
  // Each step is -1, 0 or 1 and is stored plus one in two bits: steps 1, 0, 0, 1 pack to 0x96.
  l.stepCode = static_cast<uint8_t>((sx + 1) << 6 | (sy + 1) << 4 | (ax + 1) << 2 | (ay + 1));
  *out = l;
}

namespace {

// Walks a slice line run by run: the first run, the full slices, the last.
class RunWalker {
 public:
  // Keeps a reference, so the slice line must outlive the walker.
  explicit RunWalker(const SliceLine& l) : l_(l), e_(l.errorStart) {}
  int runs() const { return l_.slices + 2; }
  // The length of run k, taken in order; slices update the error term.
  int32_t Enter(int k) {
    if (k == 0) return std::max<int16_t>(l_.firstRun, 0);
    if (k == l_.slices + 1) return std::max<int16_t>(l_.lastRun, 0);
    const int32_t len = e_ < 0 ? l_.wholeRun : l_.wholeRun + 1;
    e_ = static_cast<int16_t>(e_ + (e_ < 0 ? l_.errorAddNegative : l_.errorAddNonNegative));
    return std::max<int32_t>(len, 0);
  }
  int16_t error() const { return e_; }

 private:
  const SliceLine& l_;
  int16_t e_;
};

}  // namespace

void SliceFirstPixel(const SliceLine& l, int16_t* x, int16_t* y) {
  // An empty first run takes no step after it: the first pixel drawn is
  // the start whatever run it belongs to.
  *x = l.x0, *y = l.y0;
}

uint32_t SlicePixelCount(const SliceLine& l) {
  RunWalker w(l);
  uint32_t n = 0;
  for (int k = 0; k < w.runs(); ++k) n += static_cast<uint32_t>(w.Enter(k));
  return n;
}

// Steps through the pixels until one falls outside the rows. If the very first one does, the piece
// is empty and the line comes back unchanged, so a caller that loops must change the rows to make
// progress.
int ClipSliceLine(int16_t first_row, int16_t last_row, SliceLine* line, SliceLine* piece) {
  const SliceLine l = *line;
  *piece = l;
  RunWalker w(l);
  const int n = l.slices;
  int32_t x = l.x0, y = l.y0;
  int32_t previous = 0;  // length of the run before the current one
  for (int k = 0; k < w.runs(); ++k) {
    // Saved before Enter advances it, for the case where run k passes whole to the remainder.
    const int16_t e_before = w.error();
    const int32_t len = w.Enter(k);
    for (int32_t j = 0; j < len; ++j) {
      if (y >= first_row && y <= last_row) {
        x += l.runStepX, y += l.runStepY;
        continue;
      }
      SliceLine rest = l;
      if (j > 0 || k == 0) {
        // Cut inside run k: the piece ends with its first j pixels.
        piece->firstRun = static_cast<int16_t>(k == 0 ? j : l.firstRun);
        piece->slices = static_cast<int16_t>(k == 0 ? 0 : k - 1);
        piece->lastRun = static_cast<int16_t>(k == 0 ? 0 : j);
        rest.x0 = static_cast<int16_t>(x), rest.y0 = static_cast<int16_t>(y);
        rest.firstRun = static_cast<int16_t>(len - j);
        rest.slices = static_cast<int16_t>(k == 0 ? n : k <= n ? n - k : 0);
        rest.lastRun = k == n + 1 ? 0 : l.lastRun;
        // The rest of run k becomes a first run, so the next slice needs the error as it stands
        // after run k. Cutting runs 2, 3, 3, 2 after three pixels leaves a piece of 2, 1 and a
        // remainder of 2, 3, 2.
        rest.errorStart = w.error();
      } else {
        // Run k - 1 ended inside: the cut falls on the step between runs,
        // and the rest starts at run k's first pixel with an empty first
        // run (which takes no step).
        piece->firstRun = l.firstRun;
        piece->slices = static_cast<int16_t>(k >= 2 ? k - 2 : 0);
        piece->lastRun = static_cast<int16_t>(k >= 2 ? previous : 0);
        rest.x0 = static_cast<int16_t>(x), rest.y0 = static_cast<int16_t>(y);
        rest.firstRun = 0;
        rest.slices = static_cast<int16_t>(k <= n ? n - k + 1 : 0);
        // Run k is still to be walked as a slice, so its error must be the one from before it was
        // entered.
        rest.errorStart = e_before;
      }
      piece->x1 = rest.x0, piece->y1 = rest.y0;
      *line = rest;
      return 1;
    }
    previous = len;
    // Every run but the last ends with the slice-end step; an empty first
    // run takes none.
    if (k + 1 < w.runs() && (k > 0 || len > 0)) x += l.adjustX, y += l.adjustY;
  }
  // No pixel fell outside: the piece is the whole line and the caller's line is left as it was.
  return 0;
}

bool IsAxisRectangle(const CVPOINT* p, CVRECT* bounds) {
  bool axis;
  // The first side decides which of the two tracing orders to test. The bounds are written even
  // when the answer is false.
  if (p[0].y != p[1].y)
    axis = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  else
    axis = p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  bounds->left = std::min(p[0].x, p[2].x);
  bounds->top = std::min(p[0].y, p[2].y);
  bounds->right = std::max(p[0].x, p[2].x);
  bounds->bottom = std::max(p[0].y, p[2].y);
  return axis;
}
