// Where windows are: rectangles, client areas, frames, co-ordinates and
// the pixels each window draws into.
#include <algorithm>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"

namespace ui {

using namespace detail;

namespace detail {

// A WS_CHILD window without a parent counts as top level, so walks up the parent chain end there
// as well.
bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD) || !w.parent; }

// One border width is chosen, the thickest that applies, and an edge style adds to it on all four
// sides. Caption, menu and scroll bars then widen single sides. A thick frame with caption and
// menu has 4 at the left and 4 + 18 + 19 = 41 at the top.
Insets FrameInsetsLocked(const Window& w) {
  int b = 0;
  bool top = IsTopLevel(w);
  if (w.style & WS_THICKFRAME)
    b = 4;
  else if ((w.style & WS_DLGFRAME) || (w.exstyle & WS_EX_DLGMODALFRAME))
    b = 3;
  else if (w.style & WS_BORDER)
    b = 1;
  if (w.exstyle & WS_EX_CLIENTEDGE)
    b += 2;
  else if (w.exstyle & WS_EX_STATICEDGE)
    b += 1;
  Insets in{b, b, b, b};
  // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so both must be present; a plain bit
  // test would give a caption to windows that have only a border.
  if ((w.style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (top && w.menu) in.top += GetSystemMetrics(SM_CYMENU);
  if (w.style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

// Client co-ordinates start at (0, 0). A window smaller than its frame gets an empty client area,
// not a negative one.
RECT ClientRectLocked(const Window& w) {
  Insets in = FrameInsetsLocked(w);
  LONG cx = std::max<LONG>(0, w.rect.right - w.rect.left - in.left - in.right);
  LONG cy = std::max<LONG>(0, w.rect.bottom - w.rect.top - in.top - in.bottom);
  return RECT{0, 0, cx, cy};
}

// A child's rect is relative to its parent's client area, so the parent's origin and insets are
// added on the way up. A child at (10, 10) in a parent at (100, 50) with insets 4 and 22 is at
// (114, 82). If the parent is gone, the rect is used as it stands.
POINT ScreenOriginLocked(const Window& w) {
  if (IsTopLevel(w)) return POINT{w.rect.left, w.rect.top};
  Window* p = FindLocked(w.parent);
  if (!p) return POINT{w.rect.left, w.rect.top};
  POINT o = ScreenOriginLocked(*p);
  Insets in = FrameInsetsLocked(*p);
  return POINT{o.x + in.left + w.rect.left, o.y + in.top + w.rect.top};
}

// With a missing parent, the last window reached is returned. Null gives null.
Window* TopLevelLocked(Window* w) {
  while (w && !IsTopLevel(*w)) {
    Window* p = FindLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

// Each window up to the top level must have WS_VISIBLE; one hidden ancestor hides the whole
// branch.
bool IsVisibleLocked(const Window& w) {
  const Window* c = &w;
  while (c) {
    if (!(c->style & WS_VISIBLE)) return false;
    if (IsTopLevel(*c)) return true;
    c = FindLocked(c->parent);
  }
  return true;
}

// A change of size replaces the surface without copying the old pixels, and holders of the old
// pointer go on drawing into the old one. The GDI lock is taken here inside the window lock, so
// code that holds the GDI lock must not then wait for the window lock.
void EnsureSurfaceLocked(Window& top) {
  int w = std::max<LONG>(1, top.rect.right - top.rect.left), h = std::max<LONG>(1, top.rect.bottom - top.rect.top);
  if (top.surface && top.surface->width() == w && top.surface->height() == h) return;
  std::lock_guard<std::recursive_mutex> gl(GdiLock());
  top.surface = std::make_shared<Surface>(w, h, 32);
}

// Windows draw into the surface of their top-level window, so origin and clip are relative to its
// corner. The child at (114, 82) on screen, in a top-level window at (100, 50), starts at (14,
// 32), plus its own insets when client is set.
SurfaceView ViewLocked(Window& w, bool client) {
  Window* top = TopLevelLocked(&w);
  EnsureSurfaceLocked(*top);
  SurfaceView v;
  v.surface = top->surface;
  POINT so = ScreenOriginLocked(w), to = ScreenOriginLocked(*top);
  Insets in = FrameInsetsLocked(w);
  v.origin = POINT{so.x - to.x + (client ? in.left : 0), so.y - to.y + (client ? in.top : 0)};
  RECT own = client ? ClientRectLocked(w) : RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  v.clip = RECT{v.origin.x + own.left, v.origin.y + own.top, v.origin.x + own.right, v.origin.y + own.bottom};
  // Children draw only inside the client areas of their ancestors.
  const Window* c = &w;
  while (!IsTopLevel(*c)) {
    Window* p = FindLocked(c->parent);
    if (!p) break;
    POINT po = ScreenOriginLocked(*p);
    Insets pin = FrameInsetsLocked(*p);
    RECT pc = ClientRectLocked(*p);
    // The corner of this ancestor's client area in surface co-ordinates.
    LONG l = po.x - to.x + pin.left, t = po.y - to.y + pin.top;
    v.clip.left = std::max(v.clip.left, l), v.clip.top = std::max(v.clip.top, t);
    v.clip.right = std::min(v.clip.right, l + pc.right), v.clip.bottom = std::min(v.clip.bottom, t + pc.bottom);
    c = p;
  }
  // A child wholly outside an ancestor's client area leaves crossed edges, which become an empty
  // clip here.
  if (v.clip.right < v.clip.left) v.clip.right = v.clip.left;
  if (v.clip.bottom < v.clip.top) v.clip.bottom = v.clip.top;
  return v;
}
}  // namespace detail

// Fixed values, whatever the real display is. FrameInsetsLocked reads the caption, menu and scroll
// bar sizes from here but has the border and edge widths written in, so the two must be changed
// together. An unknown index gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

BOOL GetWindowRect(HWND hwnd, RECT* out) {
  if (!out) return FALSE;
  if (V(hwnd) == kDesktop) {
    *out = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  POINT o = ScreenOriginLocked(*w);
  *out = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  if (!out) return FALSE;
  if (V(hwnd) == kDesktop) return GetWindowRect(hwnd, out);
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  *out = ClientRectLocked(*w);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  bool moved = false, sized = false;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    // The parent is invalidated before and after the change, to cover both the area left behind
    // and the area newly covered.
    if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
    RECT r = w->rect;
    // The move keeps the size, and the resize below then starts from the new corner. A window at
    // 10 to 60 moved to x = 100 spans 100 to 150; a cx of 80 makes that 100 to 180.
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + std::max(cx, 0), r.bottom = r.top + std::max(cy, 0);
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      if (after == HWND_TOPMOST()) w->exstyle |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST()) w->exstyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (flags & SWP_FRAMECHANGED) w->frame_dirty = true;
    if (sized || moved) w->frame_dirty = true;
    InvalidateLocked(*w, nullptr, true);
    if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
  }
  // Messages go out after the lock is released. It is not recursive, and GetClientRect, like a
  // handler that asks for geometry, takes it again.
  if (sized) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
  }
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, 0);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  // Desktop co-ordinates are already screen co-ordinates, so the point stays as it is.
  if (V(hwnd) == kDesktop) return TRUE;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  POINT o = ScreenOriginLocked(*w);
  Insets in = FrameInsetsLocked(*w);
  pt->x += o.x + in.left, pt->y += o.y + in.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  // Mapping (0, 0) gives the client origin on screen, which is then subtracted. On failure pt is
  // left unchanged.
  POINT zero{0, 0};
  if (!ClientToScreen(hwnd, &zero)) return FALSE;
  pt->x -= zero.x, pt->y -= zero.y;
  return TRUE;
}

// A null window stands for the screen and adds no offset. From a client origin of (114, 82) to one
// of (104, 72), each point moves by (10, 10). The same offset is returned, x in the low word and y
// in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) points[i].x += dx, points[i].y += dy;
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The point is in the parent's client co-ordinates. Outside the client area the result is null;
// inside it but over no visible child, it is the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* p = FindLocked(V(parent));
  if (!p) return nullptr;
  RECT rc = ClientRectLocked(*p);
  if (pt.x < rc.left || pt.y < rc.top || pt.x >= rc.right || pt.y >= rc.bottom) return nullptr;
  // The last created child that contains the point is on top.
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = FindLocked(*it);
    if (c && (c->style & WS_VISIBLE) && pt.x >= c->rect.left && pt.x < c->rect.right && pt.y >= c->rect.top &&
        pt.y < c->rect.bottom)
      return H(c->handle);
  }
  return parent;
}

// Fills a temporary Window so that the frame sizes match those of real windows. It has no parent
// and so counts as top level; its menu is only tested for null. A 200 x 100 client area at (0, 0)
// with just WS_CAPTION becomes -3, -21, 203, 103.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exstyle) {
  if (!rect) return FALSE;
  Window w;
  w.style = style;
  w.exstyle = exstyle;
  w.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
  Insets in = FrameInsetsLocked(w);
  rect->left -= in.left, rect->top -= in.top, rect->right += in.right, rect->bottom += in.bottom;
  return TRUE;
}
}  // namespace ui
