// The tab control: a row of tabs above a framed display area.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"

namespace ui::detail {

namespace {

// items and params run in parallel, one entry of each per tab, so they must grow and empty
// together. sel is -1 just while there are no tabs; the first insertion makes it 0.
struct TabState {
  std::vector<std::u16string> items;
  std::vector<LPARAM> params;
  int sel = -1;
  HFONT font = nullptr;
  bool focused = false;
};

constexpr int kPadX = 8, kBorder = 4;

// Measures the font in a temporary memory DC, so it also works outside painting. A font 16 pixels
// high gives 24, the y at which the body starts and the unselected tabs end.
int HeaderHeight(const TabState& st) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOr(st.font));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  DeleteDC(dc);
  return tm.tmHeight + 8;
}

// The rectangles of the tabs as drawn unselected, left to right.
std::vector<RECT> TabRects(const TabState& st) {
  std::vector<RECT> out;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOr(st.font));
  // Widths add up from x = 2: texts 30 and 50 pixels wide give tabs at 2 to 48 and 48 to 114,
  // touching without overlap.
  int h = HeaderHeight(st), x = 2;
  for (const auto& t : st.items) {
    SIZE s{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
    int w = s.cx + 2 * kPadX;
    out.push_back(RECT{x, 2, x + w, h});
    x += w;
  }
  DeleteDC(dc);
  return out;
}

// Sends and waits, since hdr lives on this stack. Without a parent the answer is 0, which
// UserSelect takes as consent.
void Notify(HWND hwnd, UINT code, LRESULT* answer) {
  NMHDR hdr;
  hdr.hwndFrom = hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
  hdr.code = code;
  HWND parent = GetParent(hwnd);
  LRESULT r = parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
  if (answer) *answer = r;
}

// Selects a tab as the user does: the parent may refuse.
void UserSelect(HWND hwnd, TabState& st, int index) {
  if (index < 0 || index >= static_cast<int>(st.items.size()) || index == st.sel) return;
  LRESULT refused = 0;
  Notify(hwnd, TCN_SELCHANGING, &refused);
  // The parent may destroy the control while it handles the notification, so the handle is checked
  // before the selection changes.
  if (refused || !IsWindow(hwnd)) return;
  st.sel = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  // Sent once sel is set, so a parent that asks with TCM_GETCURSEL gets the new tab.
  Notify(hwnd, TCN_SELCHANGE, nullptr);
}

void Paint(HWND hwnd, TabState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH face = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, face ? face : GetSysColorBrush(COLOR_3DFACE));
  int h = HeaderHeight(st);
  RECT body{rc.left, h, rc.right, rc.bottom};
  // The body goes first: the selected tab reaches down to h + 2, and its fill then covers the
  // body's top edge beneath it.
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, FontOr(st.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  auto rects = TabRects(st);
  for (size_t i = 0; i < rects.size(); ++i) {
    bool sel = static_cast<int>(i) == st.sel;
    RECT t = rects[i];
    if (sel) t.left -= 2, t.right += 2, t.top -= 2, t.bottom += 2;  // joins the body below
    RECT fill{t.left + 1, t.top + 1, t.right - 1, t.bottom};
    FillRect(dc, &fill, GetSysColorBrush(COLOR_3DFACE));
    RECT edge = t;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    RECT text = t;
    DrawTextW(dc, st.items[i].c_str(), static_cast<int>(st.items[i].size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (sel && st.focused) {
      RECT f{t.left + 3, t.top + 3, t.right - 3, t.bottom - 3};
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old);
}

}  // namespace

LRESULT TabControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<TabState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  int count = static_cast<int>(st->items.size());
  switch (msg) {
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (!item) return -1;
      int at = std::clamp(static_cast<int>(wparam), 0, count);
      std::u16string text = (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : u"";
      st->items.insert(st->items.begin() + at, text);
      st->params.insert(st->params.begin() + at, (item->mask & TCIF_PARAM) ? item->lParam : 0);
      // The selection stays with the same tab, not the same index. With tab 1 of three selected,
      // inserting at 0 or 1 moves it to 2, while inserting at 2 leaves it. count is the number
      // before the insertion.
      if (st->sel < 0) st->sel = 0;
      else if (at <= st->sel && count > 0) ++st->sel;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case TCM_DELETEALLITEMS:
      st->items.clear(), st->params.clear(), st->sel = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMCOUNT: return count;
    case TCM_GETCURSEL: return st->sel;
    case TCM_SETCURSEL: {
      int old = st->sel;
      int i = static_cast<int>(wparam);
      if (i < 0 || i >= count) return -1;
      st->sel = i;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      auto rects = TabRects(*st);
      auto* out = reinterpret_cast<RECT*>(lparam);
      // wparam is unsigned, so an index of -1 becomes a huge number and is refused too.
      if (!out || wparam >= rects.size()) return FALSE;
      *out = rects[wparam];
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      // FALSE: a window rectangle becomes its display area; TRUE: back.
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (!r) return 0;
      // With h = 24, a window rectangle of 0, 0, 200, 100 gives the display area 4, 28, 196, 96; a
      // sign of -1 undoes exactly that.
      int h = HeaderHeight(*st), sign = wparam ? -1 : 1;
      r->left += sign * kBorder, r->right -= sign * kBorder, r->bottom -= sign * kBorder;
      r->top += sign * (h + kBorder);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // These are the unselected rectangles, so the strip by which the selected tab is drawn over
      // a neighbour still belongs to the neighbour.
      auto rects = TabRects(*st);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) {
          UserSelect(hwnd, *st, static_cast<int>(i));
          break;
        }
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_LEFT || wparam == VK_RIGHT) {
        // Clamping stops at the ends instead of wrapping; there the index equals sel and
        // UserSelect returns without notifying. The count test is needed because std::clamp
        // requires an upper bound no lower than the 0 below it.
        if (count) UserSelect(hwnd, *st, std::clamp(st->sel + (wparam == VK_LEFT ? -1 : 1), 0, count - 1));
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      st->focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Asks a dialog to leave the arrow keys to this control, which the WM_KEYDOWN case relies on.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Paint fills the whole client area itself, so no separate erase is needed.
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
