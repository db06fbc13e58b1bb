/*
 * Gives dialogs their texts, templates, position and control colours in forms that need no
 * cleaning up by the caller. The two text loaders read through a fixed stack buffer and return a
 * string of their own, while a template is loaded by the constructor and freed by the destructor.
 * A dialog procedure first asks IsControlColour about a message and, if it says yes, returns
 * ControlColour's answer as the message's result.
 */
#include "monitor/mon_dlg_util.h"

#include "comsvc/cs_draw.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace mon {

namespace {
constexpr int kMaxText = 512;
}

DialogTemplateRes::DialogTemplateRes(uint16_t id) : res_(Monitor::MonLoadTemplate(ui::MAKEINTRESOURCEW(id))) {}

DialogTemplateRes::~DialogTemplateRes() {
  if (res_) CSFreeResource(res_);
}

// The pointer is good only while this object lives, so the object must stay in scope until the
// dialog has been created.
const ui::DLGTEMPLATE* DialogTemplateRes::bytes() const {
  return res_ ? static_cast<const ui::DLGTEMPLATE*>(CSLockResource(res_)) : nullptr;
}

std::u16string RespackText(uint32_t id) {
  char16_t buf[kMaxText];
  Monitor::MonLoadString(id, buf, kMaxText);
  return buf;
}

std::u16string OwnText(uint32_t id) {
  char16_t buf[kMaxText];
  Monitor::MonResourceString(id, buf, kMaxText);
  return buf;
}

std::u16string FormatNumber(const std::u16string& format, long value) {
  std::u16string number;
  for (char c : std::to_string(value)) number += char16_t(c);
  std::u16string out = format;
  // Only the first "%d" is replaced: "%d of %d" with 3 gives "3 of %d". A format without one comes
  // back unchanged.
  if (size_t at = out.find(u"%d"); at != std::u16string::npos) out.replace(at, 2, number);
  return out;
}

void CentreOnDesktop(ui::HWND hwnd) {
  ui::RECT r;
  if (!ui::GetWindowRect(hwnd, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  ui::SetWindowPos(hwnd, nullptr, (ui::GetSystemMetrics(ui::SM_CXSCREEN) - w) / 2,
                   (ui::GetSystemMetrics(ui::SM_CYSCREEN) - h) / 2, 0, 0,
                   ui::SWP_NOSIZE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
}

ui::LRESULT ControlColour(ui::UINT msg, ui::HDC dc) {
  if (msg == ui::WM_CTLCOLOREDIT || msg == ui::WM_CTLCOLORLISTBOX) return 0;
  ui::SetBkMode(dc, ui::TRANSPARENT);
  if (CSIsMonochromeScreen(dc)) return reinterpret_cast<ui::LRESULT>(ui::GetStockObject(ui::WHITE_BRUSH));
  ui::HBRUSH face = Monitor::FaceBrush();
  // The system's own brush stands in when there is no face brush; like the stock white one, it
  // must not be deleted.
  return reinterpret_cast<ui::LRESULT>(face ? face : ui::GetSysColorBrush(ui::COLOR_BTNFACE));
}

bool IsControlColour(ui::UINT msg) {
  switch (msg) {
    case ui::WM_CTLCOLORMSGBOX:
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORLISTBOX:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLORSCROLLBAR:
    case ui::WM_CTLCOLORSTATIC: return true;
    default: return false;
  }
}

bool SameTextNoCase(const std::u16string& a, const std::u16string& b) {
  return win::EqualsNoCase(a, b);
}

}  // namespace mon
