#pragma once
// Print quality: radios with two pictures each, the groups that switch
// their members between the two, and the quality group that keeps the
// high-resolution button and the media's allowed qualities in step.
#include <array>
#include <cstdint>

#include "propui/buttons.h"
#include "propui/child_controls.h"

class ModePanel;
class SheetLogic;

class DualImageRadio : public PictureRadio {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, uint16_t first_image, uint16_t second_image, RadioGroup* group);
  using PictureRadio::Setup;
  // Shows the first picture for 0, the second otherwise.
  virtual void ShowImageSet(int second);
  uint16_t FirstImage() const { return first_; }
  uint16_t SecondImage() const { return second_; }

 private:
  uint16_t first_ = 0, second_ = 0;
};

class ImageSetGroup : public RadioGroup {
 public:
  // Every member that has two pictures shows the set; the windows are
  // repainted at once.
  virtual void ShowImageSet(int second);
  int ImageSet() const { return image_set_; }

 private:
  int image_set_ = 0;
};

class QualityGroup : public ImageSetGroup {
 public:
  // The radios of the quality codes 1, 2 and 4.
  struct CodeIds {
    int16_t code1, code2, code4;
  };
  static constexpr CodeIds kSheetIds{371, 370, 372};
  static constexpr CodeIds kPageIds{5761, 5762, 5763};
  static constexpr int kHighResCtrlId = 371;

  explicit QualityGroup(CodeIds ids = kSheetIds) : ids_(ids) {}

  void Realize() override;
  void Select(BaseCtrl* member) override;
  void Normalise() override;
  void OnMemberSet(BaseCtrl* member) override;
  // The button enabled only while the radio of control id 371 is current.
  virtual void SetHighResButton(BaseCtrl* button);
  // The radio of a quality code (1, 2, 4); 0 for any other code.
  int16_t CtrlIdOf(uint16_t code) const;
  // Selects the radio of the code; other codes change nothing.
  virtual void SelectQuality(uint16_t code);
  // Disables the radios of the excluded codes (and enables the others);
  // when the current radio is disabled, the default code's becomes current.
  virtual void ApplyMediaQualities(uint16_t excluded_mask, uint16_t default_code);
  // Where the media of the current layout mode comes from, and the sheet's
  // user-interface flags.
  void SetMediaSource(SheetLogic* logic, const ModePanel* panel, uint32_t ui_flags) {
    logic_ = logic, panel_ = panel, ui_flags_ = ui_flags;
  }
  // With user-interface flag 0x8000 only: a media with bit 0x8000 puts the
  // high-resolution button in place of the fast quality, any other media
  // puts the fast quality back.
  virtual void Relayout();
  bool IsShifted() const { return shifted_; }

 private:
  void FollowCurrent();
  void Shift(bool on);
  CodeIds ids_;
  BaseCtrl* high_res_ = nullptr;
  SheetLogic* logic_ = nullptr;
  const ModePanel* panel_ = nullptr;
  uint32_t ui_flags_ = 0;
  bool shifted_ = false;
  std::array<int, 4> moves_{};  // best's and normal's shift, in pixels
};
