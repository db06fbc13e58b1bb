// Graphics modes, world transforms and the conversions between logical and
// device co-ordinates.
#include <algorithm>
#include <cmath>

#include "platform/ui/gdi_internal.h"

namespace ui {

using namespace detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool Identity(const XFORM& x) {
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

double Determinant(const XFORM& x) { return double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21; }

// lround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp pins a result
// beyond 32 bits to the end of the range instead of letting the cast wrap it.
int Round(double v) {
  return static_cast<int>(std::clamp(std::lround(v), long(INT32_MIN), long(INT32_MAX)));
}

}  // namespace

namespace detail {

// True only for scaling, rotation or shear. A transform that merely shifts by eDx and eDy does not
// count.
bool LinearTransform(const DcState& st) {
  const XFORM& x = st.xform;
  return st.graphics_mode == GM_ADVANCED && !(x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1);
}

void ToPage(const DcState& st, double x, double y, double* px, double* py) {
  if (st.graphics_mode != GM_ADVANCED) {
    *px = x, *py = y;
    return;
  }
  const XFORM& m = st.xform;
  *px = x * m.eM11 + y * m.eM21 + m.eDx;
  *py = x * m.eM12 + y * m.eM22 + m.eDy;
}

// All four corners are mapped because a rotation can swap which one is leftmost or topmost. With
// eM12 = 1, eM21 = -1 and a zero diagonal, {0, 0, 10, 20} becomes {-20, 0, 0, 10}.
RECT PageBox(const DcState& st, RECT r) {
  double xs[4], ys[4];
  const LONG cx[4] = {r.left, r.right, r.left, r.right}, cy[4] = {r.top, r.top, r.bottom, r.bottom};
  for (int i = 0; i < 4; ++i) ToPage(st, cx[i], cy[i], &xs[i], &ys[i]);
  return RECT{Round(*std::min_element(xs, xs + 4)), Round(*std::min_element(ys, ys + 4)),
              Round(*std::max_element(xs, xs + 4)), Round(*std::max_element(ys, ys + 4))};
}

}  // namespace detail

int SetGraphicsMode(HDC dc, int mode) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  // Compatible mode ignores the transform, so the caller must set the identity before going back
  // to it.
  if (mode == GM_COMPATIBLE && !Identity(d->st.xform)) return 0;
  int old = d->st.graphics_mode;
  d->st.graphics_mode = mode;
  return old;
}

int GetGraphicsMode(HDC dc) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  return d ? d->st.graphics_mode : 0;
}

BOOL SetWorldTransform(HDC dc, const XFORM* xform) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !xform || d->st.graphics_mode != GM_ADVANCED) return FALSE;
  const float v[6] = {xform->eM11, xform->eM12, xform->eM21, xform->eM22, xform->eDx, xform->eDy};
  for (float f : v)
    if (!std::isfinite(f)) return FALSE;
  // DPtoLP divides by the determinant, so a transform that cannot be inverted is refused here.
  if (Determinant(*xform) == 0) return FALSE;
  d->st.xform = *xform;
  return TRUE;
}

BOOL GetWorldTransform(HDC dc, XFORM* xform) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !xform) return FALSE;
  *xform = d->st.xform;
  return TRUE;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) {
    double x, y;
    ToPage(d->st, points[i].x, points[i].y, &x, &y);
    // The viewport origin is added after the transform and is not scaled by it. With a scale of 2,
    // eDx = 10 and viewport.x = 5, x = 3 gives 16, then 21.
    points[i] = POINT{Round(x + d->st.viewport.x), Round(y + d->st.viewport.y)};
  }
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || (count > 0 && !points)) return FALSE;
  const XFORM m = d->st.graphics_mode == GM_ADVANCED ? d->st.xform : XFORM{};
  const double det = Determinant(m);
  for (int i = 0; i < count; ++i) {
    // Undoes LPtoDP in reverse order: the offsets come off first, then the inverse matrix applies.
    // In the same example 21 becomes 6, and 6 * 2 / 4 gives 3 again.
    const double x = double(points[i].x) - d->st.viewport.x - m.eDx;
    const double y = double(points[i].y) - d->st.viewport.y - m.eDy;
    points[i] = POINT{Round((x * m.eM22 - y * m.eM21) / det), Round((y * m.eM11 - x * m.eM12) / det)};
  }
  return TRUE;
}

DWORD SetMapperFlags(HDC dc, DWORD flags) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return GDI_ERROR;
  DWORD old = d->st.mapper_flags;
  d->st.mapper_flags = flags;
  return old;
}

BOOL GdiFlush() { return TRUE; }

}  // namespace ui
