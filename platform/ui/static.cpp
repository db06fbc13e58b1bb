// The "Static" class: texts, frames, rectangles and owner-drawn items.
#include "platform/ui/controls_internal.h"
#include "platform/ui/window.h"

namespace ui::detail {

namespace {

struct StaticState {
  HFONT font = nullptr;
};

void Paint(HWND hwnd, StaticState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = StyleOf(hwnd);
  UINT type = style & SS_TYPEMASK;
  bool enabled = !(style & WS_DISABLED);
  // Selected before the switch, so the parent of an owner-drawn item also gets the DC with this
  // font; the old one is put back at the end.
  HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
  auto frame = [&](int colour) {
    HBRUSH b = GetSysColorBrush(colour);
    FrameRect(dc, &rc, b);
  };
  switch (type) {
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_STATIC;
      dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = enabled ? 0 : ODS_DISABLED;
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = rc;
      // The parent draws during this call, into the DC of the current paint. Without a parent the
      // item stays undrawn.
      if (HWND p = GetParent(hwnd)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_BLACKRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
    case SS_GRAYRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_3DSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_3DHILIGHT)); break;
    case SS_BLACKFRAME: frame(COLOR_3DDKSHADOW); break;
    case SS_GRAYFRAME: frame(COLOR_3DSHADOW); break;
    case SS_WHITEFRAME: frame(COLOR_3DHILIGHT); break;
    case SS_ETCHEDHORZ: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: {
      HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      if (brush && type != SS_SIMPLE) FillRect(dc, &rc, brush);
      if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      // SS_LEFT, SS_CENTER and SS_RIGHT wrap at words. The last arm serves SS_LEFTNOWORDWRAP, and
      // SS_SIMPLE just until the next statement replaces it with a single line.
      UINT fmt = type == SS_CENTER ? DT_CENTER | DT_WORDBREAK
                 : type == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                 : type == SS_LEFT  ? DT_LEFT | DT_WORDBREAK
                                    : DT_LEFT | DT_EXPANDTABS;
      if (type == SS_SIMPLE) fmt = DT_LEFT | DT_SINGLELINE;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      // DT_VCENTER works only with DT_SINGLELINE, so wrapping is taken out: SS_CENTER goes from
      // DT_CENTER | DT_WORDBREAK to DT_CENTER | DT_SINGLELINE | DT_VCENTER.
      if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      std::u16string text = TextOf(hwnd);
      DrawTextW(dc, text.c_str(), -1, &rc, fmt | DT_EXPANDTABS);
      break;
    }
    default: break;
  }
  // Drawn last so that the fills above do not cover it.
  if (style & SS_SUNKEN) DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(dc, old_font);
}

}  // namespace

// Keeps just the font in StaticState. Text and style are read from the window at each paint, so
// the handlers for a new text or enabled state need only invalidate.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<StaticState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT: {
      // Runs before the invalidation, so that the repaint finds the new text through TextOf.
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_NCHITTEST:
      // Static items let clicks through to the window below unless asked
      // to report them.
      return (StyleOf(hwnd) & SS_NOTIFY) ? DefWindowProcW(hwnd, msg, wparam, lparam) : HTTRANSPARENT;
    case WM_LBUTTONUP:
      // Tested here as well as in the hit test, because a message sent straight to the control
      // never passes through WM_NCHITTEST.
      if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Reports the background as erased, leaving it to Paint to fill whatever the item's type
    // needs.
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
