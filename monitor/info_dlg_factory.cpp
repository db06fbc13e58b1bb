// Making the information dialogs by their DialogCode, and the shortcuts
// that make and run one.
#include <new>

#include "monitor/info_dlgs.h"
#include "monitor/mon_clients.h"
#include "platform/ui/window.h"

using namespace ui;

InfoDlgProc* InfoDlgProc::CreateDlgProc(MonitorClient client, DialogCode code, HWND owner, uint16_t extra,
                                        const char16_t* text, const char16_t*, const char16_t*) {
  // These checks come before the deletion, so a call they refuse leaves the client's present
  // dialog alone. A kind without a dialog is noticed only further down, when the previous one is
  // already gone.
  if (!client || !(code & kDlgValid) || !mon::IsLiveClient(client)) return nullptr;
  DeleteDlgProc(client);
  const uint32_t kind = DialogKind(code);
  InfoDlgProc* dlg = nullptr;
  if (kind == kInfoBanner)
    dlg = new (std::nothrow) BannerDlgProc(client, code, owner, text);
  else if (kind == kInfoDuplexTop || kind == kInfoDuplexFront)
    dlg = new (std::nothrow) DuplexDlgProc(client, code, owner);
  else if (kind == kInfoBillboard)
    dlg = new (std::nothrow) BillboardDlgProc(client, code, owner, text);
  else if (kind >= kInfoFeatureFirst && kind <= kInfoFeatureLast)
    dlg = new (std::nothrow) FeatureDlgProc(client, code, owner, extra, text);
  else if (kind == kInfoMessage)
    dlg = new (std::nothrow) SimpleDlgProc(client, code, owner);
  else if (kind == kInfoJobNotify)
    dlg = new (std::nothrow) JobNotifyDlgProc(client, code, owner);
  else if (kind == kInfoSelectPrinter)
    dlg = new (std::nothrow) SelectPrinterDlgProc(client, code, owner);
  if (!dlg) return nullptr;
  InfoDlgProc* previous = nullptr;
  // On failure the client has not taken the object over, so it is deleted here.
  if (!mon::AttachInfoDlg(client, dlg, &previous)) {
    delete dlg;
    return nullptr;
  }
  delete previous;  // one made meanwhile by the closing of the first
  return dlg;
}

void InfoDlgProc::DeleteDlgProc(MonitorClient client) {
  InfoDlgProc* dlg = mon::AttachedInfoDlg(client);
  if (!dlg) return;
  // Result 0 is no button's id, so it tells this closing apart from OK and Cancel.
  if (dlg->IsDialogBoxRunning()) dlg->CloseDialog(0, TRUE);
  // Detached only now: the closing still reaches the object's procedure.
  InfoDlgProc* attached = nullptr;
  mon::AttachInfoDlg(client, nullptr, &attached);
  // If the closing led to another object being attached, the exchange above took that one off. It
  // is put back, and only the object found at the start is deleted.
  if (attached && attached != dlg) mon::AttachInfoDlg(client, attached, nullptr);
  delete dlg;
}

InfoDlgProc* InfoDlgProc::GetDlgProc(MonitorClient client) { return mon::AttachedInfoDlg(client); }

INT_PTR InfoDlgProc::MsgBox(MonitorClient client, const char16_t* caption, const char16_t* text, HWND owner,
                            const uint16_t* buttons, BOOL modal, UINT open_msg, UINT close_msg) {
  // Bits 31 and 30 with kind 0x11: 0xC1100000 >> 20 is 0xC11, whose low eight bits are 0x11. The
  // modeless code lacks only bit 31.
  const DialogCode code = modal ? 0xC1100000u : 0x41100000u;
  // The cast holds because CreateDlgProc makes a SimpleDlgProc for kind 0x11; change the two
  // together.
  auto* dlg = static_cast<SimpleDlgProc*>(CreateDlgProc(client, code, owner, 0, nullptr, nullptr, nullptr));
  if (!dlg) return 0;
  // Set before DoDlg, which already sends the open message and, when modal, also returns only
  // after the closing.
  dlg->SetButtonStrIDs(buttons);
  dlg->SetNotifyCreateMsg(open_msg);
  dlg->SetNotifyCloseMsg(close_msg);
  // A modal dialog runs to its end inside DoDlg: its texts go in first.
  if (modal) dlg->SetCaption(caption), dlg->SetMessage(text);
  const INT_PTR r = dlg->DoDlg();
  // The owner may have replaced or deleted the dialog while it handled the open message, so the
  // pointer is compared with the attached one before it is used.
  if (!modal && GetDlgProc(client) == dlg) dlg->SetCaption(caption), dlg->SetMessage(text);
  return r;
}

INT_PTR InfoDlgProc::JobNotifyDlg(MonitorClient client, const char16_t* caption, const char16_t* first_time,
                                  const char16_t* second_time, HWND owner, const uint16_t* buttons, BOOL modal,
                                  UINT open_msg, UINT close_msg) {
  const DialogCode code = modal ? 0xC1400000u : 0x41400000u;
  auto* dlg = static_cast<JobNotifyDlgProc*>(CreateDlgProc(client, code, owner, 0, nullptr, nullptr, nullptr));
  if (!dlg) return 0;
  dlg->SetButtonStrIDs(buttons);
  dlg->SetNotifyCreateMsg(open_msg);
  dlg->SetNotifyCloseMsg(close_msg);
  // Run before DoDlg for a modal dialog and after it for a modeless one, as in MsgBox.
  auto fill = [&] {
    dlg->SetJobCount(1);
    dlg->SetCaption(caption);
    dlg->SetTime(first_time, second_time);
  };
  if (modal) fill();
  const INT_PTR r = dlg->DoDlg();
  if (!modal && GetDlgProc(client) == dlg) fill();
  return r;
}

int InfoDlgProc::SelectPrinterDlg(MonitorClient client, const CISStringList* printers) {
  if (!printers) return 0;
  // Bit 28 is set too but lies outside the kind's bits 20 to 27, so the kind is 0x15 and the
  // dialog is modal.
  auto* dlg = static_cast<SelectPrinterDlgProc*>(CreateDlgProc(client, 0xD1500000u, nullptr, 0, nullptr, nullptr, nullptr));
  if (!dlg) return 0;
  dlg->SetPrinterList(printers);
  // After the run the client may have let the object go, so the index is read only while it is
  // still attached. Otherwise the answer is 0, as for no choice.
  if (!dlg->DoDlg() || GetDlgProc(client) != dlg) return 0;
  return dlg->GetSelectedIndex();
}
