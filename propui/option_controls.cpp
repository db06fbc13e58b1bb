/*
 * Carries a choice of category down to the controls of its option. A change in the category group
 * reloads the option list from the sheet logic's table, and the list hands its current option to
 * the panel. The panel then applies that option to itself, its members, labels and radio pairs, in
 * numbered phases.
 */
#include "propui/option_controls.h"

#include "propui/rule_tables.h"
#include "propui/sheet_logic.h"

void CategoryGroup::ReloadList() {
  if (list_) list_->Reload(Category());
}

// The base goes first, here and in the two overrides below, so the list is loaded for the new
// choice.
void CategoryGroup::Select(BaseCtrl* member) {
  RadioGroup::Select(member);
  ReloadList();
}

void CategoryGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  ReloadList();
}

void CategoryGroup::Normalise() {
  RadioGroup::Normalise();
  ReloadList();
}

void OptionListCombo::Reload(uint16_t category) {
  if (!logic_) return;
  ReplaceItems(logic_->OptionTable(category));
  // The same position may stand for another option in the new table, so the panel is updated even
  // if the index did not move.
  if (panel_) panel_->SetOptionAndApply(*this);
}

void OptionListCombo::HarvestNow() {
  const int before = GetValue();
  ListCtrl::HarvestNow();
  if (panel_ && GetValue() != before) panel_->SetOptionAndApply(*this);
}

uint16_t OptionListCombo::CurrentOption() const {
  uint16_t option = 0;
  // A position with no item gives option 0.
  return GetItemAt(&option, nullptr, uint16_t(GetValue())) ? option : 0;
}

void OptionPairGroup::ApplyOption(uint16_t option, int phase) {
  ApplyOptionState(*this, option, phase);
  for (BaseCtrl* m : Members()) {
    ApplyOptionState(*m, option, phase);
    // The pairs share two radios: one that kept its window while another
    // pair used it takes its caption and check back.
    if (phase == 1 && m->IsAvailable() && m->GetHwnd()) {
      m->LoadText(m->GetTextId());
      m->Refresh();
    }
  }
}

void OptionValueCombo::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id,
                             uint16_t text_id, int visible, int enabled, SheetLogic* logic) {
  // Without sheet logic the list is set up with no table.
  ListCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, KeyedList::kComboBox,
                  logic ? logic->TableFor(item_id, false) : nullptr);
}

void OptionValueCombo::ApplyOption(uint16_t option, int phase) {
  ApplyOptionState(*this, option, phase);
  if (caption_) ApplyOptionState(*caption_, option, phase);
}

// Keeps its own copy of the pointer because the base's is private and ApplyOption needs it.
void OptionValueMirror::SetEdit(SpinNumberEdit* edit) {
  ValueMirror::SetEdit(edit);
  edit_ = edit;
}

void OptionValueMirror::SetScroll(SpinScroll* scroll) {
  ValueMirror::SetScroll(scroll);
  scroll_ = scroll;
}

void OptionValueMirror::ApplyOption(uint16_t option, int phase) {
  if (edit_) ApplyOptionState(*edit_, option, phase);
  if (scroll_) ApplyOptionState(*scroll_, option, phase);
}

// Null is dropped here and in the two methods below, so Apply can use the pointers unchecked.
void OptionPanel::AddGroup(OptionPairGroup* group) {
  if (group) groups_.push_back(group);
}
void OptionPanel::AddMember(OptionFollower* member) {
  if (member) members_.push_back(member);
}
void OptionPanel::AddLabel(BaseWnd* label) {
  if (label) labels_.push_back(label);
}

void OptionPanel::Apply(int phase) {
  ApplyOptionState(*this, option_, phase);
  for (OptionFollower* m : members_) m->ApplyOption(option_, phase);
  for (BaseWnd* l : labels_) ApplyOptionState(*l, option_, phase);
  for (OptionPairGroup* g : groups_) g->ApplyOption(option_, phase);
}

// The option number also serves as the panel's text id. For a chosen option, phase 2 runs over all
// the controls before phase 1 reaches the first, so the captions reloaded in phase 1 come last.
// Otherwise a single pass of phase 0 is made.
void OptionPanel::SetOption(uint16_t option, bool chosen) {
  option_ = option;
  LoadText(option);
  if (chosen) {
    Apply(2);
    Apply(1);
  } else {
    Apply(0);
  }
}

void OptionPanel::SetOptionFrom(const OptionListCombo& list) { SetOption(list.CurrentOption(), false); }
void OptionPanel::SetOptionAndApply(const OptionListCombo& list) { SetOption(list.CurrentOption(), true); }

void PanelGroup::SetCheckBox(BaseCtrl* box) {
  box_ = box;
  // The group may already have a current member, so the box is matched to it at once.
  FollowCurrent();
}

void PanelGroup::FollowCurrent() {
  // With no current member, or one other than 762 and 763, the box is disabled.
  if (box_) box_->Enable(GetCurrent() && (GetCurrent()->IsCtrlId(762) || GetCurrent()->IsCtrlId(763)) ? 1 : 0);
}

// FollowCurrent reads the current member, so it has to run after the base has changed it; the same
// holds for the two overrides below.
void PanelGroup::Select(BaseCtrl* member) {
  RadioGroup::Select(member);
  FollowCurrent();
}

void PanelGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  FollowCurrent();
}

void PanelGroup::Normalise() {
  RadioGroup::Normalise();
  FollowCurrent();
}
