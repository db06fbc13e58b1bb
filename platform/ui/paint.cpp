// Update regions, WM_PAINT and device contexts of windows.
#include <algorithm>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

RECT Intersect(RECT a, const RECT& b) {
  a.left = std::max(a.left, b.left), a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right), a.bottom = std::min(a.bottom, b.bottom);
  if (a.right < a.left) a.right = a.left;
  if (a.bottom < a.top) a.bottom = a.top;
  return a;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

int Depth(const Window& w) {
  int d = 0;
  const Window* c = &w;
  while ((c->style & WS_CHILD) && c->parent) {
    c = FindLocked(c->parent);
    if (!c) break;
    ++d;
  }
  return d;
}

// A context on a window's pixels; `extra_clip` is in the area's own
// co-ordinates.
HDC WindowDc(HWND hwnd, bool client, const RECT* extra_clip) {
  SurfaceView v;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return nullptr;
    v = ViewLocked(*w, client);
  }
  if (extra_clip)
    v.clip = Intersect(v.clip, RECT{extra_clip->left + v.origin.x, extra_clip->top + v.origin.y,
                                    extra_clip->right + v.origin.x, extra_clip->bottom + v.origin.y});
  return MakeSurfaceDc(v.surface, v.origin, v.clip, hwnd);
}

}  // namespace

void InvalidateLocked(Window& w, const RECT* client_rect, bool erase) {
  RECT rc = ClientRectLocked(w);
  if (client_rect) rc = Intersect(rc, *client_rect);
  if (Empty(rc)) return;
  if (w.invalid) {
    w.update.left = std::min(w.update.left, rc.left), w.update.top = std::min(w.update.top, rc.top);
    w.update.right = std::max(w.update.right, rc.right), w.update.bottom = std::max(w.update.bottom, rc.bottom);
  } else {
    w.update = rc;
  }
  w.invalid = true;
  w.erase = w.erase || erase;
  // Without WS_CLIPCHILDREN the parent paints over its children, which
  // then paint again on top.
  if (!(w.style & WS_CLIPCHILDREN))
    for (uint32_t c : w.children)
      if (Window* cw = FindLocked(c)) {
        RECT cr = Intersect(cw->rect, rc);
        if (!Empty(cr) && (cw->style & WS_VISIBLE)) InvalidateLocked(*cw, nullptr, true);
      }
  if (w.queue) w.queue->cv.notify_all();
}

bool TakePaintCandidate(ThreadQueue& q, uint32_t* hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  uint32_t best = 0;
  int best_depth = 0;
  for (auto& [h, w] : g.windows) {
    if (w->queue.get() != &q || !w->invalid || w->destroying || !IsVisibleLocked(*w)) continue;
    int d = Depth(*w);
    if (!best || d < best_depth || (d == best_depth && h < best)) best = h, best_depth = d;
  }
  *hwnd = best;
  return best != 0;
}

}  // namespace detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  if (!hwnd) {
    for (auto& [h, w] : g.windows) InvalidateLocked(*w, nullptr, erase), w->frame_dirty = true;
    return TRUE;
  }
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  InvalidateLocked(*w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom))
    w->invalid = false, w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->update : RECT{};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  bool paint;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    paint = w->invalid && IsVisibleLocked(*w);
  }
  if (paint) {
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    ValidateRect(hwnd, nullptr);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  bool erase, frame;
  RECT update;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return nullptr;
    erase = w->erase;
    frame = w->frame_dirty;
    update = w->invalid ? w->update : RECT{};
    w->invalid = false, w->erase = false, w->frame_dirty = false;
  }
  if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  HDC dc = WindowDc(hwnd, true, &update);
  if (!dc) return nullptr;
  ps->hdc = dc;
  ps->rcPaint = update;
  ps->fErase = erase ? !SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  DeleteDC(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || V(hwnd) == kDesktop)
    return MakeSurfaceDc(nullptr, POINT{}, RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                         nullptr);
  return WindowDc(hwnd, true, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || V(hwnd) == kDesktop) return GetDC(nullptr);
  return WindowDc(hwnd, false, nullptr);
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

}  // namespace ui
