#pragma once
// A grey multi-line text made of the texts of a KeyedList's items, one
// line each, at most 2,000 characters.
#include <cstdint>
#include <string>

#include "propui/base_ctrl.h"

class KeyedList;

class TextListCtrl : public BaseCtrl {
 public:
  static constexpr size_t kMaxChars = 2000;
  static constexpr int kItemChars = 256;

  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, KeyedList* list);
  using BaseCtrl::Setup;
  // Each item's text and "\r"; an item that no longer fits is left out.
  std::u16string BuildText() const;

 private:
  KeyedList* list_ = nullptr;
};
