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

class FeatureLinker {
 public:
  // Pictures of mode 399 by the papers' comparison: equal, the output
  // paper the larger, otherwise.
  static constexpr uint16_t kFitPictures[3] = {690, 697, 688};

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
  // The option check box first, then every member.
  virtual void ApplyState(uint16_t mode, int phase);
  // 1 while the option check box is set.
  bool OptionFlag() const { return option_box_ && option_box_->GetValue() == 1; }
  // The picture of mode 399 for the papers chosen under the option flag;
  // 0 when the comparison answers anything else.
  virtual uint16_t ModePictureId() const;

 protected:
  SheetLogic* logic_ = nullptr;
  ModePanel* panel_ = nullptr;
  QualityGroup* quality_ = nullptr;
  BaseCtrl* option_box_ = nullptr;
  std::vector<BaseCtrl*> members_;
};
