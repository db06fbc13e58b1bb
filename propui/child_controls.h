#pragma once
// The list, label and group controls of PROPUI's dialogs and pages.
#include <cstdint>
#include <vector>

#include "propui/base_ctrl.h"
#include "propui/keyed_list.h"

// A list or combo box over a KeyedList (not owned); its value is the
// list's current index.
class ListCtrl : public BaseCtrl {
 public:
  void Realize() override;
  void Unrealize() override;
  void Harvest() override;
  void ShowHint() override;
  int Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void SetValue(int value) override;
  int GetValue() const override { return list_ ? list_->GetSel() : 0; }
  void SetInitialValue(int value) override {
    if (list_) list_->SetInitial(uint16_t(value));
  }
  int GetInitialValue() const override { return list_ ? list_->GetInitial() : 0; }
  void Revert() override;

  virtual int SetItems(KeyedList* list) {
    list_ = list;
    return 1;
  }
  virtual void ReplaceItems(KeyedList* list);
  virtual KeyedList* GetItems() const { return list_; }
  virtual void Fill(int flag);
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t kind, KeyedList* list);
  virtual void SetAux(uintptr_t aux) { aux_ = aux; }
  virtual int GetItemAt(uint16_t* text_id, uint16_t* value, uint16_t index) const;
  virtual int FindByValue(uint16_t* text_id, uint16_t value, uint16_t* index) const;
  virtual int FindByTextId(uint16_t text_id, uint16_t* value, uint16_t* index) const;

  using BaseCtrl::Setup;
  uintptr_t Aux() const { return aux_; }
  uint16_t Kind() const { return kind_; }

 private:
  uintptr_t aux_ = 0;
  KeyedList* list_ = nullptr;
  uint16_t kind_ = KeyedList::kComboBox;
  int filled_ = 0;
};

// A static text; its value is its text id. A linked control gives it its
// hint and help.
class LabelCtrl : public BaseCtrl {
 public:
  void Refresh() override;
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void ShowHint() override;
  void ContextHelp(uint32_t command) override;
  void SetValue(int value) override { SetTextId(uint16_t(value)); }
  int GetValue() const override { return GetTextId(); }
  virtual int SetLinked(BaseCtrl* linked) {
    linked_ = linked;
    return 1;
  }
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, BaseCtrl* linked);
  virtual BaseCtrl* GetLinked() const { return linked_; }
  using BaseCtrl::Setup;

 private:
  BaseCtrl* linked_ = nullptr;
};

// A group frame: its own focus messages, everything else to the item's own
// procedure only.
class FrameLabel : public LabelCtrl {
 public:
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
};

// A group that keeps one of its member buttons selected. Members are kept
// newest first; the group never owns them.
class RadioGroup : public FrameLabel {
 public:
  void OnSetFocus() override;
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled, BaseCtrl* linked) override;
  virtual void AddMember(BaseCtrl* member);
  virtual int HasMember(const BaseCtrl* member) const;
  virtual void OnMemberRealized(BaseCtrl*) {}
  virtual void SelectById(int ctrl_id);
  virtual void Select(BaseCtrl* member);
  virtual void Normalise();
  virtual BaseCtrl* GetCurrent() const { return current_; }
  virtual void EnableAll();
  virtual void RefreshDisabled();
  virtual void OnMemberSet(BaseCtrl* member);
  virtual void DisableById(int ctrl_id) { DisableMember(FindMember(ctrl_id)); }
  virtual void DisableMember(BaseCtrl* member);
  virtual void EnableById(int ctrl_id) { EnableMember(FindMember(ctrl_id)); }
  virtual void EnableMember(BaseCtrl* member);
  virtual BaseCtrl* FindMember(int ctrl_id) const;
  using FrameLabel::Setup;
  const std::vector<BaseCtrl*>& Members() const { return members_; }

 private:
  std::vector<BaseCtrl*> members_;  // the most recently added first
  BaseCtrl* current_ = nullptr;
};

// A label tied to a list: the list keeps the label as its aux word.
class LinkedLabel : public LabelCtrl {
 public:
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled, BaseCtrl* linked) override;
  using LabelCtrl::Setup;
};

// A label whose text id is its value, with an initial and a previous one.
class ValueLabel : public LabelCtrl {
 public:
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled, BaseCtrl* linked) override;
  void Revert() override;
  void SetValue(int value) override;
  void ShowHint() override {}
  // Shows another text id.
  virtual void ShowTextId(uint16_t text_id);
  uint16_t PreviousTextId() const { return previous_; }
  using LabelCtrl::Setup;

 private:
  uint16_t initial_ = 0, previous_ = 0;
};
