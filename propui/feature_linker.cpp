/*
 * Keeps the controls of a settings sheet in step when one of them, the mode or the option box
 * changes. Changes arrive through OnMemberChanged, ApplyState and OnOptionClicked, which look up
 * the affected controls by item number, rebuild their lists from the sheet logic's tables and
 * refresh the picture, paper bin and quality group. Init supplies the logic, panel and quality
 * group; each may be null, and the steps that need a missing one are skipped.
 */
#include "propui/feature_linker.h"

#include <algorithm>

#include "propui/base_dlg.h"
#include "propui/capabilities_dll.h"
#include "propui/linked_combo.h"
#include "propui/mode_panel.h"
#include "propui/quality_group.h"
#include "propui/rule_tables.h"
#include "propui/sheet_logic.h"

void FeatureLinker::Init(SheetLogic* logic, ModePanel* panel, QualityGroup* quality) {
  logic_ = logic, panel_ = panel, quality_ = quality;
  if (panel_) panel_->SetLinker(this);
}

void FeatureLinker::AddMember(BaseCtrl* member) {
  // Bare pointers are kept, so a member must outlive its use here. Adding it twice has no effect,
  // which keeps ApplyState from treating it twice.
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
  // The mode's list is refilled before the members get the new state, so the loop below works on
  // current entries. Phase 2 skips the refill.
  if (phase != 2 && (mode == 395 || mode == 397 || mode == 398 || mode == 399)) RefreshModeList(mode);
  for (BaseCtrl* m : members_) {
    if (auto* list = dynamic_cast<LinkedCombo*>(m))
      list->ApplyMode(mode, phase);
    else
      ApplyModeState(*m, mode, phase);
  }
}

KeyedList* FeatureLinker::ListFor(uint16_t item_id) const {
  return logic_ ? logic_->TableFor(item_id, OptionFlag()) : nullptr;
}

void FeatureLinker::ReloadList(uint16_t item_id, bool flag, bool force) {
  auto* list = dynamic_cast<ListCtrl*>(FindMember(item_id));
  KeyedList* entries = logic_ ? logic_->TableFor(item_id, flag) : nullptr;
  if (!list || !entries) return;
  // The pointer test skips a list that already shows this table. `force` is for a table whose
  // contents changed in place, which the test cannot notice.
  if (force || entries != list->GetItems()) list->ReplaceItems(entries);
}

void FeatureLinker::RefreshModeList(uint16_t mode) {
  if (!logic_) return;
  uint16_t item = 0;
  bool flag = false;
  switch (mode) {
    case 395: item = 9055; break;
    case 398: item = 9056; break;
    case 399: item = 9057, flag = OptionFlag(); break;
    case 397: item = 9058, flag = OptionFlag(); break;
    default: return;
  }
  // The table has to be filled before the list is reloaded from it, and the reload is forced
  // because the table may be the one already shown.
  logic_->FillPairTable(mode, flag);
  ReloadList(item, flag, true);
}

void FeatureLinker::TellOwner() {
  if (panel_) panel_->OnChangedToOwner();
}

void FeatureLinker::ShowFitPicture() {
  if (panel_ && panel_->GetMode() == 399) panel_->ShowModePicture(ModePictureId());
}

void FeatureLinker::OnMemberChanged(BaseCtrl* member) {
  if (!member) return;
  const uint16_t item = member->GetItemId();
  const uint16_t mode = panel_ ? panel_->GetMode() : 0;
  auto copy_to = [&](uint16_t other) {
    if (BaseCtrl* twin = FindMember(other)) twin->SetValue(member->GetValue());
  };
  switch (item) {
    case 9056:
    case 9489:
    case 9490:
      // Whichever control changed, its counterpart is rebuilt: 9056 reloads 9489, while 9489 and
      // 9490 both reload 9056. The cases for 9055 and its partners follow the same pattern.
      ReloadList(item == 9056 ? 9489 : 9056, false, true);
      if (panel_)
        if (ModeLinkedGroup* scale = panel_->FindGroup(9480)) scale->RefreshLimits();
      RefreshModeList(398);
      break;
    case 9055:
    case 9506:
    case 9507:
      ReloadList(item == 9055 ? 9506 : 9055, false, true);
      RefreshModeList(395);
      break;
    case 9054: ReloadList(9562, false, true); break;
    case 9562: ReloadList(9054, false, true); break;
    case 9059:
    case 9563:
      ReloadList(item == 9059 ? 9563 : 9059, false, true);
      if (mode == 392) FollowMedia(item);
      break;
    case 9060:
      if (mode == 397 || mode == 374) FollowMedia(9060);
      break;
    case 9053: FollowMedia(9053); break;
    case 9542:
    case 9543:
      copy_to(item == 9542 ? 9543 : 9542);
      RefreshModeList(397);
      TellOwner();
      break;
    case 9523:
    case 9524:
      // The two values are tied only while the option is on; with it off, each keeps its own.
      if (OptionFlag()) copy_to(item == 9523 ? 9524 : 9523);
      RefreshModeList(399);
      ShowFitPicture();
      TellOwner();
      break;
    default: TellOwner(); break;
  }
  if (quality_) quality_->Relayout();
}

// Selects the bin that suits the medium chosen in the given list. An entry without a media class
// yields code 0, and a bin missing from the list leaves the selection as it was.
void FeatureLinker::FollowMedia(uint16_t item_id) {
  auto* list = dynamic_cast<ListCtrl*>(FindMember(item_id));
  auto* bins = dynamic_cast<ListCtrl*>(FindMember(kBinList));
  CapabilitiesDll* caps = panel_ && panel_->Owner() ? panel_->Owner()->GetCapabilities() : nullptr;
  if (list && bins && caps) {
    uint16_t media_class = 0, index = 0;
    list->GetItemAt(&media_class, nullptr, uint16_t(list->GetValue()));
    const uint16_t code = media_class ? caps->FindMedia(media_class) : 0;
    if (bins->FindByTextId(CapabilitiesDll::HasFlag2000(code) ? kPhotoBin : kPlainBin, nullptr, &index))
      bins->SetValue(index);
  }
  if (quality_) quality_->Relayout();
}

void FeatureLinker::OnOptionClicked() {
  const bool flag = OptionFlag();
  // The pairs are swapped first, so that the reloads and the picture below work from the new
  // state. The two reloads are unforced and act only if the flag leads to a different table.
  if (logic_) logic_->SwapPairs(flag);
  ReloadList(9523, flag, false);
  ReloadList(9524, flag, false);
  RefreshModeList(399);
  if (panel_) panel_->ShowModePicture(ModePictureId());
}

uint16_t FeatureLinker::ModePictureId() const {
  if (!logic_) return kFitPictures[0];
  uint16_t width = 0, height = 0;
  const SHEETSETTINGS* s = panel_ && panel_->Owner() ? panel_->Owner()->GetSettings() : nullptr;
  if (s) width = s->PaperWidthCustom, height = s->PaperHeightCustom;
  const int index = logic_->ComparePapers(OptionFlag(), width, height);
  // A comparison result outside 0 to 2 gives picture 0, whereas a missing sheet logic gives the
  // first fit picture. Without settings the custom sizes are compared as 0.
  return index >= 0 && index < 3 ? kFitPictures[index] : 0;
}
