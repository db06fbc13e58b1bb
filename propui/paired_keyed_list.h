#pragma once
// An item table whose entries come in pairs (a page paper and the paper it
// prints on); its list shows one line per pair.
#include <string>

#include "propui/keyed_list.h"

class PairedKeyedList : public KeyedList {
 public:
  static constexpr uint32_t kLineFormat = 2817;  // "%s ... %s" with the two texts
  static constexpr int kCut = 40;                // characters of the first text and of the line

  // Indexes at or beyond the pair count select entry 0.
  void SetSel(uint16_t index) override { KeyedList::SetSel(index < GetCount() / 2 ? index : 0); }
  // The window's rows are the pairs.
  void FillList(const MonitorLink* link, ui::HWND window, uint16_t kind) override;
  void ApplySel(ui::HWND window, uint16_t kind) override;
  int ReadSel(ui::HWND window, uint16_t kind) override;

  // The line of one pair, from the two texts and the format text.
  static std::u16string FormatLine(const std::u16string& format, const std::u16string& first,
                                   const std::u16string& second);
};
