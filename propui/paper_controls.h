#pragma once
// The paper-size lists with their custom-size entry, the poster's scale
// choices limited by the paper, and the button that picks the poster's
// tiles.
#include <cstdint>

#include "propui/linked_combo.h"
#include "propui/mode_controls.h"
#include "propui/mode_panel.h"

class SheetLogic;

// A paper list: the custom entry (value 17) shows the custom size and,
// when picked, opens the custom-size dialog; a revert takes the country's
// default paper.
class PaperSizeCombo : public LinkedCombo {
 public:
  static constexpr uint16_t kCustomValue = 17;
  static constexpr uint16_t kInchUnits = 3805, kMillimetreUnits = 3806;

  void Fill(int flag) override;
  void HarvestNow() override;
  void Revert() override;
  // Renews the custom entry's text from the settings' custom size.
  virtual void ShowCustomSize();

 protected:
  // Runs the custom-size dialog while the custom entry is current.
  void ChooseCustomSize();
};

// The output and paper pair of a mode page: no dialog, and a revert keeps
// its own initial entry.
class PairedPaperSizeCombo : public PaperSizeCombo {
 public:
  void HarvestNow() override;
  void Revert() override;
};

// The emulation page's paper list: its entries from the logic at setup;
// the layout mode leaves it alone.
class PagePaperSizeCombo : public PaperSizeCombo {
 public:
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, SheetLogic* logic);
  using PaperSizeCombo::Setup;
  void ApplyMode(uint16_t, int) override {}
};

// The poster's scales, limited to what the paper allows.
class ScaleGroup : public ModeLinkedGroup {
 public:
  void SetLogic(SheetLogic* logic) { logic_ = logic; }
  void ApplyMode(uint16_t mode, int phase) override;
  void OnMemberSet(BaseCtrl* member) override;
  void RefreshLimits() override;
  // The largest scale the paper allows (0 when it cannot be had).
  virtual uint16_t LargestScale() const;

 private:
  SheetLogic* logic_ = nullptr;
};

// Another scale drops the tile choice before it is selected.
class ScaleRadio : public ModeRadio {
 public:
  void OnSetFocus() override;
};

// Opens the tile grid for the current scale and orientation.
class TileButton : public PushButton {
 public:
  void SetLinks(SheetLogic* logic, RadioGroup* scale, BaseCtrl* portrait) {
    logic_ = logic, scale_ = scale, portrait_ = portrait;
  }
  void OnCommand(int flag) override;
  void Revert() override;
  // The grid (first and second count) and the orientation the tiles are
  // shown in, for the current scale; false without a scale.
  bool GridFor(uint32_t* first, uint32_t* second, uint16_t* orientation) const;

 private:
  SheetLogic* logic_ = nullptr;
  RadioGroup* scale_ = nullptr;
  BaseCtrl* portrait_ = nullptr;
};
