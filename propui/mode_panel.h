#pragma once
// The layout-mode mediator: the panel that holds the current layout mode
// and takes every control that follows it through a mode change, and the
// mode-following check boxes, groups and pictures it drives.
#include <cstdint>
#include <vector>

#include "propui/buttons.h"
#include "propui/child_controls.h"

class FeatureLinker;
class ModePanel;

// A check box that follows the layout mode; its linked control, if any,
// follows with it.
class ModeCheckBox : public CheckBox {
 public:
  virtual void ApplyMode(uint16_t mode, int phase);
  void SetLinkedControl(BaseWnd* control) { linked_ = control; }
  void SetPanel(ModePanel* panel) { panel_ = panel; }

 protected:
  ModePanel* panel_ = nullptr;

 private:
  BaseWnd* linked_ = nullptr;
};

// Mode check boxes that are cleared (or set) by the mode, listed per class.
// Their items move with the mode, so the panel lays them out again once
// they have their window.
class ClearingCheckBox : public ModeCheckBox {
 public:
  void ApplyMode(uint16_t mode, int phase) override;
  void Realize() override;
  // 0 or 1 for a mode that sets the box; -1 where it keeps (or, in phase 1,
  // reverts to) its initial value.
  virtual int ValueForMode(uint16_t mode) const = 0;
};

class Mode396CheckBox : public ClearingCheckBox {
 public:
  int ValueForMode(uint16_t mode) const override;
  void ApplyMode(uint16_t mode, int phase) override;
  // Cleared while the media list holds its special entry (outside mode 392).
  void SetForbidden(int forbidden) { forbidden_ = forbidden; }
  int IsForbidden() const { return forbidden_; }

 private:
  int forbidden_ = 0;
};

class LayoutCheckBox : public ClearingCheckBox {
 public:
  int ValueForMode(uint16_t mode) const override;
};

// Its caption follows it through a caption link: focus, click and the
// enabled state.
class CaptionCheckBox : public ModeCheckBox {
 public:
  void ApplyMode(uint16_t mode, int phase) override;
  void SetCaptionLink(CaptionLink* link);
  int Enable(int flag) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnCommand(int flag) override;

 private:
  CaptionLink* link_ = nullptr;
};

class RefreshCheckBox : public ModeCheckBox {
 public:
  void ApplyMode(uint16_t, int) override { Refresh(); }
};

// A group that follows the layout mode with its members; a member chosen
// by the user shows its picture as the mode picture.
class ModeLinkedGroup : public RadioGroup {
 public:
  virtual void ApplyMode(uint16_t mode, int phase);
  void Select(BaseCtrl* member) override;
  void OnMemberSet(BaseCtrl* member) override;
  void SetPanel(ModePanel* panel) { panel_ = panel; }
  // Limits the choices to what the paper allows; nothing here.
  virtual void RefreshLimits() {}
  // The picture of the current member; 0 without one.
  uint16_t CurrentImage() const;

 protected:
  void ShowCurrentImage();
  ModePanel* panel_ = nullptr;
};

class Mode397Group : public ModeLinkedGroup {
 public:
  void SetCheckBox(BaseCtrl* box) { box_ = box; }

 private:
  BaseCtrl* box_ = nullptr;
};

// Two-sided printing: "off" (263) is left in mode 374 and taken again in
// the other modes; its image link shows the current member's picture, and
// in modes 395 and 399 the caption box is usable only while "off" is
// current. In mode 374, where "off" is hidden, the two edge radios and the
// image move up one row into its place, and back when the mode is left.
class LayoutModeGroup : public ModeLinkedGroup {
 public:
  static constexpr int16_t kOff = 263, kLongEdge = 264, kShortEdge = 265, kImage = 376;
  void ApplyMode(uint16_t mode, int phase) override;
  void Select(BaseCtrl* member) override;
  void OnMemberSet(BaseCtrl* member) override;
  void SetImageLink(ImageCtrl* image) { image_ = image; }
  ImageCtrl* ImageLink() const { return image_; }
  void SetCaptionBox(BaseCtrl* box) { caption_box_ = box; }
  bool IsMode374() const { return is374_; }
  bool IsMoved() const { return moved_ != 0; }

 private:
  void FollowCurrent();
  // Moves the radios and the image by `rows` rows of the radios' spacing.
  void MoveRows(int rows);
  ImageCtrl* image_ = nullptr;
  BaseCtrl* caption_box_ = nullptr;
  uint16_t mode_ = 0;
  bool is374_ = false;
  int moved_ = 0;  // pixels the items stand above their places
};

// An image control that follows the layout mode.
class ModeImageCtrl : public ImageCtrl {
 public:
  virtual void ApplyMode(uint16_t mode, int phase);
};

// The mode picture: it shows whatever the panel chooses.
class ModePictureCtrl : public ModeImageCtrl {
 public:
  void ApplyMode(uint16_t, int) override {}
};

// The panel's image link: picture 699 in mode 399.
class PanelImageCtrl : public ModeImageCtrl {
 public:
  static constexpr uint16_t kMode399Image = 699;
};

// The picture beside a mode check box; it moves with the box, so once it
// has its window the panel lays the items out again.
class LayoutImageCtrl : public ModeImageCtrl {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id, ModePanel* panel);
  using ModeImageCtrl::Setup;
  void Realize() override;
  // The picture stands beside a check box in a row of text: shrunk to the
  // row when it is larger.
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;

 private:
  ModePanel* panel_ = nullptr;
};

// The picture of the two-sided group: it shows the current choice and
// hands hints and help to the group.
class ModeImageLink : public ModeImageCtrl {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id, LayoutModeGroup* group);
  using ModeImageCtrl::Setup;
  void ShowHint() override;
  void ContextHelp(uint32_t command) override;

 private:
  LayoutModeGroup* group_ = nullptr;
};

class ModeFrame : public FrameLabel {
 public:
  virtual void ApplyMode(uint16_t mode, int phase);
};

class ModePanel : public FrameLabel {
 public:
  void RegisterModeCheckBox(ModeCheckBox* box);
  void UnregisterModeCheckBox(ModeCheckBox* box);
  void RegisterModeGroup(ModeLinkedGroup* group);
  void UnregisterModeGroup(ModeLinkedGroup* group);
  void RegisterLayoutImage(LayoutImageCtrl* image);
  void SetLinker(FeatureLinker* linker) { linker_ = linker; }
  FeatureLinker* Linker() const { return linker_; }
  void SetPicture(ModePictureCtrl* picture) { picture_ = picture; }
  void SetImageLink(PanelImageCtrl* image) { image_link_ = image; }
  void SetTileButton(BaseCtrl* button) { tile_button_ = button; }
  void SetFrame(ModeFrame* frame) { frame_ = frame; }
  void SetHintControl(BaseCtrl* control) { hint_control_ = control; }

  virtual void SetMode(uint16_t mode);
  virtual void SetModeQuiet(uint16_t mode);
  // Takes the control's value as the mode; without `relayout` only as
  // SetModeQuiet does.
  virtual void SetModeFrom(const BaseCtrl& control, bool relayout);
  uint16_t GetMode() const { return mode_; }
  void OnChangedToOwner();
  // Every follower in turn: the check boxes, the groups, the feature
  // linker, then the picture, the image link, the tile button and the frame.
  virtual void ApplyState(uint16_t mode, int phase);
  virtual void ShowModePicture(uint16_t image_id);
  static uint16_t ModeImageId(uint16_t mode);
  ModeLinkedGroup* FindGroup(uint16_t item_id) const;
  virtual void ChooseModePicture(uint16_t mode);
  // Recomputes the mode flags and, with a window, moves the mirror box and
  // its image for modes 398 and 399.
  virtual void Relayout();
  // Where the mirror box and its image stood before the mode-398 move.
  int SavedTop(int which) const { return which ? saved_image_top_ : saved_box_top_; }

 private:
  void MoveFor398();
  void MoveFor399();
  void ShowCaption(uint16_t mode);
  uint16_t mode_ = 394;
  bool is398_ = false, is395_ = false, is399_ = false;
  bool may_move_398_ = true;  // once per entry into mode 398
  int saved_box_top_ = 0, saved_image_top_ = 0;
  std::vector<ModeCheckBox*> boxes_;
  std::vector<ModeLinkedGroup*> groups_;
  std::vector<LayoutImageCtrl*> images_;
  FeatureLinker* linker_ = nullptr;
  ModePictureCtrl* picture_ = nullptr;
  PanelImageCtrl* image_link_ = nullptr;
  BaseCtrl* tile_button_ = nullptr;
  ModeFrame* frame_ = nullptr;
  BaseCtrl* hint_control_ = nullptr;
};
