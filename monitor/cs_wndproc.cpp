/*
 * Splits window messages into typed handler calls and decides afterwards whether default
 * processing is still needed. ProcessMsg sets handled_ before the call, a handler may clear it,
 * and a cleared flag sends the original message to the virtual DefProcessMsg. The dialog class
 * takes WM_INITDIALOG first, reuses the same dispatch for the rest and replaces the default with
 * an answer of 0.
 */
#include "monitor/cs_wndproc.h"

using namespace ui;

CSWndProc::~CSWndProc() = default;

LRESULT CSWndProc::ProcessMsg(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, BOOL save) {
  // Set before dispatch, so an override counts as having handled the message unless it clears the
  // flag or calls a base handler that does.
  handled_ = TRUE;
  // Saved before the handler runs, so a handler can read its own message's raw parameters through
  // GetLastMsg.
  if (save) SaveLastMsg(hwnd, msg, wparam, lparam);
  LRESULT answer = 0;
  // These macros keep the sign, since a point can have negative coordinates on a screen left of or
  // above the main one.
  auto x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  switch (msg) {
    // The handler's answer is translated: nonzero becomes 0, which lets creation go on, and 0
    // becomes -1, which makes it fail. This case returns directly, so handled_ plays no part.
    case WM_CREATE: return OnCreate(hwnd, reinterpret_cast<CREATESTRUCTW*>(lparam)) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); break;
    case WM_SIZE: OnSize(hwnd, static_cast<UINT>(wparam), LOWORD(static_cast<uintptr_t>(lparam)), HIWORD(static_cast<uintptr_t>(lparam))); break;
    case WM_ACTIVATE: OnActivate(hwnd, LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam)); break;
    case WM_SETFOCUS: OnSetFocus(hwnd, reinterpret_cast<HWND>(wparam)); break;
    case WM_PAINT: OnPaint(hwnd); break;
    case WM_CLOSE: OnClose(hwnd); break;
    case WM_QUIT: OnQuit(hwnd, static_cast<int>(wparam)); break;
    case WM_ERASEBKGND: answer = OnEraseBkgnd(hwnd, reinterpret_cast<HDC>(wparam)); break;
    case WM_SYSCOLORCHANGE: OnSysColorChange(hwnd); break;
    case WM_SHOWWINDOW: OnShowWindow(hwnd, static_cast<BOOL>(wparam), static_cast<UINT>(lparam)); break;
    case WM_WININICHANGE: OnWinIniChange(hwnd, reinterpret_cast<LPCWSTR>(lparam)); break;
    case WM_DRAWITEM: OnDrawItem(hwnd, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); break;
    case WM_QUERYDRAGICON: answer = OnQueryDragIcon(hwnd); break;
    case WM_NCDESTROY: OnNCDestroy(hwnd); break;
    case WM_NCACTIVATE: answer = OnNCActivate(hwnd, static_cast<BOOL>(wparam), nullptr, FALSE); break;
    case WM_NCLBUTTONDOWN: OnNCLButtonDown(hwnd, FALSE, x, y, static_cast<UINT>(wparam)); break;
    case WM_COMMAND: OnCommand(hwnd, LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam)); break;
    case WM_SYSCOMMAND: OnSysCommand(hwnd, static_cast<UINT>(wparam), x, y); break;
    case WM_TIMER: OnTimer(hwnd, static_cast<UINT>(wparam)); break;
    // Seven messages share one handler; msg is passed along so that it can tell the control kinds
    // apart and the base can rebuild the message.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      answer = OnCtlColor(hwnd, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), msg);
      break;
    // Double-click messages have no case in this switch, so the double_click argument is FALSE
    // here.
    case WM_LBUTTONDOWN: OnLButtonDown(hwnd, FALSE, x, y, static_cast<UINT>(wparam)); break;
    case WM_RBUTTONDOWN: OnRButtonDown(hwnd, FALSE, x, y, static_cast<UINT>(wparam)); break;
    case WM_DROPFILES: OnDropFiles(hwnd, reinterpret_cast<HDROP>(wparam)); break;
    default: handled_ = FALSE; break;
  }
  // When the flag was cleared, any answer collected above is dropped in favour of the default's.
  return handled_ ? answer : DefProcessMsg(hwnd, msg, wparam, lparam);
}

LRESULT CSWndProc::DefProcessMsg(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Null pointers are skipped, so a caller can ask for just some of the values. Until a message has
// been saved they are zero and null.
void CSWndProc::GetLastMsg(HWND* hwnd, UINT* msg, WPARAM* wparam, LPARAM* lparam) {
  if (hwnd) *hwnd = last_hwnd_;
  if (msg) *msg = last_msg_;
  if (wparam) *wparam = last_wparam_;
  if (lparam) *lparam = last_lparam_;
}

void CSWndProc::SaveLastMsg(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  last_hwnd_ = hwnd, last_msg_ = msg, last_wparam_ = wparam, last_lparam_ = lparam;
}

// A base handler without a result asks for default processing by clearing the flag. The default
// runs only after the whole handler has returned, even when an override calls the base first.
void CSWndProc::OnActivate(HWND, UINT, HWND, BOOL) { handled_ = FALSE; }
void CSWndProc::OnClose(HWND) { handled_ = FALSE; }
void CSWndProc::OnCommand(HWND, int, HWND, UINT) { handled_ = FALSE; }
BOOL CSWndProc::OnCreate(HWND hwnd, CREATESTRUCTW* cs) {
  return static_cast<BOOL>(DefProcessMsg(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(cs)));
}
// Handlers with a result call the default themselves and return its answer. They leave handled_
// set, otherwise the message would get default processing twice.
LRESULT CSWndProc::OnCtlColor(HWND hwnd, HDC dc, HWND control, UINT msg) {
  return DefProcessMsg(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}
void CSWndProc::OnDestroy(HWND) { handled_ = FALSE; }
void CSWndProc::OnDrawItem(HWND, const DRAWITEMSTRUCT*) { handled_ = FALSE; }
void CSWndProc::OnDropFiles(HWND, HDROP) { handled_ = FALSE; }
LRESULT CSWndProc::OnEraseBkgnd(HWND hwnd, HDC dc) {
  return DefProcessMsg(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
}
void CSWndProc::OnLButtonDown(HWND, BOOL, int, int, UINT) { handled_ = FALSE; }
void CSWndProc::OnRButtonDown(HWND, BOOL, int, int, UINT) { handled_ = FALSE; }
void CSWndProc::OnNCDestroy(HWND) { handled_ = FALSE; }
void CSWndProc::OnQuit(HWND, int) { handled_ = FALSE; }
LRESULT CSWndProc::OnNCActivate(HWND hwnd, BOOL active, HWND, BOOL) {
  return DefProcessMsg(hwnd, WM_NCACTIVATE, static_cast<WPARAM>(active), 0);
}
void CSWndProc::OnNCLButtonDown(HWND, BOOL, int, int, UINT) { handled_ = FALSE; }
void CSWndProc::OnPaint(HWND) { handled_ = FALSE; }
LRESULT CSWndProc::OnQueryDragIcon(HWND hwnd) { return DefProcessMsg(hwnd, WM_QUERYDRAGICON, 0, 0); }
void CSWndProc::OnSetFocus(HWND, HWND) { handled_ = FALSE; }
void CSWndProc::OnShowWindow(HWND, BOOL, UINT) { handled_ = FALSE; }
void CSWndProc::OnSize(HWND, UINT, int, int) { handled_ = FALSE; }
void CSWndProc::OnSysColorChange(HWND) { handled_ = FALSE; }
void CSWndProc::OnSysCommand(HWND, UINT, int, int) { handled_ = FALSE; }
void CSWndProc::OnTimer(HWND, UINT) { handled_ = FALSE; }
void CSWndProc::OnWinIniChange(HWND, LPCWSTR) { handled_ = FALSE; }

LRESULT CSDlgProc::ProcessMsg(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, BOOL save) {
  // Saved here because WM_INITDIALOG returns before reaching the base class; the base call below
  // passes FALSE so that nothing is saved twice.
  if (save) SaveLastMsg(hwnd, msg, wparam, lparam);
  if (msg == WM_INITDIALOG) {
    handled_ = TRUE;
    return OnInitDialog(hwnd, reinterpret_cast<HWND>(wparam), lparam);
  }
  return CSWndProc::ProcessMsg(hwnd, msg, wparam, lparam, FALSE);
}

// Because the call is virtual, the base handlers that ask for a default answer, such as
// OnCtlColor, also get 0 in a dialog, and DefWindowProcW is not reached.
LRESULT CSDlgProc::DefProcessMsg(HWND, UINT, WPARAM, LPARAM) { return 0; }

// handled_ is left set, even for ids that match neither test. An override that still wants OnOK
// and OnCancel called must pass the command on to this method.
void CSDlgProc::OnCommand(HWND, int id, HWND, UINT) {
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
}

LRESULT CSDlgProc::OnInitDialog(HWND, HWND, LPARAM) { return 0; }
// Neither this nor OnCancel closes the dialog; a derived class has to do that itself.
void CSDlgProc::OnOK() {}
void CSDlgProc::OnCancel() {}
