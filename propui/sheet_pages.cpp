// The pages of the document sheet: how their messages reach the sheet and
// its controls, activation, apply and cancel, help and the status line.
#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "propui/doc_property_sheet.h"
#include "propui/draw_helpers.h"
#include "propui/mode_panel.h"
#include "propui/print_mode_group.h"
#include "propui/quality_group.h"
#include "propui/rule_tables.h"
#include "propui/sheet_controls.h"
#include "propui/wnd_object_map.h"

namespace {

// The small status picture for a large layout picture.
uint16_t SmallImageOf(uint16_t large) {
  // Each row gives the large picture first and the small one second.
  static constexpr uint16_t kSmall[][2] = {{681, 0x310}, {685, 0x307}, {686, 0x308}, {687, 0x309}, {688, 0x313},
                                           {689, 0x311}, {690, 0x2B2}, {693, 0x30E}, {697, 0x312}, {770, 0x30A},
                                           {771, 0x30B}, {772, 0x30C}, {773, 0x30D}, {774, 0x30F}, {791, 0x314},
                                           {792, 0x315}, {793, 0x316}};
  for (const auto& row : kSmall)
    if (row[0] == large) return row[1];
  // A picture without a row gets the same small picture as 690.
  return 0x2B2;
}

constexpr char16_t kVersionSuffix[] = u" - v11.0";

}  // namespace

// One procedure serves all pages. The first message carries the page record, through which the
// sheet is found and entered in the window map; later messages are routed without that record.
ui::INT_PTR DocPropertySheet::PageDlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  static DlgProcCache cache;
  if ((msg & 0xFFFF) == ui::WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const ui::PROPSHEETPAGEW*>(lparam);
    const auto* page = record ? reinterpret_cast<const SheetPage*>(record->lParam) : nullptr;
    DocPropertySheet* sheet = page ? page->Sheet() : nullptr;
    if (!sheet) return 0;
    sheet->SetDlgHwnd(window);
    // The pointer is cast to BaseDlg before it becomes a number, since a base can lie at another
    // address than the whole object.
    DialogWindows().Set(reinterpret_cast<uintptr_t>(window), reinterpret_cast<uintptr_t>(static_cast<BaseDlg*>(sheet)));
    if (sheet->IsClosing()) return 0;
    return sheet->Dispatch(0, window, ui::WM_INITDIALOG, wparam, lparam);
  }
  return RouteDlgMessage(cache, window, msg, wparam, lparam);
}

// Answers 1 for what is dealt with here and 0 to leave the message to the system's default
// handling.
ui::INT_PTR DocPropertySheet::DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (msg) {
    case ui::WM_INITDIALOG: OnInitPage(window, reinterpret_cast<const ui::PROPSHEETPAGEW*>(lparam)); return 1;
    case ui::WM_COMMAND: {
      // The high word is the notification code and the low word the control's id.
      const int code = int(wparam >> 16);
      const uintptr_t id = wparam & 0xFFFF;
      if (code == 1) NotifyControls(id, window, kNotifySelChange, 0, 0, 0);
      if (code == 0) NotifyControls(id, window, kNotifyClick, 0, 0, 0);
      if (code == ui::EN_CHANGE) NotifyControls(id, window, kNotifyTextChange, 0, 0, 0);
      return 1;
    }
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL: {
      // Scroll messages carry the control's window handle and not its id, so the handle serves as
      // the key and the last argument is 1.
      ui::HWND item = WidenItemHandle(reinterpret_cast<ui::HWND>(lparam));
      NotifyControls(reinterpret_cast<uintptr_t>(item), window, msg == ui::WM_HSCROLL ? kNotifyHScroll : kNotifyVScroll,
                     wparam, reinterpret_cast<ui::LPARAM>(item), 1);
      return 1;
    }
    case ui::WM_CTLCOLORMSGBOX:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLORSCROLLBAR:
    case ui::WM_CTLCOLORSTATIC:
      // For colour messages the result itself is the brush to paint with, not a plain yes or no.
      return reinterpret_cast<ui::INT_PTR>(PrepareFaceColours(window, reinterpret_cast<ui::HDC>(wparam), *GetColours()));
    // Child windows receive their own mouse moves, so this one means the pointer is over bare
    // page, and the default hint returns.
    case ui::WM_MOUSEMOVE: ShowHint(0); return 1;
    case ui::WM_CONTEXTMENU:
    case ui::WM_HELP: return NotifyHelpMessage(window, msg, wparam, lparam);
    case ui::WM_DRAWITEM: NotifyControls(wparam, window, kNotifyDrawItem, 0, lparam, 0); return 1;
    case ui::WM_NOTIFY: OnNotify(window, reinterpret_cast<const ui::NMHDR*>(lparam)); return 1;
    case ui::WM_SYSCOLORCHANGE: return 1;
    default: return 0;
  }
}

// Does nothing while a preview frame exists, so it may be called freely. On system code 310 the
// preview is attached to the page itself, otherwise to the page's parent.
void DocPropertySheet::EnsurePreview(ui::HWND window) {
  if (frame_) return;
  AttachPreview(GetOSCode() == 310 ? window : ui::GetParent(window));
}

void DocPropertySheet::OnInitPage(ui::HWND window, const ui::PROPSHEETPAGEW* record) {
  const uint16_t index = PageIndexOf(record);
  // A record that belongs to none of the pages is ignored.
  if (index >= pages_.size()) return;
  SheetPage& page = pages_[index];
  page.SetPageWindow(window);
  if (IsOptionPage(page.GetTemplateId())) option_page_ = window;
  // The PSPINFO lies directly behind the page record, so the record's own size leads to it.
  if (add_page_)
    page.SetPspInfo(reinterpret_cast<const ui::PSPINFO*>(reinterpret_cast<const uint8_t*>(record) + record->dwSize));
  if (GetOSCode() != 310) {
    ui::SetWindowLongPtrW(window, ui::GWL_EXSTYLE,
                          ui::GetWindowLongPtrW(window, ui::GWL_EXSTYLE) | ui::WS_EX_CONTEXTHELP);
    ui::HWND frame = ui::GetParent(window);
    // This runs for each page as it is made; the flag keeps the suffix from being added again.
    if (add_page_ && !title_updated_ && frame) {
      std::u16string caption = ui::GetWindowText(frame).substr(0, 160);
      caption += kVersionSuffix;
      ui::SetWindowTextW(frame, caption.c_str());
      title_updated_ = true;
    }
  }
  EnsurePreview(window);
  // The binding is a local variable, so receivers may use the pointer only during the broadcast.
  PageBinding binding{index, window, reinterpret_cast<ui::WNDPROC>(&DocPropertySheet::PageDlgProc)};
  // Making a page changes no setting: the sheet's buttons stay as they are.
  making_page_ = true;
  Broadcast(nullptr, kNotifyPageMade, 0, reinterpret_cast<ui::LPARAM>(&binding));
  // Items that several controls share realise as each control finds them:
  // the layout mode decides once more which of them show.
  if (auto* panel = dynamic_cast<ModePanel*>(Control(9420))) panel->SetMode(panel->GetMode());
  // While the flag was set, OnChanged sent no change message but still ran OnUpdate.
  making_page_ = false;
}

void DocPropertySheet::MoveTabDialogHook(ui::HWND page) {
  // Hooking the same page twice would store PageDlgProc as the procedure to go back to, and the
  // page's own would be lost.
  if (hooked_page_ == page) return;
  // The previous page gets its own procedure back, provided its window still exists.
  if (hooked_page_ && hooked_proc_ && ui::IsWindow(hooked_page_))
    ui::SetWindowLongPtrW(hooked_page_, ui::DWLP_DLGPROC, reinterpret_cast<ui::LONG_PTR>(hooked_proc_));
  // The call returns the procedure it replaces, which is kept for the next move.
  hooked_proc_ = reinterpret_cast<ui::DLGPROC>(ui::SetWindowLongPtrW(
      page, ui::DWLP_DLGPROC, reinterpret_cast<ui::LONG_PTR>(&DocPropertySheet::PageDlgProc)));
  hooked_page_ = page;
  DialogWindows().Set(reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(static_cast<BaseDlg*>(this)));
  if (frame_) ui::ShowWindow(frame_, ui::SW_SHOW);
}

void DocPropertySheet::OnNotify(ui::HWND window, const ui::NMHDR* header) {
  if (!header) return;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      EnsurePreview(window);
      // This comes before ShowPageHint, which writes to the status items of the current page.
      SetActivePage(window);
      if (GetOSCode() == 310 && frame_) MoveTabDialogHook(window);
      ShowPageHint(window);
      if (BaseCtrl* quality = Control(9000)) quality->Refresh();
      break;
    case ui::PSN_KILLACTIVE: break;
    case ui::PSN_APPLY: {
      // The field is non-zero when the sheet is being closed with OK and zero for Apply Now.
      const bool closing = reinterpret_cast<const ui::PSHNOTIFY*>(header)->lParam != 0;
      OnApply(window);
      // Apply Now keeps the sheet open: its preview comes back.
      if (!closing) EnsurePreview(window);
      break;
    }
    case ui::PSN_RESET:
      DetachWindows();
      link_.EndHelp();
      // A result of 1 from an earlier Apply Now stands, as those settings were already accepted;
      // otherwise the sheet counts as cancelled.
      if (GetResult() != 1) SetResult(2);
      break;
    case ui::PSN_HELP: ShowPageHelp(window); break;
    default: return;
  }
  // A result of 0 accepts the activation, the leaving of a page or the apply.
  ui::SetWindowLongPtrW(window, ui::DWLP_MSGRESULT, 0);
}

// The apply message reaches each page that has been made. Saving is done once, for the active
// page, while the rest runs for every page.
void DocPropertySheet::OnApply(ui::HWND window) {
  DetachWindows();
  if (window == current_window_) {
    // The controls are told before their values are read, so that they can still settle them.
    Broadcast(nullptr, kNotifyApply, 0, 0);
    SaveToSettings();
    SaveEmulationPage();
    SaveOptions();
    OnUnchanged();
  }
  link_.EndHelp();
  const uint16_t index = PageIndexOfWindow(window);
  const ui::PSPINFO* info = index < pages_.size() ? pages_[index].GetPspInfo() : nullptr;
  // Pages that came with a PSPINFO report their success through its callback; the others have
  // nobody to tell.
  if (info && info->pfnComPropSheet)
    info->pfnComPropSheet(info->hComPropSheet, ui::CPSFUNC_SET_RESULT, reinterpret_cast<ui::LPARAM>(info->hCPSUIPage),
                          ui::CPSUI_OK);
  // The working settings become the accepted ones only now, after the controls have been saved
  // into them.
  saved_ = current_;
  SetResult(1);
}

void DocPropertySheet::ShowPageHelp(ui::HWND page) {
  const int32_t id = PageTemplateOfWindow(page);
  uint16_t topic = 0, text = 0;
  // The page's template id serves as the key for its help topic; a page without one opens nothing.
  if (id > 0 && HelpIdForControl(uint16_t(id), &topic, &text)) link_.DoLink(page, topic);
}

// The message goes to the page and to its parent, so the sheet's Apply button can follow. The
// settings and the preview are updated even when no message is sent.
void DocPropertySheet::OnChanged() {
  if (current_window_ && !making_page_) {
    ui::SendMessageW(current_window_, ui::PSM_CHANGED, reinterpret_cast<ui::WPARAM>(current_window_), 0);
    if (ui::HWND parent = ui::GetParent(current_window_))
      ui::SendMessageW(parent, ui::PSM_CHANGED, reinterpret_cast<ui::WPARAM>(current_window_), 0);
  }
  OnUpdate();
}

void DocPropertySheet::OnUnchanged() {
  if (!current_window_) return;
  ui::SendMessageW(current_window_, ui::PSM_UNCHANGED, reinterpret_cast<ui::WPARAM>(current_window_), 0);
  if (ui::HWND parent = ui::GetParent(current_window_))
    ui::SendMessageW(parent, ui::PSM_UNCHANGED, reinterpret_cast<ui::WPARAM>(current_window_), 0);
}

void DocPropertySheet::OnUpdate() {
  // The settings are saved even without a preview, and first, because the mode below is worked out
  // from them.
  SaveToSettings();
  ui::HWND panel = preview_.Window();
  if (!panel) return;
  const bool first = CapabilitiesDll::ModeFromCode(current_.PrintModeCode, current_.Flag9441 != 0,
                                                   current_.Duplex != 1) == 394;
  // Mode 394 has no layout to show, so the whole run of pictures, the arrow included, is hidden.
  for (int item = PreviewPanel::kFirstPicture; item <= PreviewPanel::kArrow; ++item)
    ui::ShowWindow(ui::GetDlgItem(panel, item), first ? ui::SW_HIDE : ui::SW_SHOW);
  auto* mode_panel = dynamic_cast<ModePanel*>(Control(9420));
  // During a mode change the group and the panel can differ for a moment. Redrawing waits until
  // both name the same mode.
  if (mode_panel && CurrentLayoutModeId() == mode_panel->GetMode()) {
    preview_.Relayout();
    // The panel's pictures draw through DrawPreview one item at a time.
    ui::InvalidateRect(panel, nullptr, 1);
    for (ui::HWND c = ui::GetWindow(panel, ui::GW_CHILD); c; c = ui::GetWindow(c, ui::GW_HWNDNEXT))
      ui::InvalidateRect(c, nullptr, 1);
  }
}

uint16_t DocPropertySheet::CurrentLayoutModeId() const {
  const BaseCtrl* modes = Control(9400);
  return modes ? uint16_t(modes->GetValue()) : 0;
}

// An explicit hint comes first, then the fixed text of template 188, then the caption of the
// chosen mode. If none applies, text 0 and picture 636 remain.
void DocPropertySheet::ShowHint(uint16_t hint_id) {
  auto* text = dynamic_cast<StatusLabel*>(PageControl(kStatusText, current_page_));
  auto* image = dynamic_cast<ImageCtrl*>(PageControl(kStatusImage, current_page_));
  if (!text || !image) return;
  uint16_t text_id = 0, image_id = 636;
  const auto* modes = dynamic_cast<const RadioGroup*>(Control(9400));
  if (hint_id) {
    text_id = hint_id, image_id = 633;
  } else if (current_page_ < pages_.size() && pages_[current_page_].GetTemplateId() == 188) {
    text_id = 4704, image_id = 634;
  } else if (modes && modes->GetCurrent()) {
    text_id = ModeCaptionId(CurrentLayoutModeId());
    image_id = 635;
    // Without the preview flag the status picture is the small form of what 9422 shows; if 9422 is
    // no picture control, 635 stays.
    if (!(ui_flags_ & PreviewPanel::kPreviewFlag))
      if (const auto* picture = dynamic_cast<const ImageCtrl*>(Control(9422))) image_id = SmallImageOf(picture->ImageId());
  }
  text->ShowString(text_id);
  image->SetImage(image_id);
}

void DocPropertySheet::ShowPageHint(ui::HWND page) {
  // The layout mode's caption belongs to the page that chooses the mode;
  // on any other page it would speak of what the page does not show.
  const auto* modes = dynamic_cast<const RadioGroup*>(Control(9400));
  bool chooses_mode = false;
  // Without a group the loop runs over an empty list. Radios with no window yet are passed over,
  // since the test needs a handle.
  for (const BaseCtrl* m : modes ? modes->Members() : std::vector<BaseCtrl*>{})
    chooses_mode |= m->GetHwnd() && ui::IsChild(page, m->GetHwnd());
  const uint16_t index = PageIndexOfWindow(page);
  if (chooses_mode || (index < pages_.size() && pages_[index].GetTemplateId() == 188)) {
    ShowHint(0);
  } else if (auto* text = dynamic_cast<StatusLabel*>(PageControl(kStatusText, current_page_))) {
    // Clears what an earlier hint may have left in this page's status line.
    text->ShowString(0);
    if (auto* image = dynamic_cast<ImageCtrl*>(PageControl(kStatusImage, current_page_))) image->SetImage(636);
  }
  // A control that already has the focus gets no focus message to tell
  // about itself: it is asked here.
  ui::HWND focus = ui::GetFocus();
  // A focus outside this page has no bearing on its hint.
  if (!focus || !ui::IsChild(page, focus)) return;
  for (BaseCtrl* c : Controls())
    if (c->GetHwnd() == focus) return c->ShowHint();
}
