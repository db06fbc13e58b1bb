#pragma once
// The lists whose entries the sheet logic gives by item id, kept in step by
// the feature linker, and the option check box that switches their tables.
#include <cstdint>

#include "propui/buttons.h"
#include "propui/child_controls.h"

class FeatureLinker;

class LinkedCombo : public ListCtrl {
 public:
  // Joins the linker and takes its entry list for the item.
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, FeatureLinker* linker);
  using ListCtrl::Setup;
  // The caption label that follows the list through the modes.
  void SetCaption(BaseWnd* caption) { caption_ = caption; }
  // A pick tells the linker once the entry changed.
  void HarvestNow() override;
  // Reloads its entries when the logic's list differs, then follows the
  // mode with its caption.
  virtual void ApplyMode(uint16_t mode, int phase);
  FeatureLinker* Linker() const { return linker_; }

 protected:
  FeatureLinker* linker_ = nullptr;

 private:
  BaseWnd* caption_ = nullptr;
};

class LinkerCheckBox : public CheckBox {
 public:
  void SetLinker(FeatureLinker* linker) { linker_ = linker; }
  void OnCommand(int flag) override;

 private:
  FeatureLinker* linker_ = nullptr;
};
