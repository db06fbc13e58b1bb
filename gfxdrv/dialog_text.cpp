/*
 * Builds dialog texts by loading a string resource, filling its conversions with arguments already
 * turned into text, and setting the result on a control or window; a separate helper centres
 * windows.
 */
#include "gfxdrv/dialog_text.h"

#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace gfx_dialogs {

std::u16string Respack(uint32_t id) {
  char16_t buffer[512];
  const int n = Monitor::MonLoadString(id, buffer, 512);
  return std::u16string(buffer, n > 0 ? n : 0);
}

std::u16string Fill(const std::u16string& format, std::initializer_list<std::u16string> args) {
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c != u'%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char16_t k = format[++i];
    // Both conversions are treated alike because every argument is already text: "%s: %d%%" with
    // "A" and "3" gives "A: 3%".
    if (k == u's' || k == u'd') {
      if (next != args.end()) out += *next++;
    } else {
      // An unknown conversion stays as written and uses up no argument.
      out += k == u'%' ? std::u16string(u"%") : std::u16string{u'%', k};
    }
  }
  return out;
}

std::u16string Number(long value) {
  std::u16string s;
  for (char c : std::to_string(value)) s += static_cast<char16_t>(c);
  return s;
}

void SetFilled(ui::HWND dlg, int id, uint32_t format_id, std::initializer_list<std::u16string> args) {
  const std::u16string text = Fill(Respack(format_id), args);
  if (id == 0)
    ui::SetWindowTextW(dlg, text.c_str());
  else
    ui::SetDlgItemTextW(dlg, id, text.c_str());
}

void CentreOnDesktop(ui::HWND hwnd) {
  ui::RECT desk{}, r{};
  ui::GetWindowRect(ui::GetDesktopWindow(), &desk);
  ui::GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A window 400 wide on a desktop from 0 to 1920 goes to x = 760; SWP_NOSIZE makes the two zero
  // sizes ignored.
  ui::SetWindowPos(hwnd, nullptr, desk.left + (desk.right - desk.left - w) / 2,
                   desk.top + (desk.bottom - desk.top - h) / 2, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
}

}  // namespace gfx_dialogs
