// Windows: creation, destruction, relations, state and window data.
#include <unistd.h>

#include <algorithm>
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

// Owns the thread's reference to its queue. Being thread_local, its destructor is what runs the
// clean-up when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder();
};
thread_local QueueHolder t_queue;
// Set once the thread's queue holder is gone (a thread that ends, or the
// main thread at exit): unload code that still calls in afterwards (a
// library's static destructor closing a peer) must not touch the holder.
thread_local bool t_queue_ended = false;

// A thread that ends takes its windows with it; their procedures are not
// called any more, and senders waiting on the thread are released.
QueueHolder::~QueueHolder() {
  // Set before anything else, so that CurrentQueue and OnOwnThread stop using the holder even for
  // calls made during this clean-up.
  t_queue_ended = true;
  if (!q) return;
  // Keeps the windows alive until the function returns, so their records are not freed while
  // g.lock is held.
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
    // The thread's own windows have left the map by now, so a parent found here belongs to another
    // thread and must drop its link to the dead child.
    for (auto& w : gone)
      if (Window* p = FindLocked(w->parent)) std::erase(p->children, w->handle);
    g.threads.erase(q->id);
  }
  // The waiting messages are swapped out under the queue's mutex and answered after it is
  // released, so no callback runs with that lock held.
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> l(q->m);
    q->alive = false;
    pending.swap(q->sent);
  }
  for (auto& s : pending) {
    if (s->on_done) s->on_done(false, 0);
    if (s->sender) {
      // The state changes under the sender's own mutex, so a sender that checks it and then waits
      // on cv cannot miss the wake-up.
      std::lock_guard<std::mutex> l(s->sender->m);
      s->state = SentMessage::Done;
      s->sender->cv.notify_all();
    }
  }
}



// Writes all n bytes or none. With 8 bytes in v, index 4 and n = 4 fit exactly, while index 6 is
// ignored.
void Insert(std::vector<uint8_t>& v, int index, const void* src, int n) {
  if (index >= 0 && size_t(index) + n <= v.size()) std::memcpy(v.data() + index, src, n);
}

}  // namespace

// The object is allocated once and never freed, so thread clean-up and static destructors that run
// late in the exit can still use it.
Globals& G() {
  static Globals* g = new Globals;
  return *g;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // An ending thread gets a queue of its own that nothing can reach.
  if (t_queue_ended) return std::make_shared<ThreadQueue>();
  // The queue is made on the thread's first call and registered under g.lock, which also guards
  // the id counter.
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

// The ended flag is tested first so that a destroyed holder is not read. A thread without a queue
// owns no windows, and none is created just to ask.
bool OnOwnThread(const Window& w) { return !t_queue_ended && t_queue.q && w.queue == t_queue.q; }

// The caller must hold g.lock, and the pointer is good only while it does: another thread may
// erase the window as soon as the lock is free.
Window* FindLocked(uint32_t handle) {
  auto& m = G().windows;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

// Takes g.lock itself, so it must not be called with that lock held. The shared pointer keeps the
// record alive even if the window is destroyed meanwhile.
std::shared_ptr<Window> Find(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto it = g.windows.find(V(hwnd));
  return it == g.windows.end() ? nullptr : it->second;
}

bool IsLocalWindow(HWND hwnd) { return Find(hwnd) != nullptr; }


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
    // The desktop counts as no parent. A top-level window may name it, but a WS_CHILD window that
    // does so is refused below, as p stays null.
    if (parent && V(parent) != kDesktop) {
      p = FindLocked(V(parent));
      if (!p) return nullptr;  // parents and owners live in this process
    }
    bool child = (style & WS_CHILD) && p;
    if ((style & WS_CHILD) && !p) return nullptr;
    // A default x replaces y as well, and a default cx replaces cy. A top-level window with both
    // left to default gets the rectangle {100, 100, 500, 400}.
    if (x == CW_USEDEFAULT) x = child ? 0 : 100, y = child ? 0 : 100;
    if (cx == CW_USEDEFAULT) cx = 400, cy = 300;
    w->proc = w->cls->proc;
    w->style = style;
    w->exstyle = exstyle;
    w->text = TextArg(title);
    // A negative size counts as zero, so right and bottom never fall below left and top.
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    w->instance = instance;
    w->queue = q;
    w->extra.assign(size_t(std::max(0, w->cls->wnd_extra)), 0);
    w->dialog = std::move(dialog);
    // The same argument means two things: a child's numeric id, or the menu of any other window.
    // DestroyWindow relies on this when it decides whether there is a menu to destroy.
    if (child) {
      w->parent = p->handle;
      w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
    } else {
      // The owner is the top-level window above p, so naming a control as the parent makes its
      // whole window the owner.
      if (p) w->owner = TopLevelLocked(p)->handle;
      w->menu = menu_or_id;
    }
  }
  uint32_t h = AllocateHandle();
  {
    // The handle is tested and entered under one lock, so two threads cannot claim the same one.
    // The parent is looked up again because it may have gone since the first locked section.
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    while (g.windows.count(h)) h = AllocateHandle();
    w->handle = h;
    g.windows[h] = w;
    if (Window* p = FindLocked(w->parent)) p->children.push_back(h);
  }
  // The window is in the map from here on, so its procedure can use the handle in ordinary calls
  // from the first message. The lock is released, since those calls take it themselves.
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
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After the first refusal WM_CREATE is not
  // sent, but either way the window goes through DestroyWindow and hears the destruction messages.
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RECT rc;
  // A procedure may destroy its own window while it handles any of these messages, so the handle
  // is checked again before it is used or returned.
  if (!GetClientRect(hwnd, &rc)) return nullptr;
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
  CallProc(hwnd, WM_MOVE, 0, 0);
  if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace detail


HWND CreateWindowExW(DWORD exstyle, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
  return CreateWindowInternal(exstyle, class_name, title, style, x, y, cx, cy, parent, menu_or_id, instance, param,
                              nullptr);
}

namespace {

// Lists a window before its descendants. If 1 has children 2 and 3, and 2 has child 4, the order
// is 1, 2, 4, 3; read backwards, it puts each child before its parent. The caller holds g.lock.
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
  // A window is torn down on the thread that owns it, so its procedure gets the messages there. A
  // call from another thread is handed over and waits for the answer, up to the timeout.
  if (!OnOwnThread(*w))
    return RunOnWindowThread(hwnd, [hwnd] { return static_cast<LRESULT>(DestroyWindow(hwnd)); }, kSendTimeoutMs)
               ? TRUE
               : FALSE;
  PictureDialogOnce(hwnd);  // a closing dialog's last look, when asked for
  std::vector<uint32_t> owned, tree;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    // A procedure may call DestroyWindow again while it handles the messages below. The flag makes
    // that call return at once, so nothing is sent twice.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows are only collected here. Destroying them calls procedures and takes g.lock
    // again, so it has to wait until the lock is released.
    for (auto& [h, o] : g.windows)
      if (o->owner == w->handle && !o->destroying) owned.push_back(h);
  }
  for (uint32_t o : owned) DestroyWindow(H(o));
  // Parents hear WM_DESTROY before their children, WM_NCDESTROY after them.
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    // Collected after the owned windows are gone, since their procedures may have changed the
    // children in the meantime.
    CollectTree(w->handle, &tree);
    auto& q = *w->queue;
    // Focus, activation, capture and foreground are cleared before any procedure hears WM_DESTROY,
    // so none of them still names a window of the dying tree. Marking the descendants stops
    // separate calls to destroy them.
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
    // The parent has to repaint where the window was, and it is found through a link that is cut
    // further down.
    if (Window* p = FindLocked(w->parent)) InvalidateLocked(*p, nullptr, true);
  }
  for (uint32_t h : tree) CallProc(H(h), WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) CallProc(H(*it), WM_NCDESTROY, 0, 0);
  {
    // Timers go after the messages, so one that a procedure starts while handling WM_DESTROY is
    // removed too.
    std::lock_guard<std::mutex> l(w->queue->m);
    std::erase_if(w->queue->timers, [&](const ThreadQueue::TimerEntry& t) {
      return std::find(tree.begin(), tree.end(), t.hwnd) != tree.end();
    });
  }
  // Holds the last references past the locked block, so the window records are not freed under
  // g.lock.
  std::vector<std::shared_ptr<Window>> dropped;
  HMENU menu = nullptr, sysmenu = nullptr;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    // Read after the messages, so a menu that a procedure exchanged or took away during
    // destruction is respected.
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
  // A child has an id where other windows have a menu, so its menu field is left alone. The menus
  // go last, when the windows can no longer be found.
  if (menu && !(w->style & WS_CHILD)) DestroyMenu(menu);
  if (sysmenu) DestroyMenu(sysmenu);
  return TRUE;
}

// Local windows are looked up first. Other processes are asked only when that fails, and with
// g.lock released.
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
  // Climbs through parent links and stops at the first window without WS_CHILD, so an owned popup
  // is not a child of its owner. A window is not its own child either.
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
  // For a window without WS_CHILD the answer is its owner, not a parent.
  return H((w->style & WS_CHILD) ? w->parent : w->owner);
}

// Moves the window to the end of the new parent's children and returns the old parent. A null
// result may mean failure or that there was no parent before. The style is untouched, so GetParent
// and IsChild still go by the WS_CHILD bit as it stands.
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
  // The remaining relations are between siblings and read the parent's list, where creation and
  // SetParent add at the end. A window without a parent has no siblings here, so the answer is
  // null.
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

// A null class name or title matches everything. Class names compare without regard to case,
// titles must match exactly, and windows being destroyed are passed over.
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
  std::u16string c = TextArg(class_name), t = TextArg(title);
  // A class given by number is turned into its name first, because both searches below compare
  // text. The lock must end with this block, as FindLocalTopLevel takes it again.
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
    // Another process's window: its process, but no thread of ours.
    if (process_id) *process_id = RemoteProcessId(hwnd);
    return 0;
  }
  if (process_id) *process_id = static_cast<DWORD>(::getpid());
  // This is the id CurrentQueue gave the thread from its own counter, not the system's thread id.
  return w->queue->id;
}

// Returns whether the window was visible before, not whether the call succeeded.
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
    // Commands without a case only make the window visible and leave its minimized or maximized
    // state as it was.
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
    // Only a top-level window shown by one of these commands becomes active and foreground.
    // SW_SHOWMINNOACTIVE, for one, leaves both as they were.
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
  // Messages go out after g.lock is released, since a procedure may call functions that take it.
  // They follow the change in state, so minimizing a window that is already minimized and visible
  // sends nothing.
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

// Returns whether the window was disabled before the call, so TRUE does not stand for success.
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
    // Compares the old disabled state with the wanted one. Disabling a disabled window gives true
    // != true, so there is no repaint and no WM_ENABLE.
    changed = was_disabled != !enable;
    if (changed) InvalidateLocked(*w, nullptr, true);
  }
  if (changed) {
    // A window being disabled gives up the focus before it hears WM_ENABLE.
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  // Looks only at the window's own flag; a disabled parent does not count. An unknown window is
  // reported as not enabled.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  // The text goes through the window's procedure rather than straight into the record, so a
  // control can handle WM_SETTEXT its own way. Null is sent as an empty string.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_chars) {
  if (!buffer || max_chars <= 0) return 0;
  // Terminated up front, so the caller has a valid empty string even if the window is unknown.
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
  // One unit more than the length leaves room for the terminator: a text of 5 needs a buffer of 6.
  // The result is cut to the count actually copied, since the text may change between the two
  // messages.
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
  // On a dialog these indexes name fields of its record and are tested before the extra bytes. On
  // any other window the same numbers are plain offsets into the extra bytes.
  if (w->dialog && index == DWLP_MSGRESULT) return w->dialog->msg_result;
  if (w->dialog && index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialog->proc);
  if (w->dialog && index == DWLP_USER) return w->dialog->user;
  LONG_PTR v = 0;
  // The whole value must lie inside the extra bytes, otherwise the result is 0. With 16 extra
  // bytes and an 8-byte LONG_PTR, index 8 is the last that works. memcpy allows offsets that are
  // not aligned.
  if (index >= 0 && size_t(index) + sizeof v <= w->extra.size()) std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

// Returns the previous value, so 0 may mean an unknown window, a bad index or a value that really
// was 0.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // A null procedure is ignored, so the window keeps one that can be called.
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
      // Only the bits are stored and the frame marked for redrawing. Unlike ShowWindow, changing
      // WS_VISIBLE here sends no message and does not invalidate the parent.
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
  // The same range test as in Insert, made first so that the old value is read only from bytes
  // that exist.
  if (index >= 0 && size_t(index) + sizeof value <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    Insert(w->extra, index, &value, sizeof value);
  }
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  // Negative indexes name fields of the window and are cut to 32 bits on return, so a pointer may
  // not survive. The call comes before the lock because the other function takes the same
  // non-recursive mutex.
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
  // Offsets count bytes, and the value takes four of them. With 8 extra bytes, indexes 0 to 4 can
  // be written; 5 changes nothing and returns 0.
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
  // Negative indexes are not passed on to the named fields here; they give 0, as does a word that
  // would run past the extra bytes.
  if (w && index >= 0 && size_t(index) + sizeof v <= w->extra.size()) std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  WORD old = 0;
  // Outside the extra bytes nothing is stored and 0 comes back, which looks the same as an old
  // value of 0.
  if (w && index >= 0 && size_t(index) + sizeof value <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    Insert(w->extra, index, &value, sizeof value);
  }
  return old;
}



}  // namespace ui
