/*
 * Small drawing, placing and font helpers for the setup windows, each independent of the others.
 */
#include "setup/window_helpers.h"

#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace setup {

using namespace ui;

void DrawEtchedLine(const DRAWITEMSTRUCT& item) {
  const RECT& r = item.rcItem;
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(item.hDC, shadow);
  MoveToEx(item.hDC, r.left, r.top, nullptr);
  LineTo(item.hDC, r.right, r.top);
  SelectObject(item.hDC, light);
  MoveToEx(item.hDC, r.left, r.top + 1, nullptr);
  LineTo(item.hDC, r.right, r.top + 1);
  // The old pen goes back first, because a pen still selected into a device context must not be
  // deleted.
  SelectObject(item.hDC, old);
  DeleteObject(shadow);
  DeleteObject(light);
}

void CentreOnDesktop(HWND hwnd, bool activate) {
  RECT desk{}, own{};
  GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(hwnd, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  // A window wider than the desktop would start left of it: 800 minus 1000, halved, is -100, which
  // becomes 0.
  const int x = std::max(0L, static_cast<long>(desk.left + (desk.right - desk.left - w) / 2));
  const int y = std::max(0L, static_cast<long>(desk.top + (desk.bottom - desk.top - h) / 2));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE));
}

// Copies the window's font, or the default one if it has none, with a new weight. Charset 0 keeps
// the font's own. The caller owns the result and must delete it.
HFONT FontOf(HWND hwnd, int weight, BYTE charset) {
  LOGFONTW lf{};
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  if (!font || GetObjectW(font, sizeof lf, &lf) == 0) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfWeight = weight;
  if (charset) lf.lfCharSet = charset;
  return CreateFontIndirectW(&lf);
}

}  // namespace setup
