#pragma once
// The button family: owner-drawn picture controls, toggles, radio buttons,
// check boxes, word-wrapped captions tied to their radio buttons, the push
// buttons of the modal dialogs and the tiles of the tile grid.
#include <cstdint>

#include "propui/base_ctrl.h"
#include "propui/child_controls.h"
#include "propui/rule_tables.h"

class RadioGroup;
class TextButton;

// Ties a radio button (the primary) to its caption or buddy (the partner).
class CaptionLink {
 public:
  virtual ~CaptionLink() = default;
  virtual void SetPartner(BaseCtrl* partner) { partner_ = partner; }
  virtual void SetPrimary(BaseCtrl* primary) { primary_ = primary; }
  virtual void PartnerFocus();
  virtual void PartnerLostFocus();
  // A click on the primary, then the focus to it.
  virtual void Activate();
  virtual void EnablePartner(int flag);

 protected:
  BaseCtrl* primary_ = nullptr;
  BaseCtrl* partner_ = nullptr;
};

// A link whose activation only clicks.
class ClickLink : public CaptionLink {
 public:
  void Activate() override;
  virtual void SetBoth(BaseCtrl* primary, BaseCtrl* partner) {
    SetPrimary(primary);
    SetPartner(partner);
  }
};

// A label that acts for the control its link ties it to: pressing the
// mouse button on it activates the link, then it is handled as a label.
class ClickLabel : public LabelCtrl {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, BaseCtrl* linked, CaptionLink* link) {
    LabelCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, linked);
    link_ = link;
  }
  using LabelCtrl::Setup;
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  virtual void Activate() {
    if (link_) link_->Activate();
  }

 private:
  CaptionLink* link_ = nullptr;
};

// The grey of disabled and listed text: COLOR_GRAYTEXT, or 0x40 darker per
// channel (never below 0) when that grey is the face colour itself.
ui::COLORREF DisabledTextColour();

// An owner-drawn control showing a bitmap or icon of the picture table,
// loaded from its owner's instance.
class ImageCtrl : public BaseCtrl {
 public:
  ~ImageCtrl() override;
  void Refresh() override;
  int IsOwnerDrawn() const override { return 1; }
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  virtual int LoadImage(uint16_t image_id);
  virtual void SetImage(uint16_t image_id);
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id);
  virtual void GetImageRecord(BitmapAttributes* out) const {
    if (out) *out = record_;
  }
  // Turns the bitmap's magenta into the owner's face colour.
  virtual void MapBackground();
  using BaseCtrl::Setup;
  ui::HBITMAP Bitmap() const { return bitmap_; }
  ui::HICON Icon() const { return icon_; }
  uint16_t ImageId() const { return image_id_; }

 private:
  ui::HBITMAP bitmap_ = nullptr;
  ui::HICON icon_ = nullptr;
  uint16_t image_id_ = 0;
  BitmapAttributes record_{};
  // The face colour the bitmap's magenta was turned into; a new face colour
  // needs the picture afresh.
  ui::COLORREF mapped_face_ = 0xFFFFFFFF;
};

class ImageToggle : public ImageCtrl {
 public:
  void OnSetFocus() override { Refresh(); }
  void OnKillFocus() override { Refresh(); }
  void OnCommand(int flag) override;
  void SetValue(int value) override { value_ = uint16_t(value); }
  int GetValue() const override { return value_; }
  void SetInitialValue(int value) override { initial_ = uint16_t(value); }
  int GetInitialValue() const override { return initial_; }
  void Revert() override;
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled, uint16_t image_id) override;
  using ImageCtrl::Setup;

 private:
  uint16_t value_ = 0, initial_ = 0;
};

class ImageRadio : public ImageToggle {
 public:
  void Realize() override;
  void OnSetFocus() override;
  void OnKillFocus() override { SetFocusFlag(0); }
  void OnCommand(int flag) override;
  void Revert() override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id, RadioGroup* group);
  using ImageToggle::Setup;
  RadioGroup* Group() const { return group_; }

 private:
  RadioGroup* group_ = nullptr;
};

// A standard radio button: the window draws and checks it.
class RadioButton : public ImageRadio {
 public:
  void Refresh() override;
  void Harvest() override;
  void OnSetFocus() override;
  void OnKillFocus() override { HarvestNow(); }
  void OnCommand(int) override {}
  void OnDrawItem(const ui::DRAWITEMSTRUCT*) override {}
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, RadioGroup* group);
  using ImageRadio::Setup;
};

class RadioWithBuddy : public RadioButton {
 public:
  int Enable(int flag) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnCommand(int) override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, RadioGroup* group, CaptionLink* link);
  using RadioButton::Setup;

 private:
  CaptionLink* link_ = nullptr;
};

// A picture radio the library draws: raised, or pressed with a focus mark;
// greyed, without a frame, while it cannot be chosen. A caption tied to it
// is enabled and disabled with it.
class PictureRadio : public ImageRadio {
 public:
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  int Enable(int flag) override;
  void SetCaptionLink(CaptionLink* link) { caption_ = link; }

 private:
  CaptionLink* caption_ = nullptr;
};

class CheckBox : public ImageToggle {
 public:
  void Refresh() override;
  // A change of the box only.
  void Harvest() override;
  int IsOwnerDrawn() const override { return 0; }
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled) override;
  void OnSetFocus() override {}
  void OnKillFocus() override {}
  void OnDrawItem(const ui::DRAWITEMSTRUCT*) override {}
  void OnCommand(int flag) override {
    if (flag == 1) Harvest();
  }
  using ImageToggle::Setup;
};

// A word-wrapped caption that acts for its radio button.
class TextButton : public ImageCtrl {
 public:
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id, CaptionLink* link);
  virtual void OnLButtonDown();
  virtual void OnLButtonUp();
  // A double click counts as a second press.
  virtual void OnLButtonDblClk() { OnLButtonDown(); }
  virtual void OnChar(char16_t c);
  using ImageCtrl::Setup;

 private:
  int focus_ = 0;
  uint16_t captures_ = 0;
  CaptionLink* link_ = nullptr;
};

class PushButton : public ImageCtrl {
 public:
  int IsOwnerDrawn() const override { return 0; }
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled) override {
    ImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, 0);
  }
  void OnDrawItem(const ui::DRAWITEMSTRUCT*) override {}
  using ImageCtrl::Setup;
};

// Ends its dialog through the registered "TerminateDlg" message.
class CloseButton : public PushButton {
 public:
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled) override;
  void OnCommand(int flag) override;
  ui::UINT TerminateMessage() const { return terminate_; }
  using PushButton::Setup;

 private:
  ui::UINT terminate_ = 0;
};

// Opens the help topic of its dialog's template.
class HelpButton : public PushButton {
 public:
  void OnCommand(int flag) override;
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled, uint16_t help_key) override;
  using PushButton::Setup;

 private:
  uint16_t help_key_ = 0;
};

// What a ValueButton's target does with its value (the tile grid's SetAll).
class ValueTarget {
 public:
  virtual ~ValueTarget() = default;
  virtual void SetAll(uint32_t value) = 0;
};

// Hands its value to its target, for a left click and a right press alike.
class ValueButton : public PushButton {
 public:
  void OnCommand(int) override {
    if (target_) target_->SetAll(value_);
  }
  void SetInitialValue(int value) override { value_ = uint32_t(value); }
  int GetInitialValue() const override { return int(value_); }
  void SetTarget(ValueTarget* target) { target_ = target; }

 private:
  ValueTarget* target_ = nullptr;
  uint32_t value_ = 0;
};

// A tile of the tile grid: its bit when chosen, else 0.
class GridTile : public ImageCtrl {
 public:
  void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
             int enabled) override;
  void OnCommand(int flag) override;
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  void SetValue(int value) override;
  int GetValue() const override { return int(value_); }
  void Revert() override;
  virtual void SetBit(uint32_t bit) { bit_ = bit; }
  // The tile's number is its control id - 3999.
  void DrawTile(ui::HWND window);
  using ImageCtrl::Setup;

 private:
  uint32_t value_ = 0, bit_ = 0;
};
