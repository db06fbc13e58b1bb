#pragma once
// The layout-mode radio group: its value is the mode id of the current
// member; it moves the mode panel and picks the default quality of the
// media that the new mode uses.
#include <cstdint>

#include "propui/child_controls.h"

class ModeListCombo;
class ModePanel;
class QualityGroup;
class SheetLogic;

class PrintModeGroup : public RadioGroup {
 public:
  static constexpr int16_t kFirstCtrlId = 5767;  // mode 394

  void Select(BaseCtrl* member) override;
  void OnMemberSet(BaseCtrl* member) override;
  void Normalise() override;
  int GetValue() const override { return ModeOf(GetCurrent()); }
  void SetLinks(ModePanel* panel, SheetLogic* logic, QualityGroup* quality) {
    panel_ = panel, logic_ = logic, quality_ = quality;
  }
  // The text list shown with the first member; the mode list with the others.
  void SetTextList(BaseCtrl* list) { text_list_ = list; }
  void SetModeList(ModeListCombo* list) { mode_list_ = list; }
  // The member of a mode id; null for none.
  BaseCtrl* MemberOfMode(uint16_t mode) const;
  static uint16_t ModeOf(const BaseCtrl* member);
  static int16_t CtrlIdOfMode(uint16_t mode);

 private:
  void FollowSelection();
  ModePanel* panel_ = nullptr;
  SheetLogic* logic_ = nullptr;
  QualityGroup* quality_ = nullptr;
  BaseCtrl* text_list_ = nullptr;
  ModeListCombo* mode_list_ = nullptr;
};
