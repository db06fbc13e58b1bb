#pragma once
// The document sheet's member controls, made and bound from one table: a
// row per control with its item, the control id of the page templates, its
// text id, its pictures (or range), its class and the item it is tied to
// (its group, caption, list or panel).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "propui/buttons.h"
#include "propui/child_controls.h"
#include "propui/feature_linker.h"
#include "propui/numeric_edits.h"
#include "propui/option_controls.h"

class SheetLogic;

enum class CtrlClass : uint8_t {
  // Labels and frames; kLinkedLabel and kCaption are tied to their list.
  kFrame, kLabel, kCaption, kPanelLabel, kModePanel, kOptionPanel, kModeFrame,
  // Groups.
  kRadioGroup, kQualityGroup, kPageQualityGroup, kRevealGroup, kPrintModeGroup, kLayoutModeGroup, kScaleGroup,
  kModeLinkedGroup, kMode397Group, kRevealDependentGroup, kCategoryGroup, kOptionPairGroup, kPanelGroup,
  // Lists.
  kLinkedCombo, kPaperSizeCombo, kPairedPaperSizeCombo, kMediaTypeCombo, kMediaTypeComboEx, kModeListCombo,
  kOptionListCombo, kOptionValueCombo, kPagePaperSizeCombo, kPageMediaTypeCombo, kTextList,
  // Check boxes.
  kCheckBox, kImageSetCheckBox, kRefreshCheckBox, kCaptionCheckBox, kMode396CheckBox, kLayoutCheckBox,
  kLinkerCheckBox, kMode397CheckBox, kModeCheckBox, kGroupCheckBox,
  // Pictures and buttons.
  kClickLabel,
  kImage, kModeImageLink, kModePicture, kPanelImage, kLayoutImage, kTextButton, kTileButton, kHighResButton,
  kPictureRadio, kDualImageRadio, kLinkedDualImageRadio, kRadioButton, kModeRadio, kScaleRadio, kPanelModeRadio,
  // Numbers: a and b are the range; the link names the mirror.
  kSpinEdit, kSpinScroll, kSlider,
};

struct ControlBinding {
  uint16_t item;
  int16_t ctrl;
  uint16_t text;
  uint16_t a, b;  // pictures, or a range
  CtrlClass cls;
  uint16_t link;  // the item of the group, list or panel it is tied to
};

// The bindings in the order the sheet binds them.
std::span<const ControlBinding> SheetBindings();

// The mirrors of the two spin pairs.
enum : uint16_t { kCopiesMirror = 1, kLinesMirror = 2 };

struct SheetControls {
  SheetControls();
  ~SheetControls();
  SheetControls(const SheetControls&) = delete;
  SheetControls& operator=(const SheetControls&) = delete;

  // The control of a row, and the first control bound to an item.
  BaseCtrl* At(size_t row) const { return members[row].get(); }
  BaseCtrl* Find(uint16_t item) const;
  template <class T>
  T* Get(uint16_t item) const {
    return dynamic_cast<T*>(Find(item));
  }
  // Before the first row is bound.
  void Prepare(SheetLogic* logic);
  // Binds the row's control: visible and enabled as given.
  void Bind(size_t row, BaseDlg* owner, SheetLogic* logic, int visible, int enabled);
  // Ties the controls to each other once every row is bound.
  void Link(SheetLogic* logic, uint32_t ui_flags);

  // One per row, made before anything is bound.
  std::vector<std::unique_ptr<BaseCtrl>> members;
  // The seven per-page arrays, one control per page each.
  std::vector<std::unique_ptr<BaseCtrl>> per_page[7];
  FeatureLinker linker;
  ValueMirror copies;
  OptionValueMirror lines;
  ClickLink captions[5];
  // Collate (9440) and its caption (9447).
  CaptionLink collate_link;
};

// The status line of a page: a string by id, or nothing.
class StatusLabel : public LabelCtrl {
 public:
  void ShowString(uint16_t text_id);
  void Refresh() override;
  void ShowHint() override {}
};

// The status picture of a page: a layout picture without a small form of
// its own is larger than the box, so a picture that does not fit is drawn
// shrunk to it, whole.
class StatusImage : public ImageCtrl {
 public:
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
};
