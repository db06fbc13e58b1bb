/*
 * Plays the user for tests: it sends windows the messages that mouse, keys and controls would
 * cause, and holds answers for code that would otherwise wait for a person. The input helpers act
 * at once through SendMessageW, with Target finding the child under a point and HoldKey setting
 * the key table in Globals. Idle actions, message box answers and popup commands wait in the one
 * Script, behind its mutex, until the functions in detail take them, so answers must be queued
 * before the box or menu asks.
 */
#include "platform/ui/test_input.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/ui/core.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

namespace {

// Answers and popup commands are used once each, in the order queued; the log grows until
// ClearScript.
struct Script {
  std::mutex m;
  std::deque<std::pair<DWORD, std::function<void()>>> actions;  // by thread
  std::deque<int> answers;
  std::deque<UINT> popup;
  std::vector<test::MessageBoxRecord> log;
};

Script& S() {
  // Never deleted, so a thread still running at process exit can lock it.
  static auto* s = new Script;
  return *s;
}

std::u16string ClassOf(HWND hwnd) {
  char16_t buf[64] = {};
  GetClassNameW(hwnd, buf, 64);
  // Folded so that callers can compare with lower-case names.
  return win::Fold(buf);
}

// The window under a client point of `hwnd`, and the point in its client
// co-ordinates.
HWND Target(HWND hwnd, POINT* pt) {
  HWND cur = hwnd;
  for (;;) {
    std::vector<HWND> kids;
    for (HWND c = GetWindow(cur, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    POINT screen = *pt;
    ClientToScreen(cur, &screen);
    HWND next = nullptr;
    // Tries siblings from last to first, the reverse of the order in which PaintTree draws them,
    // so the one painted on top is met first. One that answers HTTRANSPARENT, such as a static
    // item without SS_NOTIFY, is passed over for a sibling behind it or, failing that, the parent.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      RECT r;
      if (!IsWindowVisible(*it) || !GetWindowRect(*it, &r) || !PtInRect(&r, screen)) continue;
      if (SendMessageW(*it, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y))) ==
          HTTRANSPARENT)
        continue;
      next = *it;
      break;
    }
    if (!next) return cur;
    ScreenToClient(next, &screen);
    *pt = screen;
    cur = next;
  }
}

void Mouse(HWND hwnd, int x, int y, WPARAM keys, UINT down, UINT up, UINT dbl) {
  POINT pt{x, y};
  // Found once, so the whole click goes to the same window even if the press opens or moves
  // another.
  HWND t = Target(hwnd, &pt);
  bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
  if (ctrl) test::HoldKey(VK_CONTROL, true);
  if (shift) test::HoldKey(VK_SHIFT, true);
  LPARAM l = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
  WPARAM button = down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
  SendMessageW(t, down, keys | button, l);
  SendMessageW(t, up, keys, l);
  if (dbl) {
    SendMessageW(t, dbl, keys | button, l);
    SendMessageW(t, up, keys, l);
  }
  if (ctrl) test::HoldKey(VK_CONTROL, false);
  if (shift) test::HoldKey(VK_SHIFT, false);
}

}  // namespace

namespace detail {

bool RunIdleAction() {
  std::function<void()> a;
  DWORD me = GetCurrentThreadId();
  {
    Script& s = S();
    std::lock_guard<std::mutex> l(s.m);
    auto it = std::find_if(s.actions.begin(), s.actions.end(), [me](auto& e) { return e.first == me; });
    if (it == s.actions.end()) return false;
    // Taken out of the list before it runs, and run with the mutex released, so an action can
    // queue more work, and one that enters a message loop is not started twice.
    a = std::move(it->second);
    s.actions.erase(it);
  }
  if (a) a();
  return true;
}

// Message boxes and popup menus take their answers here.
bool NextMessageBoxAnswer(int* answer) {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  if (s.answers.empty()) return false;
  *answer = s.answers.front();
  s.answers.pop_front();
  return true;
}

void LogMessageBox(const test::MessageBoxRecord& r) {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  s.log.push_back(r);
}

UINT NextPopupCommand() {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  if (s.popup.empty()) return 0;
  UINT id = s.popup.front();
  s.popup.pop_front();
  return id;
}

}  // namespace detail

namespace test {

void Press(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void PressDlgItem(HWND dlg, int id) { Press(GetDlgItem(dlg, id)); }

void Type(HWND edit, std::u16string_view text) {
  SetFocus(edit);
  // One message per UTF-16 unit, so a character outside the basic plane arrives as two.
  for (char16_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

void Choose(HWND control, int index) {
  std::u16string cls = ClassOf(control);
  HWND parent = GetParent(control);
  auto notify = [&](WORD code) {
    if (parent)
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                   reinterpret_cast<LPARAM>(control));
  };
  if (cls == u"listbox") {
    RECT r{}, rc{};
    GetClientRect(control, &rc);
    if (SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
      return;
    // A row not wholly in view is scrolled to and measured again, because the click needs a point
    // inside the client area. A row from 32 to 48 is clicked at y = 40.
    if (r.top < 0 || r.bottom > rc.bottom) {
      SendMessageW(control, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
      SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    }
    LPARAM at = MAKELPARAM(static_cast<WORD>(r.left + 2), static_cast<WORD>((r.top + r.bottom) / 2));
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(control, WM_LBUTTONUP, 0, at);
  } else if (cls == u"combobox") {
    SetFocus(control);
    SendMessageW(control, CB_SHOWDROPDOWN, TRUE, 0);
    // CB_SETCURSEL sends the parent no notification, so the ones a user's choice would cause are
    // sent by hand around it.
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    notify(CBN_SELENDOK);
    SendMessageW(control, CB_SHOWDROPDOWN, FALSE, 0);
    notify(CBN_SELCHANGE);
  }
}

void Close(HWND hwnd) { SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

void Click(HWND hwnd, int x, int y, WPARAM keys) { Mouse(hwnd, x, y, keys, WM_LBUTTONDOWN, WM_LBUTTONUP, 0); }

void RightClick(HWND hwnd, int x, int y, WPARAM keys) { Mouse(hwnd, x, y, keys, WM_RBUTTONDOWN, WM_RBUTTONUP, 0); }

void DoubleClick(HWND hwnd, int x, int y, WPARAM keys) {
  Mouse(hwnd, x, y, keys, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK);
}

void Drag(HWND hwnd, POINT from, POINT to) {
  POINT pt = from;
  HWND first = Target(hwnd, &pt);
  HoldKey(VK_LBUTTON, true);
  SendMessageW(first, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  // The window a mouse message at a client point of `hwnd` goes to.
  auto deliver = [&](POINT at, UINT msg, WPARAM keys) {
    // A window that holds the capture gets the message wherever the point lies, in its own
    // co-ordinates; otherwise the window under the point is looked up anew for each message.
    HWND to_window = GetCapture();
    if (to_window) {
      MapWindowPoints(hwnd, to_window, &at, 1);
    } else {
      to_window = Target(hwnd, &at);
    }
    SendMessageW(to_window, msg, keys, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
  };
  constexpr int kSteps = 4;
  // Dragging x from 10 to 50 passes 20, 30, 40 and 50, so the last move lands exactly on the end
  // point before the release.
  for (int k = 1; k <= kSteps; ++k)
    deliver(POINT{from.x + (to.x - from.x) * k / kSteps, from.y + (to.y - from.y) * k / kSteps}, WM_MOUSEMOVE,
            MK_LBUTTON);
  HoldKey(VK_LBUTTON, false);
  deliver(to, WM_LBUTTONUP, 0);
}

void SelectTab(HWND frame, int index) {
  HWND tab = ClassOf(frame) == u"systabcontrol32" ? frame : nullptr;
  for (HWND c = GetWindow(frame, GW_CHILD); c && !tab; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassOf(c) == u"systabcontrol32") tab = c;
  RECT r{};
  // An index with no tab makes TCM_GETITEMRECT fail, and nothing is clicked. A click, unlike
  // TCM_SETCURSEL, lets the parent refuse.
  if (!tab || !SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return;
  Click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void Key(HWND hwnd, int vk) {
  SendMessageW(hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  MSG m;
  m.hwnd = hwnd, m.message = WM_KEYDOWN, m.wParam = static_cast<WPARAM>(vk), m.lParam = 1;
  TranslateMessage(&m);  // posts the character, as the message loop would
  // Takes just the characters waiting for this window and delivers them before the key goes up, so
  // the caller needs no message loop.
  MSG c;
  while (PeekMessageW(&c, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)) DispatchMessageW(&c);
  SendMessageW(hwnd, WM_KEYUP, static_cast<WPARAM>(vk), 1);
}

void HoldKey(int vk, bool down) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  g.keys[static_cast<size_t>(vk) & 0xFF] = down;
}

void Scroll(HWND scroll_bar, WORD code, int pos) {
  HWND parent = GetParent(scroll_bar);
  if (!parent) return;
  bool vertical = GetWindowLongPtrW(scroll_bar, GWL_STYLE) & SBS_VERT;
  // Goes to the parent in the bar's name; the bar itself is not moved. pos keeps its low 16 bits,
  // so 65537 arrives as 1.
  SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(scroll_bar));
}

void Command(HWND hwnd, int id) { SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

void WhenIdle(std::function<void()> action) { WhenIdleOn(GetCurrentThreadId(), std::move(action)); }

void WhenIdleOn(DWORD thread_id, std::function<void()> action) {
  {
    Script& s = S();
    std::lock_guard<std::mutex> l(s.m);
    s.actions.push_back({thread_id, std::move(action)});
  }
  // Called after the push and outside the mutex, so a thread it wakes finds the action and need
  // not wait for this one to unlock.
  WakeAll();
}

size_t PendingActions() {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  // Counts the actions of all threads, but not one already running, which RunIdleAction has
  // removed.
  return s.actions.size();
}

void AnswerMessageBoxes(std::vector<int> answers) {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  s.answers.insert(s.answers.end(), answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> MessageBoxLog() {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  return s.log;
}

void ChoosePopupCommand(UINT id) {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  s.popup.push_back(id);
}

// Does not release keys set through HoldKey, since those live in Globals.
void ClearScript() {
  Script& s = S();
  std::lock_guard<std::mutex> l(s.m);
  s.actions.clear();
  s.answers.clear();
  s.popup.clear();
  s.log.clear();
}

HWND ModalDialog() {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  auto& s = ModalStack();
  return s.empty() ? nullptr : H(s.back());
}

}  // namespace test

}  // namespace ui
