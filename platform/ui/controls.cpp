// What the system controls share, their classes, and the scroll bar.
#include <algorithm>

#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

namespace detail {

// Gives the system controls their common helpers, registers their classes, and implements the
// scroll bar both as a control and as the bars in a window's frame. A scroll bar control keeps its
// range and position in a ScrollBarState, which ScrollBarProc changes on SBM_ messages and paints
// through DrawScrollBar; user input only tells the parent, which decides whether to move it. Frame
// bars keep theirs in the Window fields under the global lock. The four public scroll functions
// pick between the two by the bar argument. Helpers that send messages must be called without that
// lock.
HBRUSH ControlColor(HWND hwnd, HDC dc, UINT msg) {
  HWND parent = GetParent(hwnd);
  LRESULT r = 0;
  // Only a child asks its parent; a zero answer, or no question at all, falls through to the
  // default procedure.
  if (parent && (StyleOf(hwnd) & WS_CHILD)) r = SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
  if (!r) r = DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
  return reinterpret_cast<HBRUSH>(r);
}

// The send is synchronous, so the parent's handler has already run on return and may have changed
// or destroyed the control.
void NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  auto id = static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

HFONT FontOr(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// Answers a copy made under the lock, so the caller can use it after the lock is released; a
// missing window gives an empty text.
std::u16string TextOf(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w ? w->text : std::u16string();
}

// Stores the text only: no message is sent and nothing is invalidated, so the caller sees to any
// repaint.
void SetTextRaw(HWND hwnd, const std::u16string& text) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  if (Window* w = FindLocked(V(hwnd))) w->text = text;
}

SIZE BaseUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOr(font));
  SIZE s{};
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32W(dc, kAlphabet, 52, &s);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  DeleteDC(dc);
  // The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds
  // it: an extent of 338 gives 13, then 7.
  return SIZE{(s.cx / 26 + 1) / 2, tm.tmHeight};
}

bool WndClassIs(HWND hwnd, const char16_t* name) {
  auto w = Find(hwnd);
  return w && win::EqualsNoCase(w->cls->name, name);
}

namespace {

// Builds a triangle from four one-pixel strips around the centre of r. For up, the strips grow
// from 1 to 7 pixels wide as i goes from 0 to 3; for down they shrink from 7 to 1. Left and right
// do the same with columns.
void Arrow(HDC dc, RECT r, int dir, bool enabled) {  // dir: 0 up, 1 down, 2 left, 3 right
  HBRUSH b = CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    RECT line;
    switch (dir) {
      case 0: line = RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}; break;
      case 1: line = RECT{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}; break;
      case 2: line = RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}; break;
      default: line = RECT{cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i}; break;
    }
    FillRect(dc, &line, b);
  }
  DeleteObject(b);
}

// ScrollBarProc keeps min <= pos <= max by ordering the ends and clamping the position at each
// change.
struct ScrollBarState {
  int min = 0, max = 100, pos = 0;
};

}  // namespace

void DrawScrollBar(HDC dc, RECT r, bool vertical, int min, int max, int pos, bool enabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // A short bar splits its length between the arrows: 20 long and 16 thick gives two of 10 and no
  // track.
  int arrow = std::min(thick, len / 2);
  RECT a = vertical ? RECT{r.left, r.top, r.right, r.top + arrow} : RECT{r.left, r.top, r.left + arrow, r.bottom};
  RECT b = vertical ? RECT{r.left, r.bottom - arrow, r.right, r.bottom}
                    : RECT{r.right - arrow, r.top, r.right, r.bottom};
  for (RECT* btn : {&a, &b}) {
    // BF_ADJUST shrinks the rectangle it is given, so a copy goes in and the arrows below are
    // still centred on the whole button.
    RECT e = *btn;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  }
  Arrow(dc, a, vertical ? 0 : 2, enabled);
  Arrow(dc, b, vertical ? 1 : 3, enabled);
  int track = len - 2 * arrow;
  if (enabled && max > min && track > thick) {
    // The thumb is a square that travels track - thick pixels. For a bar 16 by 100 with range 0 to
    // 100 and position 50, the arrows take 16 each, the track is 68, the travel 52, and the thumb
    // starts at 16 + 26 = 42. The product is 64-bit because a large range could overflow an int.
    int at = arrow + int(int64_t(track - thick) * (pos - min) / (max - min));
    RECT t = vertical ? RECT{r.left, r.top + at, r.right, r.top + at + thick}
                      : RECT{r.left + at, r.top, r.left + at + thick, r.bottom};
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Holding the shared pointer keeps the state alive even if the parent destroys this window while
  // handling a scroll message.
  auto st = ControlState<ScrollBarState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  bool vertical = StyleOf(hwnd) & SBS_VERT;
  // Reports the action with the current position, cut to 16 bits, and moves nothing itself; the
  // thumb moves when someone sends SBM_SETPOS.
  auto scroll = [&](WORD code) {
    if (HWND p = GetParent(hwnd))
      SendMessageW(p, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(st->pos)),
                   reinterpret_cast<LPARAM>(hwnd));
  };
  switch (msg) {
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = st->pos;
      st->min = static_cast<int>(wparam), st->max = static_cast<int>(lparam);
      // Reversed ends are swapped before clamping, since std::clamp needs them in order: a range
      // of 10 to 0 becomes 0 to 10, and position 50 becomes 10.
      if (st->max < st->min) std::swap(st->min, st->max);
      st->pos = std::clamp(st->pos, st->min, st->max);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      if (wparam) *reinterpret_cast<int*>(wparam) = st->min;
      if (lparam) *reinterpret_cast<int*>(lparam) = st->max;
      return 0;
    case SBM_SETPOS: {
      int old = st->pos;
      st->pos = std::clamp(static_cast<int>(wparam), st->min, st->max);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return st->pos;
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      int at = vertical ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
      int len = vertical ? rc.bottom : rc.right, thick = vertical ? rc.right : rc.bottom;
      int arrow = std::min(thick, len / 2), track = len - 2 * arrow;
      // Must match the placement in DrawScrollBar, or clicks would miss the thumb as drawn. In the
      // 16 by 100 example with the thumb at 42, a click at 10 is line up, 30 page up, 50 nothing,
      // 60 page down and 90 line down.
      int thumb = arrow + (st->max > st->min && track > thick
                               ? int(int64_t(track - thick) * (st->pos - st->min) / (st->max - st->min))
                               : 0);
      if (at < arrow)
        scroll(SB_LINEUP);
      else if (at >= len - arrow)
        scroll(SB_LINEDOWN);
      else if (at < thumb)
        scroll(SB_PAGEUP);
      else if (at >= thumb + thick)
        scroll(SB_PAGEDOWN);
      return 0;
    }
    case WM_LBUTTONUP: scroll(SB_ENDSCROLL); return 0;
    case WM_KEYDOWN:
      // A key press sends its action and the end of scrolling together, while the mouse sends the
      // end on button release.
      if (wparam == static_cast<WPARAM>(vertical ? VK_UP : VK_LEFT)) scroll(SB_LINEUP), scroll(SB_ENDSCROLL);
      if (wparam == static_cast<WPARAM>(vertical ? VK_DOWN : VK_RIGHT)) scroll(SB_LINEDOWN), scroll(SB_ENDSCROLL);
      if (wparam == VK_PRIOR) scroll(SB_PAGEUP), scroll(SB_ENDSCROLL);
      if (wparam == VK_NEXT) scroll(SB_PAGEDOWN), scroll(SB_ENDSCROLL);
      if (wparam != static_cast<WPARAM>(vertical ? VK_UP : VK_LEFT) &&
          wparam != static_cast<WPARAM>(vertical ? VK_DOWN : VK_RIGHT) && wparam != VK_PRIOR && wparam != VK_NEXT)
        return DefWindowProcW(hwnd, msg, wparam, lparam);  // keys it does not use go on
      return 0;
    // Keeps a dialog from using the arrow keys to move the focus, so they arrive here as
    // WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // DrawScrollBar fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      ControlColor(hwnd, dc, WM_CTLCOLORSCROLLBAR);
      RECT rc;
      GetClientRect(hwnd, &rc);
      DrawScrollBar(dc, rc, vertical, st->min, st->max, st->pos, IsWindowEnabled(hwnd));
      EndPaint(hwnd, &ps);
      return 0;
    }
    // The enabled state decides the arrow colour and whether a thumb is drawn.
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefDlgProcW(hwnd, msg, wparam, lparam);
}

void RegisterSystemClasses() {
  struct Sys {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    int extra;
  } classes[] = {
      {u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"Static", StaticProc, CS_PARENTDC, 0},
      {u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"SysTabControl32", TabControlProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {u"#32770", DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, 48},
  };
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  for (const Sys& s : classes) {
    auto c = std::make_shared<ClassInfo>();
    c->name = s.name;
    c->proc = s.proc;
    c->style = s.style;
    c->wnd_extra = s.extra;
    // Makes UnregisterClassW refuse to remove the class.
    c->system = true;
    g.classes[win::Fold(c->name)] = c;
  }
}

}  // namespace detail

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  // Sent before the lock is taken, because ScrollBarProc takes the same lock to reach its state.
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return 0;
  int old = w->scroll_pos[bar];
  // SB_HORZ is 0 and SB_VERT is 1, so bar indexes the two-element arrays directly; the check above
  // keeps other values out.
  w->scroll_pos[bar] = std::clamp(pos, w->scroll_min[bar], w->scroll_max[bar]);
  w->frame_dirty = true;
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_GETPOS, 0, 0));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  return w ? w->scroll_pos[bar] : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  if (bar == SB_CTL) {
    SendMessageW(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min), max);
    return IsWindow(hwnd);
  }
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  w->scroll_min[bar] = std::min(min, max), w->scroll_max[bar] = std::max(min, max);
  // The old position may lie outside the new range: 0 becomes 20 when the range is set to 20 to
  // 100.
  w->scroll_pos[bar] = std::clamp(w->scroll_pos[bar], w->scroll_min[bar], w->scroll_max[bar]);
  w->frame_dirty = true;
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  if (!min || !max) return FALSE;
  if (bar == SB_CTL) {
    // The two pointers travel as the message parameters, and ScrollBarProc writes through them.
    SendMessageW(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
    return TRUE;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return FALSE;
  *min = w->scroll_min[bar], *max = w->scroll_max[bar];
  return TRUE;
}

}  // namespace ui
