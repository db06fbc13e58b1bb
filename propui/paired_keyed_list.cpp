/*
 * Shows a table of paired entries as rows of a list or combo box: row r stands for entries 2r and
 * 2r + 1, and the selection is kept as the row, not as an entry index. FillList adds the rows and
 * marks the current one; ApplySel and ReadSel carry the selection to and from the window.
 */
#include "propui/paired_keyed_list.h"

#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/monitor_link.h"

std::u16string PairedKeyedList::FormatLine(const std::u16string& format, const std::u16string& first,
                                           const std::u16string& second) {
  // Only %s is expanded (the first with the cut text, the second whole);
  // "%%" gives one '%'. Any other directive is copied as text.
  const std::u16string args[2] = {first.substr(0, kCut), second};
  std::u16string line;
  int next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u's') {
        // A third %s is dropped from the line, as there are only two texts.
        if (next < 2) line += args[next++];
        ++i;
        continue;
      }
      if (format[i + 1] == u'%') {
        line += u'%';
        ++i;
        continue;
      }
    }
    line += format[i];
  }
  // A first text of 40 characters or more leaves no room for the second.
  return line.substr(0, kCut);
}

void PairedKeyedList::FillList(const MonitorLink* link, ui::HWND window, uint16_t kind) {
  if (!window) return;
  std::u16string format = u"%s / %s";
  if (link) {
    char16_t text[512] = {};
    link->LoadString(kLineFormat, text, 512);
    if (text[0]) format = text;
  }
  // An odd last entry gets no row: 5 entries give the rows of 0 and 2, which agrees with the 5 / 2
  // = 2 rows ReadSel accepts.
  for (uint16_t i = 0; i + 1 < GetCount(); i += 2) {
    uint16_t a = 0, b = 0;
    GetItemAt(&a, nullptr, i);
    GetItemAt(&b, nullptr, uint16_t(i + 1));
    char16_t first[512] = {}, second[512] = {};
    if (link) link->LoadString(a, first, 512), link->LoadString(b, second, 512);
    const std::u16string line = FormatLine(format, first, second);
    ui::SendMessageW(window, kind == kComboBox ? ui::CB_ADDSTRING : ui::LB_ADDSTRING, 0,
                     reinterpret_cast<ui::LPARAM>(line.c_str()));
  }
  ApplySel(window, kind);
}

void PairedKeyedList::ApplySel(ui::HWND window, uint16_t kind) {
  if (window) ui::SendMessageW(window, kind == kComboBox ? ui::CB_SETCURSEL : ui::LB_SETCURSEL, GetSel(), 0);
}

int PairedKeyedList::ReadSel(ui::HWND window, uint16_t kind) {
  if (!window) return 0;
  const auto row = int16_t(ui::SendMessageW(window, kind == kComboBox ? ui::CB_GETCURSEL : ui::LB_GETCURSEL, 0, 0));
  // No selection (-1), a row past the pairs and an unchanged row all answer 0, so 1 means that the
  // selection moved.
  if (row < 0 || row >= GetCount() / 2 || row == GetSel()) return 0;
  KeyedList::SetSel(uint16_t(row));
  return 1;
}
