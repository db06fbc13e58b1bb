/*
 * Shows a set of dependent controls while one particular radio is current and hides them
 * otherwise. Selection changes update the base group first, then ShowDependents reads the new
 * current member. Labels and frames join the set during their own Setup.
 */
#include "propui/reveal_group.h"

#include <algorithm>

int RevealGroup::Reveals() const { return GetCurrent() && GetCurrent()->IsCtrlId(kRevealingCtrlId) ? 1 : 0; }

void RevealGroup::ShowDependents() {
  const int reveal = Reveals();
  for (BaseCtrl* d : dependents_)
    if (d->IsVisible() != reveal) d->SetVisible(reveal);
}

void RevealGroup::Select(BaseCtrl* member) {
  RadioGroup::Select(member);
  ShowDependents();
}

void RevealGroup::Normalise() {
  RadioGroup::Normalise();
  ShowDependents();
}

void RevealGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  ShowDependents();
}

// Null and repeated controls are ignored. A new one takes the present state at once, without
// waiting for the next selection.
void RevealGroup::AddDependent(BaseCtrl* control) {
  if (!control || std::find(dependents_.begin(), dependents_.end(), control) != dependents_.end()) return;
  dependents_.push_back(control);
  control->SetVisible(Reveals());
}

void PanelLabel::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, RevealGroup* panel) {
  LabelCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, nullptr);
  // Runs after the base Setup, so with a panel the panel's state overrides the `visible` argument.
  if (panel) panel->AddDependent(this);
}

void PanelFrame::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, RevealGroup* panel) {
  FrameLabel::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, nullptr);
  if (panel) panel->AddDependent(this);
}
