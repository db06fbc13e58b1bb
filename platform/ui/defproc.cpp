// Default window processing and the frames of windows.
#include <algorithm>

#include "platform/ui/controls_internal.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace ui {

using namespace detail;

namespace detail {

// Paints window frames and gives the default answer to window messages. DrawNonClient copies the
// window's state under the global lock, then draws from the outside in, shrinking one rectangle
// past the border, caption, menu bar and edge before it places the scroll bars. DefWindowProcW
// reaches it through WM_NCPAINT, and turns several other messages into follow-up calls, such as
// SC_CLOSE into WM_CLOSE and that into DestroyWindow. WM_SETTEXT changes the stored text under the
// same lock and marks the frame dirty.
void DrawNonClient(HWND hwnd) {
  DWORD style, exstyle;
  std::u16string text;
  int width, height;
  bool active;
  HMENU menu = nullptr;
  int vmin = 0, vmax = 0, vpos = 0, hmin = 0, hmax = 0, hpos = 0;
  {
    // The lock is a plain mutex, which a thread must not take twice, so everything needed is
    // copied here and the drawing calls run after its release.
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return;
    style = w->style, exstyle = w->exstyle, text = w->text;
    width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    Window* top = TopLevelLocked(w);
    // The state of the top-level window decides, so a captioned child looks active together with
    // the window that contains it.
    active = top && (g.foreground == top->handle || top->queue->active == top->handle);
    // A child with a parent gets no menu bar; for such windows the menu argument of
    // CreateWindowExW carries the control id instead.
    if (!(style & WS_CHILD) || !w->parent) menu = w->menu;
    // Index 0 holds the horizontal scroll values and index 1 the vertical ones.
    hmin = w->scroll_min[0], hmax = w->scroll_max[0], hpos = w->scroll_pos[0];
    vmin = w->scroll_min[1], vmax = w->scroll_max[1], vpos = w->scroll_pos[1];
    // Cleared before the drawing starts, so a text change that arrives meanwhile sets the flag
    // again and is not lost.
    w->frame_dirty = false;
  }
  HDC dc = GetWindowDC(hwnd);
  RECT r{0, 0, width, height};
  if (style & (WS_THICKFRAME | WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) {
    int frame = (style & WS_THICKFRAME) ? 4 : 3;
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // The raised edge has already used two pixels, so a sizing frame of 4 adds two rings of face
    // colour and a dialog frame of 3 adds one.
    for (int i = 2; i < frame; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      r.left++, r.top++, r.right--, r.bottom--;
    }
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r.left++, r.top++, r.right--, r.bottom--;
  }
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so comparing the whole mask keeps a
  // plain border from passing as a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYCAPTION)};
    FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    // A negative height asks for the size of the characters rather than of the whole cell.
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT tr = cap;
    tr.left += 4;
    // Ends the text left of the close box, which begins 18 pixels from the right edge.
    if (style & WS_SYSMENU) tr.right -= 20;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The old font goes back in first, because a font should not be deleted while a context still
    // has it selected.
    SelectObject(dc, old);
    DeleteObject(font);
    if (style & WS_SYSMENU) {  // the close box
      RECT box{cap.right - 18, cap.top + 2, cap.right - 2, cap.bottom - 2};
      DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
      int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
      // Draws the cross twice, one pixel apart, to make its strokes thicker. LineTo leaves out its
      // end point, so with cx 10 the first stroke covers columns 6 to 12.
      for (int k = 0; k < 2; ++k) {
        MoveToEx(dc, cx - 4 + k, cy - 3, nullptr);
        LineTo(dc, cx + 3 + k, cy + 4);
        MoveToEx(dc, cx + 2 + k, cy - 3, nullptr);
        LineTo(dc, cx - 5 + k, cy + 4);
      }
      SelectObject(dc, pen);
    }
    r.top = cap.bottom;
  }
  if (menu) {
    RECT bar{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYMENU)};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    int x = bar.left + 6;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char16_t item[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), item, 128, MF_BYPOSITION);
      RECT ir{x, bar.top, bar.right, bar.bottom};
      DrawTextW(dc, item, -1, &ir, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      // A second call with DT_CALCRECT measures the text without drawing it. An item 30 pixels
      // wide at x 6 puts the next one at 50.
      RECT calc{0, 0, 0, 0};
      DrawTextW(dc, item, -1, &calc, DT_CALCRECT | DT_SINGLELINE);
      x += calc.right + 14;
    }
    SelectObject(dc, old);
    r.top = bar.bottom;
  }
  if (exstyle & WS_EX_CLIENTEDGE)
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else if (exstyle & WS_EX_STATICEDGE)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  int sb = GetSystemMetrics(SM_CXVSCROLL);
  // With both bars present each stops short by the bar width, so they do not overlap in the
  // corner.
  if (style & WS_VSCROLL)
    DrawScrollBar(dc, RECT{r.right - sb, r.top, r.right, r.bottom - ((style & WS_HSCROLL) ? sb : 0)}, true, vmin,
                  vmax, vpos, !(style & WS_DISABLED));
  if (style & WS_HSCROLL)
    DrawScrollBar(dc, RECT{r.left, r.bottom - sb, r.right - ((style & WS_VSCROLL) ? sb : 0), r.bottom}, false, hmin,
                  hmax, hpos, !(style & WS_DISABLED));
  ReleaseDC(hwnd, dc);
}

}  // namespace detail

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      auto text = reinterpret_cast<LPCWSTR>(lparam);
      Globals& g = G();
      std::lock_guard<std::mutex> l(g.lock);
      Window* w = FindLocked(V(hwnd));
      if (!w) return FALSE;
      w->text = text ? std::u16string(text) : std::u16string();
      w->frame_dirty = true;
      // Just a captioned window shows its text in the frame, so others need no repaint from here.
      if ((w->style & WS_CAPTION) == WS_CAPTION) InvalidateLocked(*w, nullptr, false);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lparam);
      // The size in wparam includes the terminator, so 0 must leave before the subtraction below
      // wraps around. A size of 5 copies at most four characters.
      if (!buf || wparam == 0) return 0;
      std::u16string t = TextOf(hwnd);
      size_t n = std::min(t.size(), size_t(wparam) - 1);
      std::copy_n(t.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TextOf(hwnd).size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so 0xF063 still has to
      // match SC_CLOSE, 0xF060.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCPAINT: DrawNonClient(hwnd); return 0;
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
      auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
      // Answering 0 reports that the background was not erased.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wparam), &rc, brush);
      return 1;
    }
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      RECT wr;
      // Right and bottom edges lie outside: a window from 0 to 100 is hit at 99 but not at 100.
      if (!GetWindowRect(hwnd, &wr) || pt.x < wr.left || pt.y < wr.top || pt.x >= wr.right || pt.y >= wr.bottom)
        return HTNOWHERE;
      POINT cp = pt;
      ScreenToClient(hwnd, &cp);
      RECT cr;
      GetClientRect(hwnd, &cr);
      if (cp.x >= 0 && cp.y >= 0 && cp.x < cr.right && cp.y < cr.bottom) return HTCLIENT;
      if ((StyleOf(hwnd) & WS_CAPTION) == WS_CAPTION && cp.y < 0) return HTCAPTION;
      return HTBORDER;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wparam);
      // Edits and list boxes get the window colours, the rest the face colours. The returned brush
      // is a system one, which the receiver must not delete.
      bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
      SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
    case WM_MOUSEACTIVATE: return TRUE;
    case WM_QUERYDRAGICON: return GetClassLongPtrW(hwnd, GCLP_HICON);
    case WM_KEYDOWN:
      // F1 asks for help on the window that has the keys.
      if (wparam == static_cast<WPARAM>(VK_F1)) {
        HELPINFO info;
        info.iCtrlId = (StyleOf(hwnd) & WS_CHILD) ? static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)) : 0;
        info.hItemHandle = hwnd;
        // The structure lives on this stack frame, so a receiver may use the pointer just while
        // the send is in progress.
        SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // WM_CONTEXTMENU carries screen coordinates: a click at 10, 10 in a client area that starts
      // at 100, 50 is sent as 110, 60.
      ClientToScreen(hwnd, &pt);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
      return 0;
    }
    // A parent that also leaves the message to this function sends it one step further, until a
    // window without WS_CHILD is reached.
    case WM_CONTEXTMENU:
    case WM_HELP:
      // Children pass these on to their parent.
      if (StyleOf(hwnd) & WS_CHILD)
        if (HWND p = GetParent(hwnd)) return SendMessageW(p, msg, wparam, lparam);
      return 0;
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

}  // namespace ui
