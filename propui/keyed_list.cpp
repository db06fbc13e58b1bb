/*
 * Keeps a table of text id and value pairs and mirrors it into a combo or list box. The current
 * selection is stored as a table index, so it passes through RowOf on its way to the window and
 * through IndexOfRow on its way back. FillList only appends lines, so a window that is filled
 * again needs ResetContent first.
 */
#include "propui/keyed_list.h"

#include <new>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/monitor_link.h"

int KeyedList::GetItemAt(uint16_t* text_id, uint16_t* value, uint16_t index) const {
  if (index >= items_.size()) return 0;
  if (text_id) *text_id = items_[index].text_id;
  if (value) *value = items_[index].value;
  return 1;
}

// The first match wins when values repeat; without a match the out parameters stay untouched.
int KeyedList::FindByValue(uint16_t* text_id, uint16_t value, uint16_t* index) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].value != value) continue;
    if (text_id) *text_id = items_[i].text_id;
    if (index) *index = uint16_t(i);
    return 1;
  }
  return 0;
}

int KeyedList::FindByTextId(uint16_t text_id, uint16_t* value, uint16_t* index) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].text_id != text_id) continue;
    if (value) *value = items_[i].value;
    if (index) *index = uint16_t(i);
    return 1;
  }
  return 0;
}

// Old entries are dropped for blank ones, while the current and initial indexes keep their values.
int KeyedList::Alloc(uint16_t count) {
  try {
    items_.assign(count, Item{0, 0});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void KeyedList::SetAt(uint16_t text_id, uint16_t value, uint16_t index) {
  if (index < items_.size()) items_[index] = Item{text_id, value};
}

// Counts the visible items before the index: with text ids 5, 0, 7, index 2 is row 1 and index 1
// has no row.
int KeyedList::RowOf(uint16_t index) const {
  if (index >= items_.size() || items_[index].text_id == 0) return -1;
  int row = 0;
  for (uint16_t i = 0; i < index; ++i) row += items_[i].text_id != 0;
  return row;
}

int KeyedList::IndexOfRow(int row) const {
  if (row < 0) return -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].text_id != 0 && row-- == 0) return int(i);
  return -1;
}

void KeyedList::FillList(const MonitorLink* link, ui::HWND window, uint16_t kind) {
  if (!window) return;
  for (const Item& item : items_) {
    if (item.text_id == 0) continue;
    char16_t text[512] = {};
    if (link) link->LoadString(item.text_id, text, 512);
    ui::SendMessageW(window, kind == kComboBox ? ui::CB_ADDSTRING : ui::LB_ADDSTRING, 0,
                     reinterpret_cast<ui::LPARAM>(text));
  }
  ApplySel(window, kind);
}

void KeyedList::ResetContent(ui::HWND window, uint16_t kind) {
  if (window) ui::SendMessageW(window, kind == kComboBox ? ui::CB_RESETCONTENT : ui::LB_RESETCONTENT, 0, 0);
}

void KeyedList::ApplySel(ui::HWND window, uint16_t kind) {
  if (!window) return;
  // A row of -1 clears the selection in both kinds of control.
  ui::SendMessageW(window, kind == kComboBox ? ui::CB_SETCURSEL : ui::LB_SETCURSEL, ui::WPARAM(RowOf(current_)), 0);
}

int KeyedList::ReadSel(ui::HWND window, uint16_t kind) {
  if (!window) return 0;
  // No selection arrives as -1, which survives the narrowing and is refused by IndexOfRow.
  const auto row = int16_t(ui::SendMessageW(window, kind == kComboBox ? ui::CB_GETCURSEL : ui::LB_GETCURSEL, 0, 0));
  const int index = IndexOfRow(row);
  if (index < 0 || index == current_) return 0;
  current_ = uint16_t(index);
  return 1;
}
