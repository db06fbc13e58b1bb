/*
 * Reports changed picks in linked lists and clicks on the option check box to the feature linker,
 * and lets a list refresh its entries from it before following a mode. Without a linker those
 * steps are skipped.
 */
#include "propui/linked_combo.h"

#include "propui/feature_linker.h"
#include "propui/rule_tables.h"

void LinkedCombo::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled, FeatureLinker* linker) {
  linker_ = linker;
  ListCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, KeyedList::kComboBox,
                  linker ? linker->ListFor(item_id) : nullptr);
  if (linker_) linker_->AddMember(this);
}

void LinkedCombo::HarvestNow() {
  // The old value must be read before the base call, as only the comparison shows a change.
  const int before = GetValue();
  ListCtrl::HarvestNow();
  if (linker_ && GetValue() != before) linker_->OnMemberChanged(this);
}

void LinkedCombo::ApplyMode(uint16_t mode, int phase) {
  if (linker_) linker_->ReloadList(GetItemId(), linker_->OptionFlag(), false);
  ApplyModeState(*this, mode, phase);
  if (caption_) ApplyModeState(*caption_, mode, phase);
}

void LinkerCheckBox::OnCommand(int flag) {
  const int before = GetValue();
  CheckBox::OnCommand(flag);
  if (linker_ && flag == 1 && GetValue() != before) linker_->OnOptionClicked();
}
