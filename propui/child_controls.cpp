/*
 * Implements the list, label and radio-group controls that a dialog owns. A list's selection lives
 * in its KeyedList: realizing the control fills the window from that list, and harvesting reads
 * the user's choice back and tells the owner when it changed. Labels show the text of their
 * current text id and pass hints and help on to a linked control. A radio group holds pointers to
 * its buttons and one current member, and its methods keep that pointer and the buttons' values in
 * step.
 */
#include "propui/child_controls.h"

#include <algorithm>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/rule_tables.h"

// ---- ListCtrl ------------------------------------------------------------------

void ListCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t kind, KeyedList* list) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  kind_ = kind;
  list_ = list;
  aux_ = 0;
  filled_ = 0;
}

// The window has to exist before Fill(1), which does nothing without one.
void ListCtrl::Realize() {
  if (GetHwnd()) return;
  BaseCtrl::Realize();
  Fill(1);
}

void ListCtrl::Unrealize() {
  if (!GetHwnd()) return;
  // The selection is read back before Fill(0) empties the window, and both need the window that
  // BaseWnd::Unrealize takes away. In another order the user's last choice would be lost.
  Harvest();
  Fill(0);
  BaseWnd::Unrealize();
}

void ListCtrl::Harvest() {
  // Only a nonzero answer from ReadSel counts as a change; otherwise neither the changed mark nor
  // the owner's OnChanged is touched.
  if (!GetHwnd() || !list_ || !list_->ReadSel(GetHwnd(), kind_)) return;
  SetChanged(1);
  if (Owner()) Owner()->OnChanged();
}

void ListCtrl::ShowHint() {
  uint16_t topic = 0, text = 0, value = 0;
  if (!GetHwnd() || !Owner() || !list_ || !HelpIdForControl(GetItemId(), &topic, &text)) return;
  // The hint is the control's base text id plus the value of the selected entry, so base 100 and
  // value 3 show text 103. Entry texts must therefore be numbered by value, not by position in the
  // list.
  if (list_->GetItemAt(nullptr, &value, list_->GetSel())) Owner()->ShowHint(uint16_t(text + value));
}

int ListCtrl::Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) {
  const int answer = BaseCtrl::Notify(window, code, wparam, lparam);
  // The status line tells about the entry just chosen, not the one the
  // pointer or the focus found before.
  if (code == kNotifySelChange) ShowHint();
  return answer;
}

void ListCtrl::SetValue(int value) {
  if (!list_) return;
  // The index is stored even when there is no window, because GetValue answers from the list and
  // not from the window.
  list_->SetSel(uint16_t(value));
  if (GetHwnd()) list_->ApplySel(GetHwnd(), kind_);
}

void ListCtrl::Revert() {
  if (!list_) return;
  list_->RestoreInitial();
  list_->ApplySel(GetHwnd(), kind_);
}

void ListCtrl::ReplaceItems(KeyedList* list) {
  SetItems(list);
  // Fill(0) clears filled_ as well as the window's content; without it the guard in Fill(1) would
  // return and the new list would not appear.
  Fill(0);
  Fill(1);
}

void ListCtrl::Fill(int flag) {
  if (!flag) {
    if (GetHwnd() && list_) list_->ResetContent(GetHwnd(), kind_);
    filled_ = 0;
    return;
  }
  if (filled_ || !GetHwnd()) return;
  if (list_) list_->FillList(Owner() ? Owner()->GetMonitorLink() : nullptr, GetHwnd(), kind_);
  // Set even when there is no list, so a list given later through SetItems alone is not filled in
  // until Fill(0) has run, as ReplaceItems does.
  filled_ = 1;
}

int ListCtrl::GetItemAt(uint16_t* text_id, uint16_t* value, uint16_t index) const {
  return list_ ? list_->GetItemAt(text_id, value, index) : 0;
}
int ListCtrl::FindByValue(uint16_t* text_id, uint16_t value, uint16_t* index) const {
  return list_ ? list_->FindByValue(text_id, value, index) : 0;
}
int ListCtrl::FindByTextId(uint16_t text_id, uint16_t* value, uint16_t* index) const {
  return list_ ? list_->FindByTextId(text_id, value, index) : 0;
}

// ---- labels --------------------------------------------------------------------

void LabelCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                      int visible, int enabled, BaseCtrl* linked) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  linked_ = linked;
}

void LabelCtrl::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  LoadText(GetTextId());
}

ui::LRESULT LabelCtrl::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  // A static item takes the mouse only when it says it is client area.
  if ((msg & 0xFFFF) == ui::WM_NCHITTEST) return ui::HTCLIENT;
  return BaseCtrl::WndProc(window, msg, wparam, lparam);
}

void LabelCtrl::ShowHint() {
  if (!GetHwnd()) return;
  // A linked control describes itself, so pointing at the label gives the same hint as the
  // control. Without a link the label falls back on its own hint.
  if (linked_)
    linked_->ShowHint();
  else
    BaseCtrl::ShowHint();
}

void LabelCtrl::ContextHelp(uint32_t command) {
  if (GetHwnd() && linked_) linked_->ContextHelp(command);
}

ui::LRESULT FrameLabel::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if ((msg & 0xFFFF) == ui::WM_SETFOCUS) OnSetFocus();
  if ((msg & 0xFFFF) == ui::WM_KILLFOCUS) OnKillFocus();
  // Calls the item's previous procedure directly and so skips LabelCtrl::WndProc: a frame does not
  // claim to be client area in hit tests.
  return CallPrevious(window, msg, wparam, lparam);
}

void LinkedLabel::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled, BaseCtrl* linked) {
  LabelCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, linked);
  // Only a ListCtrl gets the back pointer; a link of another type, or null, fails the cast and is
  // left alone. The word holds a LinkedLabel pointer.
  if (auto* list = dynamic_cast<ListCtrl*>(linked)) list->SetAux(reinterpret_cast<uintptr_t>(this));
}

void ValueLabel::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, BaseCtrl* linked) {
  LabelCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, linked);
  initial_ = previous_ = text_id;
}

void ValueLabel::Revert() {
  SetTextId(initial_);
  if (GetHwnd()) Refresh();
}

void ValueLabel::SetValue(int value) {
  // Keeps one step of history: going from 10 to 20 to 30 leaves 20 here. The window is not redrawn
  // by this method.
  previous_ = GetTextId();
  SetTextId(uint16_t(value));
}

void ValueLabel::ShowTextId(uint16_t text_id) {
  // Showing the same id again must not reach SetValue, which would overwrite previous_ with the
  // current id.
  if (text_id == GetTextId()) return;
  SetValue(text_id);
  Refresh();
}

// ---- RadioGroup ----------------------------------------------------------------

void RadioGroup::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, BaseCtrl* linked) {
  LabelCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, linked);
  current_ = nullptr;
}

// The frame does not keep the focus but hands it to the selected button.
void RadioGroup::OnSetFocus() {
  if (!current_) return;
  ui::SetFocus(current_->GetHwnd());
  current_->Refresh();
}

void RadioGroup::AddMember(BaseCtrl* member) {
  // Adding at the front makes members_.front() the last button added, which Normalise falls back
  // on. Null and duplicate members are dropped.
  if (member && !HasMember(member)) members_.insert(members_.begin(), member);
}

int RadioGroup::HasMember(const BaseCtrl* member) const {
  return std::find(members_.begin(), members_.end(), member) != members_.end();
}

BaseCtrl* RadioGroup::FindMember(int ctrl_id) const {
  for (BaseCtrl* m : members_)
    if (m->IsCtrlId(ctrl_id)) return m;
  return nullptr;
}

void RadioGroup::SelectById(int ctrl_id) {
  if (BaseCtrl* m = FindMember(ctrl_id)) {
    Select(m);
    m->Refresh();
  }
}

void RadioGroup::Select(BaseCtrl* member) {
  // Selecting the current member again is a no-op, so it causes no second OnChanged.
  if (!member || !HasMember(member) || !member->IsEnabled() || member == current_) return;
  bool changed = false;
  // The old button is cleared before the new one is set. Each is marked changed only if its value
  // really moves, and the owner hears of the pair once, at the end.
  if (current_ && current_->GetValue() == 1) {
    current_->SetChanged(1);
    current_->SetValue(0);
    current_->Refresh();
    changed = true;
  }
  if (member->GetValue() == 0) {
    member->SetChanged(1);
    member->SetValue(1);
    if (member->GetHwnd() && member->IsVisible()) {
      ui::SendMessageW(member->GetHwnd(), ui::BM_SETCHECK, 1, 0);
      ui::InvalidateRect(member->GetHwnd(), nullptr, 1);
    }
    changed = true;
  }
  current_ = member;
  if (changed && Owner()) Owner()->OnChanged();
}

// Leaves at most one member with value 1 and one with initial value 1, the first found winning:
// values 0, 1, 1 become 0, 1, 0. If none is set, the front member gets the mark.
void RadioGroup::Normalise() {
  current_ = nullptr;
  bool initial_seen = false;
  for (BaseCtrl* m : members_) {
    if (m->GetInitialValue() == 1 && !initial_seen)
      initial_seen = true;
    else
      m->SetInitialValue(0);
    if (m->GetValue() == 1 && !current_)
      current_ = m;
    else
      m->SetValue(0);
  }
  for (BaseCtrl* m : members_) m->Refresh();
  if (members_.empty()) return;
  if (!initial_seen) members_.front()->SetInitialValue(1);
  if (!current_) {
    current_ = members_.front();
    current_->SetValue(1);
    current_->Refresh();
  }
}

void RadioGroup::EnableAll() {
  for (BaseCtrl* m : members_)
    if (!m->IsEnabled()) m->Enable(1);
}

void RadioGroup::RefreshDisabled() {
  for (BaseCtrl* m : members_)
    if (!m->IsEnabled()) m->Refresh();
}

// Takes note of a member that already has value 1, so it moves current_ and marks the old member
// changed without writing values itself.
void RadioGroup::OnMemberSet(BaseCtrl* member) {
  if (!member || member->GetValue() != 1 || member == current_) return;
  if (current_) current_->SetChanged(1);
  current_ = member;
  if (Owner()) Owner()->OnChanged();
}

// A selected member loses its value when disabled, and the owner is told; no other member is
// selected in its place.
void RadioGroup::DisableMember(BaseCtrl* member) {
  if (!member) return;
  if (member->IsEnabled()) member->Enable(0);
  if (member->GetValue() == 1) {
    member->SetChanged(1);
    member->SetValue(0);
    if (Owner()) Owner()->OnChanged();
  }
  member->Refresh();
}

void RadioGroup::EnableMember(BaseCtrl* member) {
  if (member && !member->IsEnabled()) member->Enable(1);
}
