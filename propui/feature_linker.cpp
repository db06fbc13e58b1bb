#include "propui/feature_linker.h"

#include <algorithm>

#include "propui/base_dlg.h"
#include "propui/mode_panel.h"
#include "propui/rule_tables.h"
#include "propui/sheet_logic.h"

void FeatureLinker::Init(SheetLogic* logic, ModePanel* panel, QualityGroup* quality) {
  logic_ = logic, panel_ = panel, quality_ = quality;
  if (panel_) panel_->SetLinker(this);
}

void FeatureLinker::AddMember(BaseCtrl* member) {
  if (member && !HasMember(member)) members_.push_back(member);
}

int FeatureLinker::HasMember(const BaseCtrl* member) const {
  return std::find(members_.begin(), members_.end(), member) != members_.end() ? 1 : 0;
}

BaseCtrl* FeatureLinker::FindMember(uint16_t item_id) const {
  for (BaseCtrl* m : members_)
    if (m->GetItemId() == item_id) return m;
  return nullptr;
}

void FeatureLinker::ApplyState(uint16_t mode, int phase) {
  if (option_box_) ApplyModeState(*option_box_, mode, phase);
  for (BaseCtrl* m : members_) ApplyModeState(*m, mode, phase);
}

uint16_t FeatureLinker::ModePictureId() const {
  if (!logic_) return kFitPictures[0];
  uint16_t width = 0, height = 0;
  if (panel_ && panel_->Owner())
    if (const SHEETSETTINGS* s = panel_->Owner()->GetSettings()) width = s->PaperWidthCustom, height = s->PaperHeightCustom;
  const int index = logic_->ComparePapers(OptionFlag(), width, height);
  return index >= 0 && index < 3 ? kFitPictures[index] : 0;
}
