#pragma once
// A radio group that shows the controls depending on it only while its
// "manual" member is current, and the labels and frames that register as
// such dependants when they are set up.
#include <vector>

#include "propui/child_controls.h"

class RevealGroup : public RadioGroup {
 public:
  static constexpr int kRevealingCtrlId = 331;

  void Select(BaseCtrl* member) override;
  void Normalise() override;
  void OnMemberSet(BaseCtrl* member) override;
  // Registers a control that the group shows and hides; it takes the
  // group's state at once.
  virtual void AddDependent(BaseCtrl* control);
  int Reveals() const;

 private:
  void ShowDependents();
  std::vector<BaseCtrl*> dependents_;
};

class PanelLabel : public LabelCtrl {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, RevealGroup* panel);
  using LabelCtrl::Setup;
};

class PanelFrame : public FrameLabel {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, RevealGroup* panel);
  using FrameLabel::Setup;
};
