#pragma once
// The smaller controls that follow the layout mode or the colour choice:
// radios and captions of the mode groups, the mode list, the image-set
// check box and the members of the colour method group.
#include <cstdint>

#include "propui/buttons.h"
#include "propui/child_controls.h"
#include "propui/mode_panel.h"
#include "propui/quality_group.h"
#include "propui/reveal_group.h"

class PrintModeGroup;

// A radio of a mode group whose picture becomes the mode picture.
class ModeRadio : public RadioButton {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t image_id, RadioGroup* group);
  using RadioButton::Setup;
  virtual void ApplyMode(uint16_t mode, int phase);
};

// A pages-per-sheet radio: once it has its window the panel shows the
// current choice's picture.
class PanelModeRadio : public ModeRadio {
 public:
  void Realize() override;
  void SetPanel(ModePanel* panel) { panel_ = panel; }

 private:
  ModePanel* panel_ = nullptr;
};

class LinkedLabelMode : public LinkedLabel {
 public:
  virtual void ApplyMode(uint16_t mode, int phase);
};

class Mode397CheckBox : public ModeCheckBox {
 public:
  void Register(Mode397Group* group) {
    if (group) group->SetCheckBox(this);
  }
};

class RevealDependentGroup : public ImageSetGroup {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, RevealGroup* panel);
  using ImageSetGroup::Setup;
};

class LinkedDualImageRadio : public DualImageRadio {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t first_image, uint16_t second_image, RadioGroup* group,
                     RevealGroup* panel);
  using DualImageRadio::Setup;
};

// Its value switches the picture sets of its groups and the picture of its
// image (603 when set, 604 when clear).
class ImageSetCheckBox : public CheckBox {
 public:
  static constexpr uint16_t kSetImage = 603, kClearImage = 604;
  void SetValue(int value) override;
  void Harvest() override;
  void Revert() override;
  void SetLinks(ImageSetGroup* first, ImageSetGroup* second, ImageCtrl* image) {
    first_ = first, second_ = second, image_ = image;
  }

 private:
  void ShowSets();
  ImageSetGroup *first_ = nullptr, *second_ = nullptr;
  ImageCtrl* image_ = nullptr;
};

// The list of layout modes: picking one sets the mode through the panel.
class ModeListCombo : public ListCtrl {
 public:
  static constexpr uint16_t kDisabledHintItem = 9401;
  void Harvest() override;
  void ShowHint() override;
  void SetLinks(ModePanel* panel, PrintModeGroup* modes);
  // The layout mode id of the current entry.
  uint16_t CurrentMode() const;
  // Shows the list with `mode` chosen, so that it never reads another mode
  // than the one in force; hidden (and disabled) for 0 or a mode it lacks.
  void ShowMode(uint16_t mode);

 private:
  ModePanel* panel_ = nullptr;
};
