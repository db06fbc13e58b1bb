#pragma once
// What the system controls share: their state, colours, fonts and
// notifications.
#include <memory>

#include "platform/ui/core.h"
#include "platform/ui/gdi.h"

namespace ui::detail {

template <class T>
std::shared_ptr<T> ControlState(HWND hwnd) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(hwnd));
  if (!w) return nullptr;
  // One tag per state type, so a window whose procedure was swapped for
  // another control's never reads the state as the wrong type.
  static const char kind = 0;
  if (!w->control || w->control_kind != &kind) w->control = std::make_shared<T>(), w->control_kind = &kind;
  return std::static_pointer_cast<T>(w->control);
}

// The brush and colours the parent chooses for a control (WM_CTLCOLOR...),
// or the platform's defaults when it chooses none.
HBRUSH ControlColor(HWND hwnd, HDC dc, UINT msg);
// WM_COMMAND with the control's id and a notification code to its parent.
void NotifyParent(HWND hwnd, WORD code);
// The font a control was given with WM_SETFONT, else the system font.
HFONT FontOr(HFONT font);
DWORD StyleOf(HWND hwnd);
std::u16string TextOf(HWND hwnd);
void SetTextRaw(HWND hwnd, const std::u16string& text);
void DrawScrollBar(HDC dc, RECT r, bool vertical, int min, int max, int pos, bool enabled);
// The dialog base units of a font (average width of the alphabet, height).
SIZE BaseUnits(HFONT font);
bool WndClassIs(HWND hwnd, const char16_t* name);

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabControlProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace ui::detail
