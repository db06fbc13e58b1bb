/*
 * Keeps the smaller page controls in step with the layout mode or with one another. Radios and
 * captions take their state for a mode through ApplyModeState. The image-set check box passes its
 * value on to its linked pictures after each change, and the mode list turns a user's pick into
 * ModePanel::SetMode, while ShowMode carries a mode back into the list.
 */
#include "propui/mode_controls.h"

#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/print_mode_group.h"
#include "propui/rule_tables.h"

void ModeRadio::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                      int visible, int enabled, uint16_t image_id, RadioGroup* group) {
  ImageRadio::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, 0, group);
  // Recorded, as the groups hand the radio's picture on to the mode picture.
  SetImage(image_id);
}

void ModeRadio::ApplyMode(uint16_t mode, int phase) { ApplyModeState(*this, mode, phase); }

void PanelModeRadio::Realize() {
  // The base call comes first, so that the radio has its window when the panel picks the picture
  // for its current mode again.
  ModeRadio::Realize();
  if (panel_) panel_->ChooseModePicture(panel_->GetMode());
}

void LinkedLabelMode::ApplyMode(uint16_t mode, int phase) { ApplyModeState(*this, mode, phase); }

void RevealDependentGroup::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id,
                                 uint16_t text_id, int visible, int enabled, RevealGroup* panel) {
  ImageSetGroup::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, nullptr);
  if (panel) panel->AddDependent(this);
}

void LinkedDualImageRadio::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id,
                                 uint16_t text_id, int visible, int enabled, uint16_t first_image,
                                 uint16_t second_image, RadioGroup* group, RevealGroup* panel) {
  DualImageRadio::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, first_image, second_image,
                        group);
  if (panel) panel->AddDependent(this);
}

void ImageSetCheckBox::ShowSets() {
  const int set = GetValue() ? 1 : 0;
  if (first_) first_->ShowImageSet(set);
  if (second_) second_->ShowImageSet(set);
  if (image_) image_->SetImage(set ? kSetImage : kClearImage);
}

void ImageSetCheckBox::SetValue(int value) {
  CheckBox::SetValue(value);
  ShowSets();
}

void ImageSetCheckBox::Harvest() {
  CheckBox::Harvest();
  ShowSets();
}

void ImageSetCheckBox::Revert() {
  CheckBox::Revert();
  ShowSets();
}

void ModeListCombo::SetLinks(ModePanel* panel, PrintModeGroup* modes) {
  panel_ = panel;
  if (modes) modes->SetModeList(this);
  if (panel) panel->SetHintControl(this);
}

uint16_t ModeListCombo::CurrentMode() const {
  uint16_t mode = 0;
  // Stays 0 unless GetItemAt fills it in; Harvest takes 0 as no mode.
  GetItemAt(&mode, nullptr, uint16_t(GetValue()));
  return mode;
}

void ModeListCombo::ShowMode(uint16_t mode) {
  uint16_t index = 0;
  // Mode 0 skips the lookup. An unlisted mode leaves the old value in the hidden list.
  const bool listed = mode && FindByTextId(mode, nullptr, &index);
  if (listed) SetValue(index);
  SetVisible(listed);
  Enable(listed);
}

void ModeListCombo::Harvest() {
  const int before = GetValue();
  ListCtrl::Harvest();
  // SetMode runs a whole mode change, so it is skipped when the entry is unchanged, has no mode id
  // or names the mode the panel already holds.
  if (GetValue() != before && panel_ && CurrentMode() && CurrentMode() != panel_->GetMode())
    panel_->SetMode(CurrentMode());
}

void ModeListCombo::ShowHint() {
  if (IsEnabled()) return ListCtrl::ShowHint();
  uint16_t topic = 0, text = 0;
  if (Owner() && HelpIdForControl(kDisabledHintItem, &topic, &text)) Owner()->ShowHint(text);
}
