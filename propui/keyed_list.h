#pragma once
// The item table behind a list or combo control: pairs of a text id and a
// value, with the current and the initial index. Items with text id 0 have
// no line in the window, so table indexes and window rows are mapped both
// ways.
#include <cstdint>
#include <vector>

#include "platform/ui/types.h"

class MonitorLink;

class KeyedList {
 public:
  static constexpr uint16_t kComboBox = 1;  // any other kind is a list box

  KeyedList() = default;
  virtual ~KeyedList() = default;

  virtual int GetItemAt(uint16_t* text_id, uint16_t* value, uint16_t index) const;
  virtual int FindByValue(uint16_t* text_id, uint16_t value, uint16_t* index) const;
  virtual int FindByTextId(uint16_t text_id, uint16_t* value, uint16_t* index) const;
  virtual int Alloc(uint16_t count);
  virtual int IsAllocated() const { return !items_.empty(); }
  virtual void SetSel(uint16_t index) { current_ = index; }
  virtual void SetAt(uint16_t text_id, uint16_t value, uint16_t index);
  virtual uint16_t GetCount() const { return uint16_t(items_.size()); }
  virtual uint16_t GetSel() const { return current_; }
  virtual void SetInitial(uint16_t index) { initial_ = index; }
  virtual uint16_t GetInitial() const { return initial_; }
  virtual void RestoreInitial() { SetSel(initial_); }
  virtual void FillList(const MonitorLink* link, ui::HWND window, uint16_t kind);
  virtual void ResetContent(ui::HWND window, uint16_t kind);
  virtual void ApplySel(ui::HWND window, uint16_t kind);
  // 1 when the window shows another entry than the current one, which then
  // becomes current; 0 for no selection or the same one.
  virtual int ReadSel(ui::HWND window, uint16_t kind);

  // The window row of a table index (-1 when the item has no line) and the
  // table index of a row (-1 when there is none).
  int RowOf(uint16_t index) const;
  int IndexOfRow(int row) const;

 private:
  struct Item {
    uint16_t text_id, value;
  };
  std::vector<Item> items_;
  uint16_t current_ = 0, initial_ = 0;
};
