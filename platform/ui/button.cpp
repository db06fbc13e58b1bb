// The "Button" class: push buttons, check boxes, radio buttons, group
// boxes and owner-drawn buttons.
#include <algorithm>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace ui::detail {

namespace {

// A press in progress has both captured and pushed set. BM_SETSTATE sets pushed alone, which
// changes the look but starts no click.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false, focused = false, captured = false;
  HFONT font = nullptr;
};

// The button kind is a number in the masked bits, not a set of flags, so kinds are compared with
// == after masking.
UINT Type(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The siblings of a button's group: from the control with WS_GROUP at or
// before it up to the next one with WS_GROUP.
std::vector<HWND> GroupOf(HWND hwnd) {
  // Without a parent, or when the button is missing from its sibling list, the group is the button
  // alone.
  HWND parent = GetParent(hwnd);
  std::vector<HWND> all;
  for (HWND c = GetWindow(hwnd, GW_HWNDFIRST); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  auto me = std::find(all.begin(), all.end(), hwnd);
  if (!parent || me == all.end()) return {hwnd};
  // With siblings A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B. If no sibling
  // before it has the style, the group starts at the first one.
  auto start = me;
  while (start != all.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  // Starts behind the button itself, whose own WS_GROUP would otherwise end the group at once.
  auto end = me + 1;
  while (end != all.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  return std::vector<HWND>(start, end);
}

// The check state changes before BN_CLICKED goes out, so a parent that asks for it in its handler
// gets the new one. Kinds without "AUTO" keep their state here and leave the change to the parent.
void Click(HWND hwnd, ButtonState& st) {
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX: SendMessageW(hwnd, BM_SETCHECK, st.check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: SendMessageW(hwnd, BM_SETCHECK, (st.check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      for (HWND s : GroupOf(hwnd))
        if (s != hwnd && Type(s) == BS_AUTORADIOBUTTON) SendMessageW(s, BM_SETCHECK, BST_UNCHECKED, 0);
      SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      break;
    default: break;
  }
  NotifyParent(hwnd, BN_CLICKED);
}

void DrawCheckMark(HDC dc, RECT box, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  // A tick: down-right three pixels, then up-right four, two pixels thick.
  int x = box.left + 3, y = box.top + 5;
  // dy runs 0, 1, 2, 3, 2, 1, 0; each step fills a column one pixel wide and three high, which
  // keeps the mark inside the 13-pixel box.
  for (int i = 0; i < 7; ++i) {
    int dy = i < 3 ? i : 4 - (i - 2);
    RECT p{x + i, y + dy, x + i + 1, y + dy + 3};
    FillRect(dc, &p, b);
  }
  DeleteObject(b);
}

// Draws the whole button from its style and state, with one branch for each family of kinds. The
// font chosen at the top applies to the measuring as well as the drawing, and the previous one
// goes back into the DC at the end.
void Paint(HWND hwnd, ButtonState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  UINT type = Type(hwnd);
  DWORD style = StyleOf(hwnd);
  bool enabled = !(style & WS_DISABLED);
  std::u16string text = TextOf(hwnd);
  HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (st.pushed ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) | (st.focused ? ODS_FOCUS : 0);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = rc;
    // The parent draws the button while this call runs: dis lives on this stack frame and must not
    // be kept.
    if (HWND p = GetParent(hwnd)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON) {
    ControlColor(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
    RECT r = rc;
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      // The default button's dark frame takes the outermost pixel, so the edge moves in by one.
      r.left++, r.top++, r.right--, r.bottom--;
    }
    if (st.pushed)
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW));
    else
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT tr = rc;
    // The text shifts with the press, one pixel right and down.
    if (st.pushed) OffsetRect(&tr, 1, 1);
    DrawTextW(dc, text.c_str(), -1, &tr,
              DT_CENTER | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE));
    if (st.focused) {
      RECT f{rc.left + 3, rc.top + 3, rc.right - 3, rc.bottom - 3};
      DrawFocusRect(dc, &f);
    }
  } else if (type == BS_GROUPBOX) {
    HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    // The frame starts half a line down, so that its top edge runs through the middle of the
    // title.
    RECT frame{rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT tr{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
      RECT calc = tr;
      DrawTextW(dc, text.c_str(), -1, &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
      // The title's strip is cleared so that the frame does not cross the text. In a box 200 wide,
      // a title 50 wide measures 8 to 58; the strip filled is 6 to 60, and the text starts at 8
      // again.
      tr.right = std::min(tr.right, calc.right + 2);
      tr.left -= 2;
      if (brush) FillRect(dc, &tr, brush);
      tr.left += 2;
      if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, text.c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE);
    }
  } else {  // check boxes and radio buttons
    HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
    if (brush) FillRect(dc, &rc, brush);
    const int box = 13;
    bool left_text = style & BS_LEFTTEXT;
    // Centres the box in the height: in a client area 21 high it starts at 4 and ends at 17.
    RECT b{left_text ? rc.right - box : rc.left, (rc.top + rc.bottom - box) / 2, 0, 0};
    b.right = b.left + box, b.bottom = b.top + box;
    if (IsRadio(type)) {
      // Without a pen the ellipses are plain discs. They are laid over each other: the shadow
      // shows as a ring round the face, and the dot goes on top when checked.
      HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
      HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_3DSHADOW));
      HGDIOBJ old = SelectObject(dc, shadow);
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      HBRUSH face = CreateSolidBrush(GetSysColor(enabled && !st.pushed ? COLOR_WINDOW : COLOR_3DFACE));
      SelectObject(dc, face);
      Ellipse(dc, b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
      HBRUSH dot = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      if (st.check) {
        SelectObject(dc, dot);
        Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
      }
      // The old brush and pen go back first: a brush must not be deleted while a DC still has it
      // selected.
      SelectObject(dc, old);
      SelectObject(dc, pen);
      DeleteObject(shadow);
      DeleteObject(face);
      DeleteObject(dot);
    } else {
      RECT e = b;
      // BF_ADJUST shrinks e to the inside of the edge, so the fill below leaves the edge standing.
      DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      // The indeterminate state has a grey face and, below, a grey mark, which tells it from a
      // checked box.
      FillRect(dc, &e, GetSysColorBrush(enabled && !st.pushed && st.check != BST_INDETERMINATE ? COLOR_WINDOW
                                                                                                : COLOR_3DFACE));
      if (st.check) DrawCheckMark(dc, b, GetSysColor(enabled && st.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    RECT tr = rc;
    if (left_text)
      tr.right -= box + 4;
    else
      tr.left += box + 4;
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    // DT_VCENTER works with DT_SINGLELINE only, so wrapped text is laid out from the top.
    UINT fmt = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    DrawTextW(dc, text.c_str(), -1, &tr, fmt | (left_text ? DT_RIGHT : DT_LEFT));
    if (st.focused && !text.empty()) {
      RECT calc = tr;
      DrawTextW(dc, text.c_str(), -1, &calc, fmt | DT_CALCRECT);
      int h = calc.bottom - calc.top;
      RECT f{tr.left - 1, (tr.top + tr.bottom - h) / 2 - 1, tr.left + (calc.right - calc.left) + 1,
             (tr.top + tr.bottom + h) / 2 + 1};
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old_font);
}

void Press(HWND hwnd, ButtonState& st) {
  if (Type(hwnd) == BS_GROUPBOX) return;
  // Focus moves before the capture is taken: a pressed button that loses focus calls
  // ReleaseCapture, which would otherwise take the capture from this one.
  SetFocus(hwnd);
  SetCapture(hwnd);
  st.captured = true;
  st.pushed = true;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Ends a press and clicks if it ended inside. Without a press under way it does nothing, so a
// stray button-up or key-up clicks nothing.
void Release(HWND hwnd, ButtonState& st, bool inside) {
  if (!st.captured) return;
  // Cleared before ReleaseCapture, so that a WM_CAPTURECHANGED it causes finds no press to cancel.
  st.captured = false;
  bool was = st.pushed;
  st.pushed = false;
  ReleaseCapture();
  InvalidateRect(hwnd, nullptr, TRUE);
  if (was && inside) Click(hwnd, st);
}

}  // namespace

// Mouse, space bar and BM_CLICK share one path: Press, then Release, then Click, which comes back
// here as BM_SETCHECK and ends by notifying the parent. Losing the focus or the capture drops the
// press without a click. A window without state gets default handling.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<ButtonState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  UINT type = Type(hwnd);
  switch (msg) {
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case BM_GETCHECK: return (IsCheck(type) || IsRadio(type)) ? static_cast<LRESULT>(st->check) : 0;
    case BM_SETCHECK:
      if (IsCheck(type) || IsRadio(type)) {
        WPARAM v = wparam;
        // Two-state kinds take indeterminate (2) as checked (1), and the next line does the same
        // with values above 2 for the three-state kinds.
        if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
        if (v > BST_INDETERMINATE) v = BST_CHECKED;
        if (st->check != v) st->check = v, InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      // The parts occupy separate bits: checked (1) with focus (8) gives 9.
      return static_cast<LRESULT>(st->check | (st->pushed ? BST_PUSHED : 0) | (st->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      if (st->pushed != (wparam != 0)) st->pushed = wparam != 0, InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // The low word holds the button's own styles and is replaced; the high word keeps the
      // window's, such as WS_GROUP and WS_DISABLED.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & 0xFFFF0000u) | (wparam & 0xFFFF)));
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX) {
        // The zero lparam is the point (0, 0), which counts as inside any client area that is not
        // empty.
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      }
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double-click and must count as a press too.
    case WM_LBUTTONDBLCLK: Press(hwnd, *st); return 0;
    case WM_LBUTTONUP: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Coordinates are signed: with the mouse captured, a release left of or above the button
      // gives negative ones.
      int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
      Release(hwnd, *st, x >= 0 && y >= 0 && x < rc.right && y < rc.bottom);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam != VK_SPACE) return DefWindowProcW(hwnd, msg, wparam, lparam);
      Press(hwnd, *st);
      return 0;
    case WM_KEYUP:
      // A key has no position, so its release counts as inside.
      if (wparam == VK_SPACE) Release(hwnd, *st, true);
      return 0;
    case WM_SETFOCUS:
      st->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      if (st->captured) st->captured = false, st->pushed = false, ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the button-up will not come here; the press is
      // dropped. A button that still holds the capture keeps its press.
      if (st->captured && GetCapture() != hwnd) st->captured = false, st->pushed = false;
      return 0;
    case WM_GETDLGCODE:
      // These codes tell the dialog code which push button is the default, so that it can move
      // that role with the focus.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // Lets the mouse through to the sibling controls that the frame surrounds.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    // Reports the background as erased, so nothing is filled ahead of Paint. A group box then
    // paints its frame and title strip and leaves the area inside alone.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, *st, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace ui::detail
