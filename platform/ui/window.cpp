// Windows and classes: creation, destruction, state, geometry and focus.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder();
};
thread_local QueueHolder t_queue;

// A thread that ends takes its windows with it; their procedures are not
// called any more, and senders waiting on the thread are released.
QueueHolder::~QueueHolder() {
  if (!q) return;
  std::vector<std::shared_ptr<Window>> gone;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    for (auto it = g.windows.begin(); it != g.windows.end();) {
      if (it->second->queue == q) {
        gone.push_back(it->second);
        it = g.windows.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& w : gone)
      if (Window* p = FindLocked(w->parent)) std::erase(p->children, w->handle);
    g.threads.erase(q->id);
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> l(q->m);
    q->alive = false;
    pending.swap(q->sent);
  }
  for (auto& s : pending) {
    if (s->on_done) s->on_done(false, 0);
    if (s->sender) {
      std::lock_guard<std::mutex> l(s->sender->m);
      s->state = SentMessage::Done;
      s->sender->cv.notify_all();
    }
  }
}

std::u16string Str(LPCWSTR s) { return s && !IS_INTRESOURCE(s) ? std::u16string(s) : std::u16string(); }

std::map<ATOM, std::u16string>& Atoms() {
  static auto* m = new std::map<ATOM, std::u16string>();
  return *m;
}

// A class named by string or by the atom RegisterClassW answered.
std::shared_ptr<ClassInfo> ClassByName(LPCWSTR name) {
  Globals& g = G();
  std::u16string key;
  if (name && IS_INTRESOURCE(name)) {
    auto it = Atoms().find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    if (it == Atoms().end()) return nullptr;
    key = it->second;
  } else {
    key = win::Fold(Str(name));
  }
  auto it = g.classes.find(key);
  return it == g.classes.end() ? nullptr : it->second;
}

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterSystemClasses(); });
}

bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD) || !w.parent; }

void Insert(std::vector<uint8_t>& v, int index, const void* src, int n) {
  if (index >= 0 && size_t(index) + n <= v.size()) std::memcpy(v.data() + index, src, n);
}

}  // namespace

Globals& G() {
  static Globals* g = new Globals;
  return *g;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<ThreadQueue>();
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    q->id = g.next_thread_id++;
    g.threads[q->id] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

bool OnOwnThread(const Window& w) { return t_queue.q && w.queue == t_queue.q; }

Window* FindLocked(uint32_t handle) {
  auto& m = G().windows;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

std::shared_ptr<Window> Find(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto it = g.windows.find(V(hwnd));
  return it == g.windows.end() ? nullptr : it->second;
}

bool IsLocalWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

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
  if ((w.style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (top && w.menu) in.top += GetSystemMetrics(SM_CYMENU);
  if (w.style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

RECT ClientRectLocked(const Window& w) {
  Insets in = FrameInsetsLocked(w);
  LONG cx = std::max<LONG>(0, w.rect.right - w.rect.left - in.left - in.right);
  LONG cy = std::max<LONG>(0, w.rect.bottom - w.rect.top - in.top - in.bottom);
  return RECT{0, 0, cx, cy};
}

POINT ScreenOriginLocked(const Window& w) {
  if (IsTopLevel(w)) return POINT{w.rect.left, w.rect.top};
  Window* p = FindLocked(w.parent);
  if (!p) return POINT{w.rect.left, w.rect.top};
  POINT o = ScreenOriginLocked(*p);
  Insets in = FrameInsetsLocked(*p);
  return POINT{o.x + in.left + w.rect.left, o.y + in.top + w.rect.top};
}

Window* TopLevelLocked(Window* w) {
  while (w && !IsTopLevel(*w)) {
    Window* p = FindLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

bool IsVisibleLocked(const Window& w) {
  const Window* c = &w;
  while (c) {
    if (!(c->style & WS_VISIBLE)) return false;
    if (IsTopLevel(*c)) return true;
    c = FindLocked(c->parent);
  }
  return true;
}

void EnsureSurfaceLocked(Window& top) {
  int w = std::max<LONG>(1, top.rect.right - top.rect.left), h = std::max<LONG>(1, top.rect.bottom - top.rect.top);
  if (top.surface && top.surface->width() == w && top.surface->height() == h) return;
  std::lock_guard<std::recursive_mutex> gl(GdiLock());
  top.surface = std::make_shared<Surface>(w, h, 32);
}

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
    LONG l = po.x - to.x + pin.left, t = po.y - to.y + pin.top;
    v.clip.left = std::max(v.clip.left, l), v.clip.top = std::max(v.clip.top, t);
    v.clip.right = std::min(v.clip.right, l + pc.right), v.clip.bottom = std::min(v.clip.bottom, t + pc.bottom);
    c = p;
  }
  if (v.clip.right < v.clip.left) v.clip.right = v.clip.left;
  if (v.clip.bottom < v.clip.top) v.clip.bottom = v.clip.top;
  return v;
}

// Creation shared by CreateWindowExW and the dialog manager, which hands in
// its dialog record so that the window is a dialog from its first message.
HWND CreateWindowInternal(DWORD exstyle, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int cx,
                          int cy, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param,
                          std::unique_ptr<DialogInfo> dialog) {
  EnsureSystemClasses();
  auto q = CurrentQueue();
  auto w = std::make_shared<Window>();
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    w->cls = ClassByName(class_name);
    if (!w->cls) return nullptr;
    Window* p = nullptr;
    if (parent && V(parent) != kDesktop) {
      p = FindLocked(V(parent));
      if (!p) return nullptr;  // parents and owners live in this process
    }
    bool child = (style & WS_CHILD) && p;
    if ((style & WS_CHILD) && !p) return nullptr;
    if (x == CW_USEDEFAULT) x = child ? 0 : 100, y = child ? 0 : 100;
    if (cx == CW_USEDEFAULT) cx = 400, cy = 300;
    w->proc = w->cls->proc;
    w->style = style;
    w->exstyle = exstyle;
    w->text = Str(title);
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    w->instance = instance;
    w->queue = q;
    w->extra.assign(size_t(std::max(0, w->cls->wnd_extra)), 0);
    w->dialog = std::move(dialog);
    if (child) {
      w->parent = p->handle;
      w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
    } else {
      if (p) w->owner = TopLevelLocked(p)->handle;
      w->menu = menu_or_id;
    }
  }
  uint32_t h = AllocateHandle();
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    while (g.windows.count(h)) h = AllocateHandle();
    w->handle = h;
    g.windows[h] = w;
    if (Window* p = FindLocked(w->parent)) p->children.push_back(h);
  }
  HWND hwnd = H(h);
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent;
  cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = exstyle;
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RECT rc;
  if (!GetClientRect(hwnd, &rc)) return nullptr;
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
  CallProc(hwnd, WM_MOVE, 0, 0);
  if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace detail

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
  EnsureSystemClasses();
  auto c = std::make_shared<ClassInfo>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->wnd_extra = std::clamp(wc->cbWndExtra, 0, 4096);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  std::u16string key = win::Fold(c->name);
  if (g.classes.count(key)) return 0;
  c->system = false;
  g.classes[key] = c;
  ATOM atom = static_cast<ATOM>(0xC000 + Atoms().size());
  Atoms()[atom] = key;
  return atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto c = ClassByName(name);
  if (!c || c->system) return FALSE;
  for (auto& [h, w] : g.windows)
    if (w->cls == c) return FALSE;  // still in use
  g.classes.erase(win::Fold(c->name));
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* out) {
  EnsureSystemClasses();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto c = ClassByName(name);
  if (!c || !out) return FALSE;
  *out = WNDCLASSW{};
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_chars) {
  auto w = Find(hwnd);
  if (!w || !buffer || max_chars <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), max_chars - 1);
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

LONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  switch (index) {
    case GCLP_HICON: return reinterpret_cast<LONG_PTR>(w->cls->icon);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(w->cls->cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(w->cls->background);
    case GCL_STYLE: return w->cls->style;
    default: return 0;
  }
}

LONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GCLP_HICON:
      old = reinterpret_cast<LONG_PTR>(w->cls->icon);
      w->cls->icon = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HCURSOR:
      old = reinterpret_cast<LONG_PTR>(w->cls->cursor);
      w->cls->cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<LONG_PTR>(w->cls->background);
      w->cls->background = reinterpret_cast<HBRUSH>(value);
      break;
    case GCL_STYLE:
      old = w->cls->style;
      w->cls->style = static_cast<UINT>(value);
      break;
    default: break;
  }
  return old;
}

HWND CreateWindowExW(DWORD exstyle, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
  return CreateWindowInternal(exstyle, class_name, title, style, x, y, cx, cy, parent, menu_or_id, instance, param,
                              nullptr);
}

namespace {

void CollectTree(uint32_t h, std::vector<uint32_t>* out) {
  out->push_back(h);
  Window* w = FindLocked(h);
  if (!w) return;
  for (uint32_t c : w->children) CollectTree(c, out);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  if (!OnOwnThread(*w))
    return RunOnWindowThread(hwnd, [hwnd] { return static_cast<LRESULT>(DestroyWindow(hwnd)); }, kSendTimeoutMs)
               ? TRUE
               : FALSE;
  std::vector<uint32_t> owned, tree;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    if (w->destroying) return TRUE;
    w->destroying = true;
    for (auto& [h, o] : g.windows)
      if (o->owner == w->handle && !o->destroying) owned.push_back(h);
  }
  for (uint32_t o : owned) DestroyWindow(H(o));
  // Parents hear WM_DESTROY before their children, WM_NCDESTROY after them.
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    CollectTree(w->handle, &tree);
    auto& q = *w->queue;
    for (uint32_t h : tree) {
      if (q.focus == h) q.focus = 0;
      if (q.active == h) q.active = 0;
      if (q.capture == h) q.capture = 0;
      if (g.foreground == h) g.foreground = 0;
      if (Window* t = FindLocked(h)) t->destroying = true;
    }
  }
  if (w->style & WS_VISIBLE) {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
  }
  for (uint32_t h : tree) CallProc(H(h), WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) CallProc(H(*it), WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> l(w->queue->m);
    std::erase_if(w->queue->timers, [&](const ThreadQueue::TimerEntry& t) {
      return std::find(tree.begin(), tree.end(), t.hwnd) != tree.end();
    });
  }
  std::vector<std::shared_ptr<Window>> dropped;
  HMENU menu = nullptr, sysmenu = nullptr;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    menu = w->menu, sysmenu = w->sysmenu;
    if (Window* p = FindLocked(w->parent)) std::erase(p->children, w->handle);
    for (uint32_t h : tree) {
      auto it = g.windows.find(h);
      if (it != g.windows.end()) {
        dropped.push_back(it->second);
        g.windows.erase(it);
      }
    }
  }
  if (menu && !(w->style & WS_CHILD)) DestroyMenu(menu);
  if (sysmenu) DestroyMenu(sysmenu);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (V(hwnd) == kDesktop) return TRUE;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    auto it = g.windows.find(V(hwnd));
    if (it != g.windows.end()) return TRUE;
  }
  return RemoteIsWindow(hwnd) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == V(parent)) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return nullptr;
  return H((w->style & WS_CHILD) ? w->parent : w->owner);
}

HWND SetParent(HWND hwnd, HWND parent) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  Window* p = parent ? FindLocked(V(parent)) : nullptr;
  if (!w || (parent && !p)) return nullptr;
  uint32_t old = w->parent;
  if (Window* op = FindLocked(old)) std::erase(op->children, w->handle);
  w->parent = p ? p->handle : 0;
  if (p) p->children.push_back(w->handle);
  return H(old);
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return nullptr;
  if (relation == GW_OWNER) return H(w->owner);
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : H(w->children.front());
  Window* p = FindLocked(w->parent);
  if (!p) return nullptr;
  auto& sib = p->children;
  auto it = std::find(sib.begin(), sib.end(), w->handle);
  switch (relation) {
    case GW_HWNDFIRST: return H(sib.front());
    case GW_HWNDLAST: return H(sib.back());
    case GW_HWNDNEXT: return it != sib.end() && it + 1 != sib.end() ? H(*(it + 1)) : nullptr;
    case GW_HWNDPREV: return it != sib.begin() && it != sib.end() ? H(*(it - 1)) : nullptr;
    default: return nullptr;
  }
}

HWND GetDesktopWindow() { return H(kDesktop); }

namespace detail {

HWND FindLocalTopLevel(const std::u16string* class_name, const std::u16string* title) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  uint32_t best = 0;
  for (auto& [h, w] : g.windows) {
    if (!IsTopLevel(*w) || w->destroying) continue;
    if (class_name && !win::EqualsNoCase(*class_name, w->cls->name)) continue;
    if (title && *title != w->text) continue;
    if (!best || h < best) best = h;  // the oldest, so the answer does not depend on hashing
  }
  return H(best);
}

}  // namespace detail

HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  std::u16string c = Str(class_name), t = Str(title);
  if (class_name && IS_INTRESOURCE(class_name)) {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    auto cls = ClassByName(class_name);
    if (!cls) return nullptr;
    c = cls->name;
  }
  if (HWND h = FindLocalTopLevel(class_name ? &c : nullptr, title ? &t : nullptr)) return h;
  return RemoteFindWindow(class_name ? c.c_str() : nullptr, title ? t.c_str() : nullptr);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  auto w = Find(hwnd);
  if (!w) {
    if (process_id) *process_id = 0;
    return 0;
  }
  if (process_id) *process_id = static_cast<DWORD>(::getpid());
  return w->queue->id;
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  if (!OnOwnThread(*w))
    return static_cast<BOOL>(RunOnWindowThread(hwnd, [=] { return static_cast<LRESULT>(ShowWindow(hwnd, command)); },
                                               kSendTimeoutMs));
  bool was_visible, was_min, now_visible, now_min;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    was_visible = w->style & WS_VISIBLE;
    was_min = w->style & WS_MINIMIZE;
    switch (command) {
      case SW_HIDE: w->style &= ~WS_VISIBLE; break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE: w->style |= WS_VISIBLE | WS_MINIMIZE; break;
      case SW_SHOWMAXIMIZED: w->style = (w->style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE; break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT: w->style = (w->style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE); break;
      default: w->style |= WS_VISIBLE; break;
    }
    now_visible = w->style & WS_VISIBLE;
    now_min = w->style & WS_MINIMIZE;
    bool activate = now_visible && IsTopLevel(*w) &&
                    (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                     command == SW_SHOWMAXIMIZED || command == SW_SHOWDEFAULT);
    if (activate) {
      g.foreground = w->handle;
      w->queue->active = w->handle;
    }
    if (was_visible != now_visible) {
      if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
      if (now_visible) InvalidateLocked(*w, nullptr, true), w->frame_dirty = true;
    }
  }
  if (was_visible != now_visible) CallProc(hwnd, WM_SHOWWINDOW, now_visible ? TRUE : FALSE, 0);
  if (was_min != now_min) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    CallProc(hwnd, WM_SIZE, now_min ? SIZE_MINIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
  }
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w && IsVisibleLocked(*w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  bool was_disabled, changed;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    was_disabled = w->style & WS_DISABLED;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    changed = was_disabled != !enable;
    if (changed) InvalidateLocked(*w, nullptr, true);
  }
  if (changed) {
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_chars) {
  if (!buffer || max_chars <= 0) return 0;
  buffer[0] = 0;
  if (!Find(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_chars), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

std::u16string GetWindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::u16string s(size_t(n) + 1, u'\0');
  int got = GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(size_t(std::max(got, 0)));
  return s;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return (w->style & WS_CHILD) ? w->parent : w->owner;
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exstyle);
    case GWLP_USERDATA: return w->userdata;
    default: break;
  }
  if (w->dialog && index == DWLP_MSGRESULT) return w->dialog->msg_result;
  if (w->dialog && index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialog->proc);
  if (w->dialog && index == DWLP_USER) return w->dialog->user;
  LONG_PTR v = 0;
  if (index >= 0 && size_t(index) + sizeof v <= w->extra.size()) std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      w->style = static_cast<DWORD>(value);
      w->frame_dirty = true;
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exstyle);
      w->exstyle = static_cast<DWORD>(value);
      w->frame_dirty = true;
      return old;
    case GWLP_USERDATA:
      old = w->userdata;
      w->userdata = value;
      return old;
    case GWLP_HWNDPARENT:
      old = w->owner;
      w->owner = static_cast<uint32_t>(value);
      return old;
    default: break;
  }
  if (w->dialog && index == DWLP_MSGRESULT) return std::exchange(w->dialog->msg_result, value);
  if (w->dialog && index == DWLP_DLGPROC)
    return reinterpret_cast<LONG_PTR>(std::exchange(w->dialog->proc, reinterpret_cast<DLGPROC>(value)));
  if (w->dialog && index == DWLP_USER) return std::exchange(w->dialog->user, value);
  if (index >= 0 && size_t(index) + sizeof value <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    Insert(w->extra, index, &value, sizeof value);
  }
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  LONG v = 0;
  if (w && size_t(index) + sizeof v <= w->extra.size()) std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index < 0) return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  LONG old = 0;
  if (w && size_t(index) + sizeof value <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    Insert(w->extra, index, &value, sizeof value);
  }
  return old;
}

WORD GetWindowWord(HWND hwnd, int index) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  WORD v = 0;
  if (w && index >= 0 && size_t(index) + sizeof v <= w->extra.size()) std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  WORD old = 0;
  if (w && index >= 0 && size_t(index) + sizeof value <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    Insert(w->extra, index, &value, sizeof value);
  }
  return old;
}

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
    if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
    RECT r = w->rect;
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
  POINT zero{0, 0};
  if (!ClientToScreen(hwnd, &zero)) return FALSE;
  pt->x -= zero.x, pt->y -= zero.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) points[i].x += dx, points[i].y += dy;
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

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

HWND SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    if (!OnOwnThread(*w))
      return reinterpret_cast<HWND>(RunOnWindowThread(
          hwnd, [hwnd] { return reinterpret_cast<LRESULT>(SetFocus(hwnd)); }, kSendTimeoutMs));
  }
  uint32_t old;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->focus;
    if (old == V(hwnd)) return H(old);
    q->focus = V(hwnd);
    if (Window* w = FindLocked(V(hwnd))) {
      Window* top = TopLevelLocked(w);
      q->active = top->handle;
      g.foreground = top->handle;
    }
  }
  if (old && IsWindow(H(old))) SendMessageW(H(old), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
  return H(old);
}

HWND GetFocus() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(q->focus) ? H(q->focus) : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  uint32_t old = q->active;
  if (Window* w = FindLocked(V(hwnd))) q->active = TopLevelLocked(w)->handle;
  return H(old);
}

HWND GetActiveWindow() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(q->active) ? H(q->active) : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  Window* top = TopLevelLocked(w);
  g.foreground = top->handle;
  top->queue->active = top->handle;
  return TRUE;
}

HWND GetForegroundWindow() {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return FindLocked(g.foreground) ? H(g.foreground) : nullptr;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

HWND SetCapture(HWND hwnd) {
  auto q = CurrentQueue();
  uint32_t old;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->capture;
    q->capture = FindLocked(V(hwnd)) ? V(hwnd) : 0;
  }
  if (old && old != V(hwnd) && IsWindow(H(old))) SendMessageW(H(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return H(old);
}

BOOL ReleaseCapture() {
  auto q = CurrentQueue();
  uint32_t old;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    old = q->capture;
    q->capture = 0;
  }
  if (old && IsWindow(H(old))) SendMessageW(H(old), WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueue();
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return H(q->capture);
}

int16_t GetKeyState(int virtual_key) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  return g.keys[static_cast<size_t>(virtual_key) & 0xFF] ? static_cast<int16_t>(0x8000) : 0;
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours) {
  if (count < 0 || (count && (!indexes || !colours))) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> gl(GdiLock());
    for (int i = 0; i < count; ++i) SetSysColorLocked(indexes[i], colours[i]);
  }
  std::vector<uint32_t> tops;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    for (auto& [h, w] : g.windows)
      if (IsTopLevel(*w) && !w->destroying) tops.push_back(h);
  }
  std::sort(tops.begin(), tops.end());
  for (uint32_t h : tops) {
    SendMessageW(H(h), WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(H(h), nullptr, TRUE);
  }
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Cursors show nothing here; a stable non-null value per standard cursor.
  return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(name) | 0x7F000000u);
}

HCURSOR SetCursor(HCURSOR cursor) {
  static std::atomic<HCURSOR> current{nullptr};
  return current.exchange(cursor);
}

BOOL MessageBeep(UINT) { return TRUE; }

}  // namespace ui
