#pragma once
// The feature linker: ties the lists of the first page to their twins on
// the mode pages, follows the layout mode with its member lists and the
// option check box, and chooses the picture of mode 399.
#include <cstdint>
#include <vector>

#include "propui/base_ctrl.h"

class ModePanel;
class QualityGroup;
class SheetLogic;
class KeyedList;

class FeatureLinker {
 public:
  // Pictures of mode 399 by the papers' comparison: equal, the output
  // paper the larger, otherwise.
  static constexpr uint16_t kFitPictures[3] = {690, 697, 688};
  // The bins list and the bin name strings a media chooses there.
  static constexpr uint16_t kBinList = 9051, kPhotoBin = 563, kPlainBin = 566;

  FeatureLinker() = default;
  virtual ~FeatureLinker() = default;
  FeatureLinker(const FeatureLinker&) = delete;
  FeatureLinker& operator=(const FeatureLinker&) = delete;

  // Registers itself as the panel's linker.
  virtual void Init(SheetLogic* logic, ModePanel* panel, QualityGroup* quality);
  virtual void AddMember(BaseCtrl* member);
  virtual int HasMember(const BaseCtrl* member) const;
  virtual BaseCtrl* FindMember(uint16_t item_id) const;
  virtual void SetOptionCheckBox(BaseCtrl* box) { option_box_ = box; }
  // The option check box first; outside phase 2 the mode pages' lists are
  // recomputed; then every member.
  virtual void ApplyState(uint16_t mode, int phase);
  // The logic's entry list for the item under the option flag.
  virtual KeyedList* ListFor(uint16_t item_id) const;
  // Replaces the member's entries when the logic's list differs, or always
  // when forced.
  virtual void ReloadList(uint16_t item_id, bool flag, bool force);
  // Recomputes the mode's pair table and reloads the first page's list of
  // that mode.
  virtual void RefreshModeList(uint16_t mode);
  // A member's value changed (the table of the lists that follow each other).
  virtual void OnMemberChanged(BaseCtrl* member);
  // The bins list follows the media of the list: a media marked 0x2000
  // takes the photo bin, any other the plain one.
  virtual void FollowMedia(uint16_t item_id);
  // The option check box was clicked.
  virtual void OnOptionClicked();
  // 1 while the option check box is set.
  bool OptionFlag() const { return option_box_ && option_box_->GetValue() == 1; }
  // The picture of mode 399 for the papers chosen under the option flag;
  // 0 when the comparison answers anything else.
  virtual uint16_t ModePictureId() const;

 protected:
  void TellOwner();
  void ShowFitPicture();
  SheetLogic* logic_ = nullptr;
  ModePanel* panel_ = nullptr;
  QualityGroup* quality_ = nullptr;
  BaseCtrl* option_box_ = nullptr;
  std::vector<BaseCtrl*> members_;
};
