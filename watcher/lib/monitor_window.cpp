/*
 * Turns window messages into calls of virtual handlers with their parameters already unpacked, and
 * then decides whether the default procedure still runs. Dispatcher and handlers share one flag:
 * it is raised before the call, and a base handler that wants the default work lowers it, so a
 * subclass overrides only what it needs. The dialog class reuses this path, but takes its
 * initialisation message aside and has a default procedure that does nothing.
 */
#include "watcher/lib/monitor_window.h"

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

using namespace ui;

void MonitorWindow::SaveLastMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  last_ = {window, message, wparam, lparam};
}

LRESULT MonitorWindow::ProcessMsg(HWND w, UINT m, WPARAM wp, LPARAM lp, bool save) {
  if (save) SaveLastMsg(w, m, wp, lp);
  // A handler that sends or shows something runs this again inside: what
  // that inner message leaves in the flag must not decide this one.
  const bool outer = handled_;
  handled_ = true;
  LRESULT r = 0;
  switch (m) {
    case WM_CREATE:
      // The system reads -1 from WM_CREATE as a refusal and destroys the window, so a false from
      // OnCreate becomes -1 and a true becomes 0.
      r = OnCreate(w, lp) ? 0 : -1;
      break;
    case WM_DESTROY: r = OnDestroy(w); break;
    case WM_SIZE: r = OnSize(w, static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp)); break;
    case WM_SETFOCUS: r = OnSetFocus(w, reinterpret_cast<HWND>(wp)); break;
    case WM_PAINT: r = OnPaint(w); break;
    case WM_CLOSE: r = OnClose(w); break;
    case WM_QUERYENDSESSION: r = OnQueryEndSession(w); break;
    case WM_QUIT: r = OnQuit(w, static_cast<int>(wp)); break;
    case WM_ERASEBKGND: r = OnEraseBkgnd(w, reinterpret_cast<HDC>(wp)); break;
    case WM_SHOWWINDOW: r = OnShowWindow(w, wp != 0, static_cast<int>(lp)); break;
    case WM_WININICHANGE: r = OnWinIniChange(w, reinterpret_cast<const char16_t*>(lp)); break;
    case WM_DRAWITEM: r = OnDrawItem(w, reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); break;
    case WM_QUERYDRAGICON: r = OnQueryDragIcon(w); break;
    case WM_NCDESTROY: r = OnNCDestroy(w); break;
    case WM_NCLBUTTONDOWN:
      // Screen positions left of or above the primary monitor are negative, so each half is
      // sign-extended: a low word of 0xFFF6 gives -10, not 65526.
      r = OnNCLButtonDown(w, static_cast<int>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))});
      break;
    case WM_COMMAND: r = OnCommand(w, LOWORD(wp), reinterpret_cast<HWND>(lp), HIWORD(wp)); break;
    case WM_SYSCOMMAND: r = OnSysCommand(w, static_cast<UINT>(wp), lp); break;
    case WM_TIMER: r = OnTimer(w, wp); break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      r = OnCtlColor(w, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), m);
      break;
    case WM_DROPFILES: r = OnDropFiles(w, wp); break;
    default: handled_ = false;
  }
  // Read before the outer value goes back. If a WM_COMMAND handler sends WM_SIZE and the base
  // OnSize clears the flag, the inner call restores true here, and the WM_COMMAND handler's own
  // result still counts.
  const bool handled = handled_;
  handled_ = outer;
  return handled ? r : DefProcessMsg(w, m, wp, lp);
}

LRESULT MonitorWindow::DefProcessMsg(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// The base handlers let the default procedure do its work.
LRESULT MonitorWindow::OnClose(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnCommand(HWND, int, HWND, UINT) { return handled_ = false; }
// Leaves the flag set, unlike its neighbours, so WM_CREATE is answered with 0 and does not reach
// the default procedure.
bool MonitorWindow::OnCreate(HWND, LPARAM) { return true; }
LRESULT MonitorWindow::OnCtlColor(HWND, HDC, HWND, UINT) { return handled_ = false; }
LRESULT MonitorWindow::OnDestroy(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnDrawItem(HWND, const DRAWITEMSTRUCT*) { return handled_ = false; }
LRESULT MonitorWindow::OnDropFiles(HWND, WPARAM) { return handled_ = false; }
LRESULT MonitorWindow::OnEraseBkgnd(HWND, HDC) { return handled_ = false; }
LRESULT MonitorWindow::OnNCDestroy(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnQuit(HWND, int) { return handled_ = false; }
LRESULT MonitorWindow::OnNCLButtonDown(HWND, int, POINT) { return handled_ = false; }
LRESULT MonitorWindow::OnPaint(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnQueryDragIcon(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnQueryEndSession(HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnSetFocus(HWND, HWND) { return handled_ = false; }
LRESULT MonitorWindow::OnShowWindow(HWND, bool, int) { return handled_ = false; }
LRESULT MonitorWindow::OnSize(HWND, UINT, int, int) { return handled_ = false; }
LRESULT MonitorWindow::OnSysCommand(HWND, UINT, LPARAM) { return handled_ = false; }
LRESULT MonitorWindow::OnTimer(HWND, UINT_PTR) { return handled_ = false; }
LRESULT MonitorWindow::OnWinIniChange(HWND, const char16_t*) { return handled_ = false; }

// A dialog procedure must not call DefWindowProcW; on 0 the dialog manager does its own default
// processing.
LRESULT MonitorDialog::DefProcessMsg(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT MonitorDialog::ProcessMsg(HWND w, UINT m, WPARAM wp, LPARAM lp, bool save) {
  if (m != WM_INITDIALOG) return MonitorWindow::ProcessMsg(w, m, wp, lp, save);
  if (save) SaveLastMsg(w, m, wp, lp);
  return OnInitDialog(w, lp);
}

// An override must pass on the ids it does not know, or OnOK and OnCancel are no longer reached.
// Escape arrives as IDCANCEL too.
LRESULT MonitorDialog::OnCommand(HWND w, int id, HWND, UINT) {
  if (id == IDOK) return OnOK(w);
  if (id == IDCANCEL) return OnCancel(w);
  return handled_ = false;
}

// The caller owns the new font and deletes it once no control uses it. Everything but the weight
// comes from the dialog's font.
HFONT MonitorDialog::CreateItemFont(HWND dialog, int weight) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (!font || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return nullptr;
  lf.lfWeight = weight;
  return CreateFontIndirectW(&lf);
}

// The controls do not own the font, so it must outlive their use of it. A null list does nothing.
void MonitorDialog::SetItemsFont(HWND dialog, const int* ids, HFONT font) {
  for (; ids && *ids; ++ids) SendDlgItemMessageW(dialog, *ids, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
}

LRESULT MonitorDialog::OnInitDialog(HWND, LPARAM) { return 1; }
// Neither this nor OnCancel closes the dialog; that is left to an override.
LRESULT MonitorDialog::OnOK(HWND) { return 0; }
LRESULT MonitorDialog::OnCancel(HWND) { return 0; }
