/*
 * Keeps menus as lists of items in one process-wide table, and gives callers handle values that
 * are looked up there on use. Most calls take the table lock, turn the handle into a menu, find an
 * item by position or command, and read or change it before the lock is released. The links from
 * windows to menus are guarded by the separate window lock. Popup tracking shows nothing here: the
 * command comes from NextPopupCommand and is returned or posted to the owner.
 */
#include "platform/ui/menu.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/core.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"

namespace ui {

using namespace detail;

namespace detail {
UINT NextPopupCommand();
}

namespace {

// An item holds either a command id or a submenu handle, never both; Make picks by MF_POPUP.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  HMENU sub = nullptr;
  std::u16string text;
};
struct Menu {
  std::vector<MenuItem> items;
};

struct Menus {
  // Guards the table and the next handle. It is recursive because Build calls AppendMenuW and
  // DestroyMenu calls itself with the lock already held.
  std::recursive_mutex m;
  std::unordered_map<uintptr_t, std::unique_ptr<Menu>> table;
  uintptr_t next = 0x1000;
};

Menus& M() {
  // Allocated once and not freed, so menus stay usable while static objects are being destroyed.
  static auto* m = new Menus;
  return *m;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The caller must hold the lock for as long as it uses the pointer; destroying the menu frees it.
Menu* Get(HMENU h) {
  auto it = M().table.find(reinterpret_cast<uintptr_t>(h));
  return it == M().table.end() ? nullptr : it->second.get();
}

HMENU New() {
  Menus& ms = M();
  uintptr_t v = ms.next;
  // Values run 0x1000, 0x1004 and so on and are not handed out again, so the handle of a destroyed
  // menu does not come to name a newer one.
  ms.next += 4;
  ms.table[v] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(v);
}

// The item a position or command names; commands are searched in
// submenus too.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, Menu** owner, size_t* index) {
  // The caller holds the lock. The result points into the item list and is void once that list
  // changes. If owner is given, index must be given too.
  Menu* m = Get(menu);
  if (!m) return nullptr;
  // A position refers to this menu alone and does not reach into submenus.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m, *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // Popups and separators are passed over, so command 0 does not match a separator whose id is
    // 0. The search is depth first: a match inside an earlier submenu wins over a later item of
    // this menu.
    if (!(it.flags & MF_POPUP) && it.id == item && !(it.flags & MF_SEPARATOR)) {
      if (owner) *owner = m, *index = i;
      return &it;
    }
    if (it.sub)
      if (MenuItem* f = FindItem(it.sub, item, flags, owner, index)) return f;
  }
  return nullptr;
}

MenuItem Make(UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  MenuItem it;
  // Only the state and kind bits are stored; lookup bits such as MF_BYPOSITION are dropped.
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if (flags & MF_POPUP)
    it.sub = reinterpret_cast<HMENU>(id_or_popup);
  else
    it.id = id_or_popup;
  // A small integer in place of a text pointer must not be read as a string.
  if (text && !IS_INTRESOURCE(text) && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

HMENU Build(const std::vector<win::MenuTemplate::Item>& items) {
  HMENU h = New();
  for (const auto& t : items) {
    UINT flags = t.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    if (t.flags & win::MenuTemplate::kPopup) {
      // The submenu is built first because the parent item stores its handle.
      HMENU sub = Build(t.items);
      AppendMenuW(h, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
    } else {
      AppendMenuW(h, flags, t.id, t.text.c_str());
    }
  }
  return h;
}

void FrameChanged(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  if (Window* w = FindLocked(V(hwnd))) w->frame_dirty = true, InvalidateLocked(*w, nullptr, true);
}

}  // namespace

HMENU CreateMenu() {
  Lock l(M().m);
  return New();
}

HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu) {
  Lock l(M().m);
  Menu* m = Get(menu);
  if (!m) return FALSE;
  // The handles are copied out because erasing the menu frees its items. Erasing before the
  // recursion also ends it for a menu that contains itself, whose handle is no longer found.
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  M().table.erase(reinterpret_cast<uintptr_t>(menu));
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  if (!instance || !instance->resources() || !name) return nullptr;
  // Only integer names are supported: a string name gives id 0 and the load fails.
  uint32_t id = IS_INTRESOURCE(name) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)) : 0;
  auto bytes = instance->resources()->Find(win::kRtMenu, id);
  win::MenuTemplate t;
  if (!id || !bytes || !win::Ok(win::DecodeMenuTemplate(*bytes, &t))) return nullptr;
  Lock l(M().m);
  return Build(t.items);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  Lock l(M().m);
  Menu* m = Get(menu);
  if (!m) return FALSE;
  m->items.push_back(Make(flags, id_or_popup, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  Lock l(M().m);
  Menu* m = Get(menu);
  if (!m) return FALSE;
  Menu* owner = m;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends.
    if (position < m->items.size()) at = position;
  } else if (!FindItem(menu, position, MF_BYCOMMAND, &owner, &at)) {
    // An unknown command appends to the given menu. A known one may sit in a submenu, and the new
    // item then goes into that submenu, just before it.
    owner = m, at = m->items.size();
  }
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), Make(flags, id_or_popup, text));
  return TRUE;
}

static BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  Lock l(M().m);
  Menu* owner = nullptr;
  size_t at = 0;
  if (!FindItem(menu, position, flags, &owner, &at)) return FALSE;
  // Copied before the erase, which destroys the item. DeleteMenu then destroys the submenu, while
  // RemoveMenu leaves it alive under its handle.
  HMENU sub = owner->items[at].sub;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(at));
  if (destroy && sub) DestroyMenu(sub);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock l(M().m);
  MenuItem* it = FindItem(menu, item, flags, nullptr, nullptr);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  // Only the check bit is replaced; the other flags in the argument serve the lookup.
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock l(M().m);
  MenuItem* it = FindItem(menu, item, flags, nullptr, nullptr);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock l(M().m);
  MenuItem* it = FindItem(menu, item, flags, nullptr, nullptr);
  if (!it) return 0xFFFFFFFF;
  // For a submenu the item count goes above the low byte: 3 items and flags of 0x10 give 0x310.
  if (it->sub)
    if (Menu* s = Get(it->sub)) return (static_cast<UINT>(s->items.size()) << 8) | (it->flags & 0xFF);
  return it->flags;
}

int GetMenuItemCount(HMENU menu) {
  Lock l(M().m);
  Menu* m = Get(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock l(M().m);
  Menu* m = Get(menu);
  // A submenu item has no command id and gives the same value as a bad position.
  if (!m || position < 0 || size_t(position) >= m->items.size() || m->items[size_t(position)].sub) return 0xFFFFFFFF;
  return static_cast<UINT>(m->items[size_t(position)].id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock l(M().m);
  Menu* m = Get(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  return m->items[size_t(position)].sub;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_chars, UINT flags) {
  Lock l(M().m);
  MenuItem* it = FindItem(menu, item, flags, nullptr, nullptr);
  if (!it) return 0;
  // A null buffer asks for the full length, without the ending zero.
  if (!buffer) return static_cast<int>(it->text.size());
  if (max_chars <= 0) return 0;
  // One place is kept for the ending zero: a text of 10 with max_chars 5 copies 4.
  int n = std::min<int>(static_cast<int>(it->text.size()), max_chars - 1);
  std::copy_n(it->text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

HMENU GetMenu(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->menu = menu;
  }
  // Runs after the lock is released, since FrameChanged takes the same mutex. The WM_SIZE below
  // lets the window lay itself out again for its current client area.
  FrameChanged(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  FrameChanged(hwnd);
  return IsWindow(hwnd);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  HMENU old = nullptr;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return nullptr;
    // The stored menu is handed out again, so a program's changes to it last until it asks for a
    // revert.
    if (w->sysmenu && !revert) return w->sysmenu;
    old = w->sysmenu;
    w->sysmenu = nullptr;
  }
  if (old) DestroyMenu(old);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close");
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  // The window is looked up again because the lock was free while the menu was built and it may be
  // gone; the new menu then has no owner and is destroyed.
  Window* w = FindLocked(V(hwnd));
  if (!w) {
    DestroyMenu(m);
    return nullptr;
  }
  w->sysmenu = m;
  return m;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int, int, int, HWND owner, const RECT*) {
  // A negative count means the handle names no menu.
  if (GetMenuItemCount(menu) < 0) return FALSE;
  UINT id = NextPopupCommand();
  // With TPM_RETURNCMD the command goes back to the caller and no message is sent. Otherwise it is
  // posted, so the owner handles it later from its queue, and 0 posts nothing.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (id && owner) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  return TRUE;
}

}  // namespace ui
