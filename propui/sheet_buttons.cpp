/*
 * Handles clicks on the sheet's buttons and draws the picture button. The handlers act only on
 * flag 1 and need an owner, which supplies the settings, the notifications and the monitor link.
 */
#include "propui/sheet_buttons.h"

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/draw_helpers.h"
#include "propui/modal_dialogs.h"
#include "propui/monitor_link.h"

void RevertButton::OnCommand(int flag) {
  if (flag == 1 && Owner()) Owner()->Broadcast(Binding().dialog, kNotifyRevert, 0, 0);
}

void RevertUpdateButton::OnCommand(int flag) {
  // The revert broadcast goes out first, so OnUpdate follows it.
  RevertButton::OnCommand(flag);
  if (flag == 1 && Owner()) Owner()->OnUpdate();
}

void HighResButton::OnCommand(int flag) {
  BaseDlg* owner = Owner();
  SHEETSETTINGS* s = owner ? owner->GetSettings() : nullptr;
  if (flag != 1 || !s) return;
  const uint32_t before = s->HighResFlag;
  {
    // This scope destroys the dialog before the focus goes back to the button.
    ChoiceDlg dialog(Binding().dialog, owner->GetInstance(), s, owner->GetCapabilities(), owner->GetMonitorLink());
    if (dialog.IsReady()) {
      dialog.SetInputEnabled(owner->IsInputEnabled());
      dialog.Run();
    }
  }
  if (GetHwnd()) ui::SetFocus(GetHwnd());
  // Compared with the value read before the dialog, so keeping the same choice raises no change.
  if (s->HighResFlag != before) owner->OnChanged();
}

void LinkImageCtrl::OnCommand(int flag) {
  BaseDlg* owner = Owner();
  const SHEETSETTINGS* s = owner ? owner->GetSettings() : nullptr;
  MonitorLink* link = owner ? owner->GetMonitorLink() : nullptr;
  if (flag == 1 && s && link && GetHwnd()) link->DoLink(ui::GetParent(GetHwnd()), uint16_t(s->ProgramNumber));
}

void LinkImageCtrl::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!GetHwnd() || !item) return;
  ui::HBRUSH brush = ui::CreateSolidBrush(Owner() ? Owner()->GetColours()->face : ui::GetSysColor(ui::COLOR_BTNFACE));
  // The fill goes first because the frame and then the picture are painted over it.
  ui::FillRect(item->hDC, &item->rcItem, brush);
  ui::DeleteObject(brush);
  Draw3DFrame(GetHwnd(), (item->itemState & ui::ODS_SELECTED) ? 1 : 0, item->hDC);
  ImageCtrl::OnDrawItem(item);
}
