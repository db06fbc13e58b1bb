// Pixels, lines, rectangles, raster operations and icons.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/ui/gdi_internal.h"

namespace ui {

using namespace detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Any raster operation as a truth table over (pattern, source, destination)
// bits; one-bit values are widened so the same table serves both depths.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  // The codes listed here give the same answer as the loop below, without running it. For example
  // 0xCC has bits 2, 3, 6 and 7 set, which are exactly the rows where s is 1.
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0x55: return ~d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    default: break;
  }
  // Each set bit i of the code adds one row of the table: bit 2 of i chooses p or its complement,
  // bit 1 does so for s and bit 0 for d. Code 0x22 has rows 1 and 5 set, which together give ~s &
  // d.
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (code >> i & 1) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return out;
}

// Same idea with four rows over (pen, destination). The mix modes count from 1, so one is taken
// off to get the table: R2_XORPEN is 7, giving 6, rows 1 and 2, which is p ^ d. R2_COPYPEN is 13,
// giving 12, and returns early.
uint32_t Rop2(int r2, uint32_t p, uint32_t d) {
  int code = (r2 - 1) & 15;
  if (code == 12) return p;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i)
    if (code >> i & 1) out |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  return out;
}

// On a monochrome surface only bit 0 of the value counts; it becomes all ones or all zeros so that
// complements and masks act on it as on a colour.
uint32_t Widen(const Surface& s, uint32_t v) { return s.mono() ? (v & 1 ? ~0u : 0u) : v; }
// Must follow the raster operation before Set: a complement also sets the bits above the colour.
// ~0x00FF00 is 0xFFFF00FF and is cut to 0xFF00FF here.
uint32_t Narrow(const Surface& s, uint32_t v) { return s.mono() ? (v & 1) : (v & 0xFFFFFF); }

// What is added to logical co-ordinates to reach surface pixels. It only shifts; scaling is left
// to PageBox in Blt.
POINT Offset(const Dc& d) { return POINT{d.origin.x + d.st.viewport.x, d.origin.y + d.st.viewport.y}; }

// Right and bottom are excluded, so an empty rectangle contains no point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Plots one pen pixel (device co-ordinates) under the context's mix.
void Plot(Dc& d, const RECT& clip, int x, int y, uint32_t value) {
  // The clip is passed in already computed, so a line or fill works it out once and not per pixel.
  // The context must have a surface; callers check that first.
  if (!Inside(clip, x, y)) return;
  Surface& s = *d.surface;
  s.Set(x, y, Narrow(s, Rop2(d.st.rop2, Widen(s, value), Widen(s, s.Get(x, y)))));
}

// The rectangle is already in device co-ordinates. The source operand is passed as 0, so the code
// given must not depend on a source. Empty or inverted rectangles end up with no rows or columns
// to visit.
void FillDevice(Dc& d, RECT r, uint32_t p, uint8_t rop) {
  RECT c = EffectiveClip(d);
  r.left = std::max(r.left, c.left), r.top = std::max(r.top, c.top);
  r.right = std::min(r.right, c.right), r.bottom = std::min(r.bottom, c.bottom);
  Surface& s = *d.surface;
  uint32_t wp = Widen(s, p);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) s.Set(x, y, Narrow(s, Rop3(rop, wp, 0, Widen(s, s.Get(x, y)))));
}

// The defaults describe a pen that draws nothing, which lets PenOf return early. The value is in
// the surface's own pixel format, not a COLORREF.
struct PenInfo {
  bool null = true;
  uint32_t value = 0;
  int width = 1;
  std::vector<int> dashes;  // on, off, on, off ... pixels
};

PenInfo PenOf(Dc& d) {
  PenInfo pi;
  auto* p = ObjAs<PenObj>(d.st.pen, ObjKind::Pen);
  if (!p || p->lp.lopnStyle == PS_NULL || !d.surface) return pi;
  pi.null = false;
  pi.value = d.surface->FromColorref(p->lp.lopnColor);
  // A width of 0 still means a line one pixel wide.
  pi.width = std::max<LONG>(1, p->lp.lopnWidth.x);
  // The lengths alternate between drawn and skipped pixels, so PS_DASH repeats every 24 pixels: 18
  // on, 6 off.
  switch (p->lp.lopnStyle) {
    case PS_DASH: pi.dashes = {18, 6}; break;
    case PS_DOT: pi.dashes = {3, 3}; break;
    case PS_DASHDOT: pi.dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: pi.dashes = {9, 3, 3, 3, 3, 3}; break;
    default: break;
  }
  if (pi.width > 1) pi.dashes.clear();  // wide pens draw solid
  return pi;
}

// A line in device co-ordinates, without its last point; `step` counts
// pixels along a styled pen across the segments of one figure.
void Line(Dc& d, const PenInfo& pen, int x0, int y0, int x1, int y1, int* step) {
  // Bresenham's method with one error term for both axes; dy is kept negative. From (0,0) to
  // (3,1), dx is 3, dy is -1 and err starts at 2; the loop plots (0,0), (1,0) and (2,1), then
  // stops on reaching (3,1). Equal end points plot nothing.
  RECT clip = EffectiveClip(d);
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int period = 0;
  for (int v : pen.dashes) period += v;
  uint32_t gap = d.surface->FromColorref(d.st.bk);
  while (x0 != x1 || y0 != y1) {
    bool on = true;
    if (period) {
      // Finds the dash the current pixel falls in; even entries are drawn, odd ones are gaps. For
      // PS_DASHDOT the period is 24: step 16 loses 9, then 6, leaving 1 in entry 2, so the pixel
      // is on. As pos is below the period, the walk ends inside the list.
      int pos = (*step)++ % period, i = 0;
      while (pos >= pen.dashes[i]) pos -= pen.dashes[i++];
      on = i % 2 == 0;
    }
    // Gaps are painted in the background colour in OPAQUE mode and left alone otherwise.
    if (on || d.st.bk_mode == OPAQUE) {
      uint32_t v = on ? pen.value : gap;
      if (pen.width == 1) {
        Plot(d, clip, x0, y0, v);
      } else {
        // A wide pen stamps a square at each step. Width 3 covers one pixel either side of the
        // point; width 4 covers two before and one after.
        int h = pen.width / 2;
        for (int yy = y0 - h; yy < y0 - h + pen.width; ++yy)
          for (int xx = x0 - h; xx < x0 - h + pen.width; ++xx) Plot(d, clip, xx, yy, v);
      }
    }
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// For calls that must fail when there is no surface to read or write. The other drawing calls use
// DcOf and treat a missing surface as success.
Dc* Drawable(HDC dc) {
  Dc* d = DcOf(dc);
  return d && d->surface ? d : nullptr;
}

// Converts a source pixel to the destination's depth the way blits do:
// monochrome to colour takes the destination's text (0) and background (1)
// colours; colour to monochrome gives 1 where the source shows its own
// context's background colour.
struct SourceConv {
  // With both mono flags unset, as in the default object, values pass through unchanged. The
  // source pointer is needed only when the palette is used.
  const Surface* src = nullptr;
  bool src_mono = false, dst_mono = false, palette = false;
  uint32_t text = 0, bk = 0, src_bk = 0;
  // text and bk are in the destination's format because they are returned as pixels, while src_bk
  // is in the source's format because it is compared with raw source pixels.
  uint32_t operator()(uint32_t v) const {
    if (src_mono && !dst_mono) return palette ? src->palette[v & 1] : (v & 1 ? bk : text);
    if (!src_mono && dst_mono) return v == src_bk ? 1u : 0u;
    return v;
  }
};

// The shared core of the block transfers. The caller holds the lock and has checked that dst has a
// surface. FALSE means that the operation needs a source and none was given.
BOOL Blt(Dc& dst, int x, int y, int cx, int cy, const Surface* src, POINT src_off, int sx, int sy, int scx,
         int scy, DWORD rop, const SourceConv& conv) {
  // The truth table sits in bits 16 to 23 of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  // Rows two apart, picked by 0x33, differ only in the source bit; if any such pair disagrees, the
  // result depends on the source. For 0xCC the test gives 0x33, for 0xF0 it gives 0.
  bool uses_src = ((code >> 2) ^ code) & 0x33;
  if (uses_src && !src) return FALSE;
  bool hollow = false;
  uint32_t pat = BrushValue(dst, dst.st.brush, &hollow);
  // With no source in play its extents follow the destination, so an unused size of zero cannot
  // end the call and no mirroring arises.
  if (!uses_src) scx = cx, scy = cy;
  if (cx == 0 || cy == 0 || scx == 0 || scy == 0) return TRUE;
  // Two negative extents cancel out; the picture is mirrored only when the signs differ. This has
  // to be decided before the extents are made positive below.
  bool mirror_x = (cx < 0) != (scx < 0), mirror_y = (cy < 0) != (scy < 0);
  // A negative extent runs from its origin backwards, the origin included.
  if (cx < 0) x += cx + 1, cx = -cx;
  // For example y 10 with cy -3 becomes y 8 with cy 3, which is rows 8 to 10.
  if (cy < 0) y += cy + 1, cy = -cy;
  if (scx < 0) sx += scx + 1, scx = -scx;
  if (scy < 0) sy += scy + 1, scy = -scy;
  // In advanced mode the destination box goes through the page transform while the source extents
  // stay as given, so the sampling below stretches the source over the transformed box.
  if (dst.st.graphics_mode == GM_ADVANCED) {
    const RECT box = PageBox(dst.st, RECT{x, y, x + cx, y + cy});
    x = box.left, y = box.top, cx = box.right - box.left, cy = box.bottom - box.top;
    if (!uses_src) scx = cx, scy = cy;
    if (cx == 0 || cy == 0) return TRUE;
  }
  POINT off = Offset(dst);
  RECT clip = EffectiveClip(dst);
  Surface& ds = *dst.surface;
  uint32_t wp = Widen(ds, pat);
  // Only the rows and columns inside the clip are visited.
  const int64_t ox = int64_t{x} + off.x, oy = int64_t{y} + off.y;
  // The bounds count from the destination's own edge, so scaling still starts at its first row
  // when the top is clipped off. With oy -5, cy 20 and a clip from 0 to 10, rows 5 to 14 are
  // visited. A clip that misses the box gives equal bounds. The 64-bit sums keep far-off
  // co-ordinates from overflowing.
  const int j0 = static_cast<int>(std::clamp<int64_t>(clip.top - oy, 0, cy));
  const int j1 = static_cast<int>(std::clamp<int64_t>(clip.bottom - oy, 0, cy));
  const int i0 = static_cast<int>(std::clamp<int64_t>(clip.left - ox, 0, cx));
  const int i1 = static_cast<int>(std::clamp<int64_t>(clip.right - ox, 0, cx));
  // An operation that reads neither the source nor the destination paints
  // one value: whole rows at once (a page-sized canvas is cleared this way).
  const bool uses_dst = ((code >> 1) ^ code) & 0x55;
  // PATCOPY, BLACKNESS and WHITENESS come this way; DSTINVERT does not, as it reads the
  // destination.
  if (!uses_src && !uses_dst) {
    const uint32_t v = Narrow(ds, Rop3(code, wp, 0, 0));
    for (int j = j0; j < j1; ++j) ds.Fill(static_cast<int>(oy + j), static_cast<int>(ox + i0), static_cast<int>(ox + i1), v);
    return TRUE;
  }
  for (int j = j0; j < j1; ++j) {
    int dy = static_cast<int>(oy + j);
    // Samples at pixel centres. Stretching 2 rows to 4 takes source rows 0, 0, 1, 1; shrinking 4
    // rows to 2 takes rows 1 and 3.
    int sj = int((int64_t(2 * j + 1) * scy) / (2 * int64_t(cy)));
    if (mirror_y) sj = scy - 1 - sj;
    int syy = sy + sj + src_off.y;
    for (int i = i0; i < i1; ++i) {
      int dx = static_cast<int>(ox + i);
      uint32_t s = 0;
      if (uses_src) {
        int si = int((int64_t(2 * i + 1) * scx) / (2 * int64_t(cx)));
        if (mirror_x) si = scx - 1 - si;
        int sxx = sx + si + src_off.x;
        // Where the source rectangle reaches past its surface, the destination pixel is left as it
        // was.
        if (sxx < 0 || syy < 0 || sxx >= src->width() || syy >= src->height()) continue;
        // The pixel is converted to the destination's depth first and widened by the destination's
        // rule, so all three operands have the same form.
        s = Widen(ds, conv(src->Get(sxx, syy)));
      }
      ds.Set(dx, dy, Narrow(ds, Rop3(code, wp, s, Widen(ds, ds.Get(dx, dy)))));
    }
  }
  return TRUE;
}

}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
  Lock g(GdiLock());
  Dc* d = Drawable(dc);
  if (!d) return CLR_INVALID;
  POINT o = Offset(*d);
  RECT clip = EffectiveClip(*d);
  if (!Inside(clip, x + o.x, y + o.y)) return CLR_INVALID;
  d->surface->Set(x + o.x, y + o.y, d->surface->FromColorref(c));
  // Reads the pixel back, so the answer is the colour the surface holds after conversion, not the
  // one passed in.
  return d->surface->ToColorref(d->surface->Get(x + o.x, y + o.y));
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Lock g(GdiLock());
  Dc* d = Drawable(dc);
  if (!d) return CLR_INVALID;
  POINT o = Offset(*d);
  RECT clip = EffectiveClip(*d);
  // The clip applies to reading too: a pixel outside it cannot be read even if the surface has it.
  if (!Inside(clip, x + o.x, y + o.y)) return CLR_INVALID;
  return d->surface->ToColorref(d->surface->Get(x + o.x, y + o.y));
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (old) *old = d->st.pos;
  // The position is stored in logical co-ordinates; LineTo adds the offset when it draws, so a
  // viewport change in between moves the start point too.
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (d->surface) {
    PenInfo pen = PenOf(*d);
    if (!pen.null) {
      POINT o = Offset(*d);
      // The dash pattern starts afresh with each LineTo, while Polyline carries it on from one
      // segment to the next.
      int step = 0;
      Line(*d, pen, d->st.pos.x + o.x, d->st.pos.y + o.y, x + o.x, y + o.y, &step);
    }
  }
  // The position moves even when nothing was drawn, so a chain of calls keeps its shape with a
  // null pen.
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !points || count < 2) return FALSE;
  if (!d->surface) return TRUE;
  PenInfo pen = PenOf(*d);
  if (pen.null) return TRUE;
  // The current position is neither used nor changed. Each segment leaves out its last point,
  // which the next segment plots as its first; the end of the whole figure stays unplotted.
  POINT o = Offset(*d);
  int step = 0;
  for (int i = 1; i < count; ++i)
    Line(*d, pen, points[i - 1].x + o.x, points[i - 1].y + o.y, points[i].x + o.x, points[i].y + o.y, &step);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (!d->surface) return TRUE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  POINT o = Offset(*d);
  PenInfo pen = PenOf(*d);
  bool hollow = false;
  uint32_t brush = BrushValue(*d, d->st.brush, &hollow);
  int w = pen.null ? 0 : pen.width;
  if (!hollow) {
    // Right and bottom are excluded. For a box from 0 to 10, a one-pixel pen covers 0 and 9 and
    // the brush fills 1 to 8. With a null pen the brush fills 0 to 8, one pixel short on the right
    // and bottom.
    RECT in = pen.null ? RECT{left, top, right - 1, bottom - 1} : RECT{left + w, top + w, right - w, bottom - w};
    in.left += o.x, in.right += o.x, in.top += o.y, in.bottom += o.y;
    // The interior takes the pen's mix too.
    RECT clip = EffectiveClip(*d);
    for (int yy = std::max(in.top, clip.top); yy < std::min(in.bottom, clip.bottom); ++yy)
      for (int xx = std::max(in.left, clip.left); xx < std::min(in.right, clip.right); ++xx)
        Plot(*d, clip, xx, yy, brush);
  }
  if (!pen.null) {
    // Drawing a wide pen as nested one-pixel rings keeps it inside the rectangle; Line would
    // centre it on the edge.
    PenInfo thin = pen;
    thin.width = 1;
    int step = 0;
    for (int k = 0; k < w; ++k) {  // an inside frame, one ring per pixel of width
      int l = left + k + o.x, t = top + k + o.y, r = right - 1 - k + o.x, b = bottom - 1 - k + o.y;
      // Ends the rings once they would cross, when the pen is wider than the box can hold. In a 4
      // by 4 box the rings k = 0 and 1 are drawn and k = 2 stops.
      if (r < l || b < t) break;
      Line(*d, thin, l, t, r, t, &step);
      Line(*d, thin, r, t, r, b, &step);
      Line(*d, thin, r, b, l, b, &step);
      Line(*d, thin, l, b, l, t, &step);
      // In a ring of a single pixel all four lines start where they end and plot nothing, so the
      // pixel is plotted here.
      if (l == r || t == b) Plot(*d, EffectiveClip(*d), r, b, thin.value);
    }
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // Unlike Rectangle, swapped corners are not put in order: an empty or inverted box succeeds and
  // draws nothing.
  if (!d->surface || right - left < 1 || bottom - top < 1) return TRUE;
  POINT o = Offset(*d);
  PenInfo pen = PenOf(*d);
  bool hollow = false;
  uint32_t brush = BrushValue(*d, d->st.brush, &hollow);
  RECT clip = EffectiveClip(*d);
  // The centre is that of the pixels covered. A box from 0 to 10 covers pixels 0 to 9, so the
  // centre is 4.5 and the radius 5.
  double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  auto inside = [&](double px, double py, double shrink) {
    double a = rx - shrink, b = ry - shrink;
    // A pen as wide as the radius leaves no interior, so every pixel counts as edge; this also
    // avoids dividing by zero.
    if (a <= 0 || b <= 0) return false;
    double ex = (px - cx) / a, ey = (py - cy) / b;
    return ex * ex + ey * ey <= 1.0;
  };
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (!inside(x, y, 0)) continue;
      // The outline is the band between the full ellipse and one shrunk by the pen width, so it
      // stays inside the box and dashes play no part.
      bool edge = !pen.null && !inside(x, y, pen.width);
      if (edge)
        Plot(*d, clip, x + o.x, y + o.y, pen.value);
      else if (!hollow)
        Plot(*d, clip, x + o.x, y + o.y, brush);
    }
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !rect) return 0;
  if (!d->surface) return 1;
  bool hollow = false;
  uint32_t v = BrushValue(*d, brush, &hollow);
  // A hollow brush paints nothing but still counts as success; 0 is kept for a bad context or a
  // null rectangle.
  if (hollow) return 1;
  POINT o = Offset(*d);
  // 0xF0 copies the pattern, so the pen's mix mode has no influence here.
  FillDevice(*d, RECT{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y}, v, 0xF0);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  const RECT& r = *rect;
  // Four strips one pixel thick. They overlap at the corners, which does no harm because FillRect
  // overwrites.
  RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top, r.left + 1, r.bottom},
                   {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& s : sides) FillRect(dc, &s, brush);
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  // An inverted rectangle is not skipped as in FillRect: its negative extents make Blt run
  // backwards from the origin.
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !rect) return FALSE;
  if (!d->surface) return TRUE;
  POINT o = Offset(*d);
  RECT clip = EffectiveClip(*d);
  Surface& s = *d->surface;
  // Every other pixel of the border is inverted, so drawing it twice
  // leaves the picture as it was.
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) == 0 && Inside(clip, x + o.x, y + o.y))
      s.Set(x + o.x, y + o.y, Narrow(s, ~Widen(s, s.Get(x + o.x, y + o.y))));
  };
  const RECT& r = *rect;
  // The rows include the corners, so the columns start one below the top and stop one above the
  // bottom; flipping a corner again would undo it.
  for (int x = r.left; x < r.right; ++x) flip(x, r.top), flip(x, r.bottom - 1);
  for (int y = r.top + 1; y < r.bottom - 1; ++y) flip(r.left, y), flip(r.right - 1, y);
  return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  // Works on a copy that each ring shrinks, so the inner ring falls inside the outer one. The
  // caller's rectangle changes only with BF_ADJUST.
  RECT r = *rect;
  auto ring = [&](COLORREF tl, COLORREF br) {
    HBRUSH a = CreateSolidBrush(tl), b = CreateSolidBrush(br);
    if (flags & BF_TOP) {
      RECT s{r.left, r.top, r.right, r.top + 1};
      FillRect(dc, &s, a);
    }
    if (flags & BF_LEFT) {
      RECT s{r.left, r.top, r.left + 1, r.bottom};
      FillRect(dc, &s, a);
    }
    // Bottom and right are painted after top and left, so they own the two corners where the
    // colours meet.
    if (flags & BF_BOTTOM) {
      RECT s{r.left, r.bottom - 1, r.right, r.bottom};
      FillRect(dc, &s, b);
    }
    if (flags & BF_RIGHT) {
      RECT s{r.right - 1, r.top, r.right, r.bottom};
      FillRect(dc, &s, b);
    }
    DeleteObject(a);
    DeleteObject(b);
    // Only the sides that were drawn move inwards; the others stay flush with the rectangle.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  };
  if (edge & BDR_RAISEDOUTER)
    ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  else if (edge & BDR_SUNKENOUTER)
    ring(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
  if (edge & BDR_RAISEDINNER)
    ring(GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
  else if (edge & BDR_SUNKENINNER)
    ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  // Fills what the rings left. A 20 by 20 box with an outer and an inner ring on all sides is
  // filled from 2 to 18.
  if (flags & BF_MIDDLE) FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (!d->surface) return TRUE;
  // With no source passed, an operation that reads one makes Blt return FALSE.
  return Blt(*d, x, y, cx, cy, nullptr, POINT{}, 0, 0, cx, cy, rop, SourceConv{});
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop) {
  Lock g(GdiLock());
  Dc* d = DcOf(dst);
  if (!d) return FALSE;
  if (!d->surface) return TRUE;
  Dc* s = src ? DcOf(src) : nullptr;
  // A null source is accepted for operations that need none, but a handle that names no context
  // fails.
  if (src && !s) return FALSE;
  SourceConv conv;
  const Surface* ss = s ? s->surface.get() : nullptr;
  if (ss) {
    conv.src = ss;
    conv.src_mono = ss->mono();
    conv.dst_mono = d->surface->mono();
    auto* bm = ObjAs<BitmapObj>(s->st.bitmap, ObjKind::Bitmap);
    // A monochrome DIB brings its own two colours; other monochrome bitmaps take the destination's
    // text and background colours.
    conv.palette = bm && bm->dib;
    conv.text = d->surface->FromColorref(d->st.text);
    conv.bk = d->surface->FromColorref(d->st.bk);
    conv.src_bk = ss->FromColorref(s->st.bk);
  }
  return Blt(*d, x, y, cx, cy, ss, s ? Offset(*s) : POINT{}, sx, sy, scx, scy, rop, conv);
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
  // Equal extents map each pixel to itself, and as a negative extent is negative on both sides,
  // nothing is mirrored.
  return StretchBlt(dst, x, y, cx, cy, src, sx, sy, cx, cy, rop);
}

int StretchDIBits(HDC dst, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* info, UINT, DWORD rop) {
  if (!bits || !info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A negative height marks rows stored top-down; the sign is passed on to the Surface and only
  // the size is used from here.
  LONG w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  int bpp = h.biBitCount;
  if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB || w <= 0 || ht <= 0 || w > 32768 ||
      ht > 32768)
    return 0;
  Surface src(w, ht, bpp, h.biHeight > 0);
  // The whole image is copied even when a small part is drawn, so bits must hold every row the
  // header describes.
  std::copy_n(static_cast<const uint8_t*>(bits), src.size_bytes(), src.bits());
  if (bpp == 1)
    for (int i = 0; i < 2; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      // Red goes highest: red 0x12, green 0x34, blue 0x56 gives 0x123456. SourceConv returns this
      // entry directly as the pixel.
      src.palette[i] = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
    }
  Lock g(GdiLock());
  Dc* d = DcOf(dst);
  if (!d) return 0;
  if (!d->surface) return cy;
  SourceConv conv;
  conv.src = &src;
  conv.src_mono = bpp == 1;
  conv.dst_mono = d->surface->mono();
  conv.palette = true;
  // There is no source context to supply a background, so white takes that role: on a monochrome
  // destination white becomes 1 and other colours 0.
  conv.src_bk = 0xFFFFFF;
  // The source rectangle of a bottom-up bitmap is measured from its bottom.
  int top = h.biHeight > 0 ? ht - sy - scy : sy;
  // For a bottom-up bitmap of 100 rows, sy 0 with scy 20 gives top 80, the lowest 20 rows of the
  // picture.
  return Blt(*d, x, y, cx, cy, &src, POINT{}, sx, top, scx, scy, rop, conv) ? cy : 0;
}

// Draws the icon at its own size, pixel by pixel through its alpha; nothing is scaled.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  auto* ic = ObjAs<IconObj>(icon, ObjKind::Icon);
  if (!d || !ic) return FALSE;
  if (!d->surface) return TRUE;
  POINT o = Offset(*d);
  RECT clip = EffectiveClip(*d);
  const Surface& p = *ic->pixels;
  Surface& s = *d->surface;
  for (int j = 0; j < p.height(); ++j)
    for (int i = 0; i < p.width(); ++i) {
      int dx = x + i + o.x, dy = y + j + o.y;
      if (!Inside(clip, dx, dy)) continue;
      uint32_t a = p.Alpha(i, j), v = p.Get(i, j);
      if (a == 0) continue;
      if (s.mono()) {
        // One bit cannot be blended, so pixels of at least half opacity are drawn and the rest
        // skipped. FromColorref expects a COLORREF, hence the swap of red and blue.
        if (a >= 128) s.Set(dx, dy, s.FromColorref(SwapRB(v)));
        continue;
      }
      uint32_t bg = s.Get(dx, dy), out = 0;
      // Blends each channel separately; adding 127 rounds the division. Source 200 over background
      // 100 with alpha 128 gives 38427 / 255 = 150, and alpha 255 gives exactly the source.
      for (int sh = 0; sh < 24; sh += 8) {
        uint32_t c = (((v >> sh) & 0xFF) * a + ((bg >> sh) & 0xFF) * (255 - a) + 127) / 255;
        out |= c << sh;
      }
      s.Set(dx, dy, out);
    }
  return TRUE;
}

}  // namespace ui
