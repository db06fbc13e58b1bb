// Device contexts: creation, selection, saved states and attributes.
#include <algorithm>

#include "platform/ui/gdi_internal.h"

namespace ui {

using namespace detail;

// Implements the calls that create, change, query and delete device contexts. A handle is resolved
// with DcOf while GdiLock is held, and an unknown one yields the call's failure value. Selected
// objects carry a `selected` count, which SelectObject, SaveDC, RestoreDC and DeleteDC keep in
// step with the handles in the current state and on the saved stack. Attributes and the clip live
// in `st`, so a save copies them whole, while surface and bounds sit outside it and are derived
// from the selected bitmap.
HDC CreateCompatibleDC(HDC like) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto dc = std::make_unique<Dc>();
  dc->kind = Dc::Memory;
  // A memory context answers its device's page and resolution.
  if (const Dc* ref = like ? DcOf(like) : nullptr)
    dc->page_cx = ref->page_cx, dc->page_cy = ref->page_cy, dc->page_dpi = ref->page_dpi;
  return AddDc(std::move(dc));
}

namespace {

// The caller holds GdiLock. One count is dropped for the current state and one per saved level, so
// a pen selected now and also held by two saved states loses three. Handles that no longer resolve
// are skipped.
void ReleaseSelections(Dc& d) {
  for (HGDIOBJ h : {d.st.pen, d.st.brush, d.st.font, d.st.bitmap})
    if (GdiObject* o = Obj(h)) --o->selected;
  for (auto& s : d.saved)
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
      if (GdiObject* o = Obj(h)) --o->selected;
}

}  // namespace

BOOL DeleteDC(HDC dc) {
  ForgetPrintJob(dc);
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // The counts go first, because the handles to release are read from the context that RemoveDc
  // takes away.
  ReleaseSelections(*d);
  RemoveDc(dc);
  return TRUE;
}

// The kind of the object picks the slot, and the previous handle is returned so that the caller
// can select it back later. A null answer means that nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  GdiObject* o = Obj(obj);
  if (!d || !o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case ObjKind::Pen: slot = &d->st.pen; break;
    case ObjKind::Brush: slot = &d->st.brush; break;
    case ObjKind::Font: slot = &d->st.font; break;
    case ObjKind::Bitmap: {
      if (d->kind != Dc::Memory) return nullptr;
      // Selecting the bitmap this context already holds must succeed here, since its own count
      // would make the check below refuse it.
      if (d->st.bitmap == obj) return obj;
      auto* b = static_cast<BitmapObj*>(o);
      if (b->selected > 0 && !b->stock) return nullptr;  // a bitmap is in one context at a time
      slot = &d->st.bitmap;
      // Drawing follows the bitmap: a 640 by 480 one gives the bounds 0, 0, 640, 480.
      d->surface = b->surface;
      d->bounds = RECT{0, 0, b->surface->width(), b->surface->height()};
      break;
    }
    default: return nullptr;
  }
  HGDIOBJ old = *slot;
  SwapSelection(old, obj);
  *slot = obj;
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->st.pen;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_FONT: return d->st.font;
    case OBJ_BITMAP: return d->st.bitmap;
    default: return nullptr;
  }
}

// Returns the new depth of the stack, so the first save answers 1, a number RestoreDC accepts as a
// level; 0 means failure.
int SaveDC(HDC dc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  // The saved copy takes counts of its own, so an object stays marked as selected even after the
  // current state moves on to another.
  for (HGDIOBJ h : {d->st.pen, d->st.brush, d->st.font, d->st.bitmap})
    if (GdiObject* o = Obj(h)) ++o->selected;
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  int n = static_cast<int>(d->saved.size());
  // A negative number counts back from the newest save: with three saved, -1 means level 3 and -3
  // means level 1. Both 0 and -4 fail the range check.
  int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  // Pops down to and including the wanted level: with three saved, level 2 leaves one. The state
  // being replaced gives up its counts, while the popped one brings along those SaveDC added, so
  // nothing is incremented here.
  while (static_cast<int>(d->saved.size()) >= level) {
    for (HGDIOBJ h : {d->st.pen, d->st.brush, d->st.font, d->st.bitmap})
      if (GdiObject* o = Obj(h)) --o->selected;
    d->st = d->saved.back();
    d->saved.pop_back();
  }
  // Surface and bounds are not part of the saved state, so they are derived again from the
  // restored bitmap.
  if (d->kind == Dc::Memory)
    if (auto* b = ObjAs<BitmapObj>(d->st.bitmap, ObjKind::Bitmap)) {
      d->surface = b->surface;
      d->bounds = RECT{0, 0, b->surface->width(), b->surface->height()};
    }
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  const Dc* d = DcOf(dc);
  if (!d) return 0;
  // A nonzero page width marks a context with page measures of its own. Indexes not listed here,
  // such as BITSPIXEL, fall through to the display values below.
  if (d->page_cx) {
    switch (index) {
      case HORZRES: return d->page_cx;
      case VERTRES: return d->page_cy;
      case LOGPIXELSX:
      case LOGPIXELSY: return d->page_dpi;
      default: break;
    }
  }
  switch (index) {
    case HORZRES: return 1024;
    case VERTRES: return 768;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Makes a setter that returns the previous value and a matching getter. An unknown handle gives a
// zero value, which for a COLORREF looks the same as black.
#define DC_ATTR(Set, Get, type, field)                                 \
  type Set(HDC dc, type v) {                                           \
    std::lock_guard<std::recursive_mutex> g(GdiLock());                \
    Dc* d = DcOf(dc);                                                  \
    if (!d) return type{};                                             \
    type old = d->st.field;                                            \
    d->st.field = v;                                                   \
    return old;                                                        \
  }                                                                    \
  type Get(HDC dc) {                                                   \
    std::lock_guard<std::recursive_mutex> g(GdiLock());                \
    Dc* d = DcOf(dc);                                                  \
    return d ? d->st.field : type{};                                   \
  }

DC_ATTR(SetTextColor, GetTextColor, COLORREF, text)
DC_ATTR(SetBkColor, GetBkColor, COLORREF, bk)
DC_ATTR(SetBkMode, GetBkMode, int, bk_mode)
DC_ATTR(SetROP2, GetROP2, int, rop2)
DC_ATTR(SetTextAlign, GetTextAlign, UINT, align)
#undef DC_ATTR

int SetStretchBltMode(HDC dc, int mode) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  int old = d->st.stretch_mode;
  d->st.stretch_mode = mode;
  return old;
}

// A clip that is already set stays where it is, because IntersectClipRect stores it with the
// viewport origin of that moment added in.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (old) *old = d->st.viewport;
  d->st.viewport = POINT{x, y};
  return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  if (old) *old = d->st.brush_org;
  d->st.brush_org = POINT{x, y};
  return TRUE;
}

// Changes nothing: the answer just tells whether the handle names a brush.
BOOL UnrealizeObject(HGDIOBJ obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return ObjAs<BrushObj>(obj, ObjKind::Brush) ? TRUE : FALSE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !out) return FALSE;
  *out = d->st.viewport;
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  // The clip is kept in surface coordinates: with origin.x 10 and viewport.x 5, a left edge of 0
  // is stored as 15.
  int ox = d->origin.x + d->st.viewport.x, oy = d->origin.y + d->st.viewport.y;
  RECT r{left + ox, top + oy, right + ox, bottom + oy};
  // A later call can shrink the clip but not widen it: 0 to 100 met by 50 to 150 leaves 50 to 100.
  // Rectangles that do not overlap leave right at or below left, which counts as empty.
  if (d->st.has_clip) {
    r.left = std::max(r.left, d->st.clip.left), r.top = std::max(r.top, d->st.clip.top);
    r.right = std::min(r.right, d->st.clip.right), r.bottom = std::min(r.bottom, d->st.clip.bottom);
  }
  d->st.clip = r;
  d->st.has_clip = true;
  RECT e = EffectiveClip(*d);
  return e.right > e.left && e.bottom > e.top ? 2 /* SIMPLEREGION */ : 1 /* NULLREGION */;
}

int GetClipBox(HDC dc, RECT* out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d || !out) return 0;
  RECT e = EffectiveClip(*d);
  // Takes off the offsets that IntersectClipRect adds, so the caller gets the box in its own
  // coordinates.
  int ox = d->origin.x + d->st.viewport.x, oy = d->origin.y + d->st.viewport.y;
  *out = RECT{e.left - ox, e.top - oy, e.right - ox, e.bottom - oy};
  return e.right > e.left && e.bottom > e.top ? 2 : 1;
}

COLORREF GetNearestColor(HDC dc, COLORREF c) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return CLR_INVALID;
  // Without a monochrome surface the colour comes back unchanged apart from its cleared top byte.
  // With one, the round trip through the pixel format gives the colour the surface can really
  // hold.
  if (!d->surface || !d->surface->mono()) return c & 0xFFFFFF;
  return d->surface->ToColorref(d->surface->FromColorref(c));
}

}  // namespace ui
