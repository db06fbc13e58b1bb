#pragma once
// The emulation page's option panel: the category radios choose the option
// list, the option list chooses the option, and the option's column of the
// option table decides which of the page's controls exist. Also the option
// page's message group with the check box it enables.
#include <cstdint>
#include <vector>

#include "propui/buttons.h"
#include "propui/child_controls.h"
#include "propui/numeric_edits.h"

class OptionListCombo;
class OptionPanel;
class SheetLogic;

// The category is the current member's text id (3729 to 3731).
class CategoryGroup : public RadioGroup {
 public:
  void SetOptionList(OptionListCombo* list) { list_ = list; }
  void Select(BaseCtrl* member) override;
  void OnMemberSet(BaseCtrl* member) override;
  void Normalise() override;
  uint16_t Category() const { return GetCurrent() ? GetCurrent()->GetTextId() : 0; }

 private:
  void ReloadList();
  OptionListCombo* list_ = nullptr;
};

// The option ids of the chosen category.
class OptionListCombo : public ListCtrl {
 public:
  void SetLinks(SheetLogic* logic, OptionPanel* panel) { logic_ = logic, panel_ = panel; }
  // The category's options; the panel takes the current one.
  virtual void Reload(uint16_t category);
  void HarvestNow() override;
  // The option id of the current entry; 0 without one.
  uint16_t CurrentOption() const;

 private:
  SheetLogic* logic_ = nullptr;
  OptionPanel* panel_ = nullptr;
};

// A control that follows the option states with the controls it carries.
class OptionFollower {
 public:
  virtual ~OptionFollower() = default;
  virtual void ApplyOption(uint16_t option, int phase) = 0;
};

// The two radios of one emulation option.
class OptionPairGroup : public RadioGroup, public OptionFollower {
 public:
  void ApplyOption(uint16_t option, int phase) override;
};

// The symbol-set list, with its caption.
class OptionValueCombo : public ListCtrl, public OptionFollower {
 public:
  // Takes the logic's symbol-set list.
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, SheetLogic* logic);
  using ListCtrl::Setup;
  void SetCaption(BaseWnd* caption) { caption_ = caption; }
  void ApplyOption(uint16_t option, int phase) override;

 private:
  BaseWnd* caption_ = nullptr;
};

// The lines-per-inch pair: both of its controls follow the option states.
class OptionValueMirror : public ValueMirror, public OptionFollower {
 public:
  void SetEdit(SpinNumberEdit* edit) override;
  void SetScroll(SpinScroll* scroll) override;
  void ApplyOption(uint16_t option, int phase) override;

 private:
  SpinNumberEdit* edit_ = nullptr;
  SpinScroll* scroll_ = nullptr;
};

class OptionPanel : public FrameLabel {
 public:
  void AddGroup(OptionPairGroup* group);
  void AddMember(OptionFollower* member);
  void AddLabel(BaseWnd* label);
  // The option of the list's current entry: a user's choice takes the
  // controls down and up (phases 2 and 1), a refresh only their flags.
  virtual void SetOptionFrom(const OptionListCombo& list);
  virtual void SetOptionAndApply(const OptionListCombo& list);
  virtual void SetOption(uint16_t option, bool chosen);
  uint16_t GetOption() const { return option_; }

 private:
  void Apply(int phase);
  uint16_t option_ = 0;
  std::vector<OptionPairGroup*> groups_;
  std::vector<OptionFollower*> members_;
  std::vector<BaseWnd*> labels_;
};

class GroupCheckBox;

// The messages group of option page 182: its check box is usable only
// while "the messages that need an answer" (762) or "only those that stop
// printing" (763) is chosen.
class PanelGroup : public RadioGroup {
 public:
  void SetCheckBox(BaseCtrl* box);
  void Select(BaseCtrl* member) override;
  void OnMemberSet(BaseCtrl* member) override;
  void Normalise() override;

 private:
  void FollowCurrent();
  BaseCtrl* box_ = nullptr;
};

class GroupCheckBox : public CheckBox {
 public:
  void Register(PanelGroup* group) {
    if (group) group->SetCheckBox(this);
  }
};
