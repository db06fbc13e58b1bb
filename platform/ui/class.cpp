// Window classes: registration, lookup and class data.
#include <algorithm>
#include <map>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

// Keeps the process's window classes: adds and removes records, finds them by name or atom, and
// reads or changes the values that windows share through them. Records sit in the shared globals
// under a case-folded name, while this table turns an atom from RegisterClassW back into such a
// name, so both kinds of lookup end in the same map. The global lock covers both maps, and
// ClassByName relies on its caller to hold it. RegisterClassW and GetClassInfoW bring in the
// system classes through EnsureSystemClasses before they take that lock.
std::map<ATOM, std::u16string>& Atoms() {
  static auto* m = new std::map<ATOM, std::u16string>();
  return *m;
}

}  // namespace

// A class named by string or by the atom RegisterClassW answered.
std::shared_ptr<ClassInfo> ClassByName(LPCWSTR name) {
  Globals& g = G();
  std::u16string key;
  if (name && IS_INTRESOURCE(name)) {
    auto it = Atoms().find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    if (it == Atoms().end()) return nullptr;
    // An atom stays in the table after UnregisterClassW, so this name may have no class left; the
    // lookup below then answers null.
    key = it->second;
  } else {
    key = win::Fold(TextArg(name));
  }
  auto it = g.classes.find(key);
  return it == g.classes.end() ? nullptr : it->second;
}

// RegisterSystemClasses takes the global lock, which is not recursive, so a caller that already
// held it would deadlock.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterSystemClasses(); });
}

std::u16string TextArg(LPCWSTR s) { return s && !IS_INTRESOURCE(s) ? std::u16string(s) : std::u16string(); }

}  // namespace detail

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
  EnsureSystemClasses();
  auto c = std::make_shared<ClassInfo>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  // Sizes out of range are adjusted, not refused: -1 becomes 0 and 5000 becomes 4096.
  c->wnd_extra = std::clamp(wc->cbWndExtra, 0, 4096);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  std::u16string key = win::Fold(c->name);
  // System names are in the map by now, so reusing one, in another letter case too, is refused
  // like any duplicate.
  if (g.classes.count(key)) return 0;
  c->system = false;
  g.classes[key] = c;
  // Entries are never erased from the table, so its size yields an unused number: 0xC000 first,
  // then 0xC001. Erasing one would make numbers repeat.
  ATOM atom = static_cast<ATOM>(0xC000 + Atoms().size());
  Atoms()[atom] = key;
  return atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto c = ClassByName(name);
  if (!c || c->system) return FALSE;
  // Windows share the record itself, so pointers are compared, not names.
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
  // Borrowed from the class record, not copied: it must not be used once the record is gone.
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_chars) {
  auto w = Find(hwnd);
  if (!w || !buffer || max_chars <= 0) return 0;
  // One place is kept for the terminator, which the answer does not count: "Button" with max_chars
  // 4 gives "But" and 3.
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

// The record is shared, so a change reaches every window of the class. Nothing is repainted here,
// and an unknown index changes nothing and answers 0.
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
}  // namespace ui
