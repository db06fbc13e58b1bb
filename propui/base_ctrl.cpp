/*
 * Ties a control to its dialog and turns window messages and the dialog's notification codes into
 * overridable handlers. Setup registers the control with its owner, a page-made notification
 * attaches it to the page, and realizing it then subclasses the item and loads its text. From then
 * on item messages enter at WndProc and end at the procedure the item had before, while
 * dialog-level events enter at Notify. Hints, help and string loading go through the owner, so
 * without one they do nothing.
 */
#include "propui/base_ctrl.h"

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/monitor_link.h"
#include "propui/rule_tables.h"

BaseCtrl::~BaseCtrl() {
  if (owner_) owner_->RemoveControl(this);
}

void BaseCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled) {
  Init(page_id, item_id, ctrl_id, text_id, visible, enabled);
  owner_ = owner;
  if (owner_) owner_->AddControl(this);
}

void BaseCtrl::Realize() {
  // The base call has to come first, because LoadText can only write into a window that has been
  // found.
  BaseWnd::Realize();
  LoadText(GetTextId());
}

void BaseCtrl::Subclass() {
  ui::HWND w = GetHwnd();
  if (!w || !owner_) return;
  ui::WNDPROC previous = nullptr;
  // Another control on the same item subclassed it already.
  if (owner_->LookupSubclass(w, &previous) && previous) {
    // Recording the procedure from the owner's table matters: asking the window again would return
    // the library's own procedure, and CallPrevious would then call itself without end.
    SetPreviousProc(previous);
    return;
  }
  previous = reinterpret_cast<ui::WNDPROC>(
      ui::SetWindowLongPtrW(w, ui::GWL_WNDPROC, reinterpret_cast<ui::LONG_PTR>(InstallProc())));
  SetPreviousProc(previous);
  owner_->AddSubclass(w, previous);
}

ui::LRESULT BaseCtrl::CallPrevious(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  return PreviousProc() ? ui::CallWindowProcW(PreviousProc(), window, msg & 0xFFFF, wparam, lparam) : 0;
}

ui::LRESULT BaseCtrl::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  // With OS code 310, a right press and F1 ask for help here; otherwise help arrives only as a
  // Notify code.
  const bool old_help = owner_ && owner_->GetOSCode() == 310;
  switch (msg & 0xFFFF) {
    case ui::WM_SETFOCUS:
      OnSetFocus();
      ShowHint();
      break;
    case ui::WM_KILLFOCUS: OnKillFocus(); break;
    case ui::WM_PAINT: OnPaint(); break;
    case ui::WM_MOUSEMOVE: ShowHint(); break;
    case ui::WM_RBUTTONDOWN:
      OnCommand(0);
      if (old_help) ContextHelp(kHelpPopup);
      break;
    case ui::WM_KEYDOWN:
      // Tab passes 1 forward and 0 with Shift held; GetKeyState is negative while a key is down.
      if (wparam == ui::VK_TAB) OnTab(ui::GetKeyState(ui::VK_SHIFT) < 0 ? 0 : 1);
      if (wparam == ui::VK_F1 && old_help) OnHelpKey(kHelpPopup);
      break;
    default: break;
  }
  // Handled messages go on as well, so the item keeps its native behaviour.
  return CallPrevious(window, msg, wparam, lparam);
}

int BaseCtrl::Notify(ui::HWND, int code, ui::WPARAM, ui::LPARAM lparam) {
  switch (code) {
    case kNotifyHelp: OnHelpKey(kHelpWmHelp); break;
    case kNotifyContextMenu: ContextHelp(kHelpContextMenu); break;
    case kNotifyDrawItem: OnDrawItem(reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam)); break;
    case kNotifyRevert: Revert(); break;
    case kNotifySelChange: HarvestNow(); break;
    case kNotifyPageMade:
      if (lparam) Attach(*reinterpret_cast<const PageBinding*>(lparam));
      break;
    case kNotifyApply: Harvest(); break;
    case kNotifyClick: OnCommand(1); break;
    default: break;
  }
  return 0;
}

void BaseCtrl::ShowHint() {
  uint16_t topic = 0, text = 0;
  if (GetHwnd() && owner_ && HelpIdForControl(GetItemId(), &topic, &text)) owner_->ShowHint(text);
}

void BaseCtrl::ContextHelp(uint32_t command) {
  uint16_t topic = 0, text = 0;
  if (!GetHwnd() || !owner_ || !HelpIdForControl(GetItemId(), &topic, &text)) return;
  if (MonitorLink* link = owner_->GetMonitorLink()) link->DoContextLink(GetHwnd(), uint16_t(GetCtrlId()), topic, command);
}

void BaseCtrl::LoadText(uint16_t text_id) {
  if (text_id == 0) return;
  SetTextId(text_id);
  MonitorLink* link = owner_ ? owner_->GetMonitorLink() : nullptr;
  if (GetHwnd() && link) ui::SetWindowTextW(GetHwnd(), link->LoadString(text_id));
}
