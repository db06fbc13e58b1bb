/*
 * Follows one template item from its ids to a live window. Init clears all state, Attach accepts
 * the binding of a page that holds the item, Realize finds the window and pushes state into it,
 * and Unrealize harvests and lets go. SetVisible and Enable keep their flags without a window, so
 * values set early take effect at Realize; SetText keeps nothing.
 */
#include "propui/base_wnd.h"

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

void BaseWnd::Init(uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
                   int enabled) {
  page_id_ = page_id, item_id_ = item_id, ctrl_id_ = ctrl_id, text_id_ = text_id;
  visible_ = visible ? 1 : 0, enabled_ = enabled ? 1 : 0;
  auto_realize_ = 1;
  attached_ = focus_ = changed_ = 0;
  client_ = ui::RECT{};
  hwnd_ = dialog_ = nullptr;
  previous_proc_ = install_proc_ = nullptr;
  binding_ = PageBinding{};
}

void BaseWnd::Attach(const PageBinding& binding) {
  // The first accepted binding stays; later ones are ignored until Init or SetAttached clears the
  // flag.
  if (IsAttached() || hwnd_) return;
  if (page_id_ != kAnyPage && page_id_ != binding.page_id) return;
  // Store is 0 here: this only tests that the item exists.
  if (!LocateWindow(binding.dialog, 0)) return;
  binding_ = binding;
  install_proc_ = binding.proc;
  SetAttached(1);
  dialog_ = binding.dialog;
  // A control the current mode lacks leaves its item, which it may share,
  // to the control that has it.
  if (IsAutoRealize() && IsAvailable()) Realize();
}

void BaseWnd::Realize() {
  if (!IsAttached() || hwnd_) return;
  if (!LocateWindow(binding_.dialog, 1)) return;
  if (!previous_proc_) Subclass();
  ui::GetClientRect(hwnd_, &client_);
  // Pushes the stored flag through the virtual Enable, so an override can carry it to a partner
  // too.
  Enable(IsEnabled());
  Refresh();
}

void BaseWnd::Unrealize() {
  if (!hwnd_) return;
  // Harvest reads from the window, so it must run before the handle is cleared.
  Harvest();
  hwnd_ = nullptr;
}

void BaseWnd::Refresh() {
  if (hwnd_) ui::ShowWindow(hwnd_, IsVisible() ? ui::SW_SHOWNORMAL : ui::SW_HIDE);
}

ui::HWND BaseWnd::LocateWindow(ui::HWND dialog, int store) {
  ui::HWND w = nullptr;
  if (dialog)
    w = ui::GetDlgItem(dialog, ctrl_id_);
  else if (dialog_ && ui::IsWindow(dialog_))
    w = ui::GetDlgItem(dialog_, ctrl_id_);
  if (w && store) hwnd_ = w;
  return w;
}

void BaseWnd::SetVisible(int flag) {
  visible_ = flag ? 1 : 0;
  if (hwnd_) ui::ShowWindow(hwnd_, visible_ ? ui::SW_SHOWNORMAL : ui::SW_HIDE);
}

int BaseWnd::Enable(int flag) {
  enabled_ = flag ? 1 : 0;
  // With a window the result is EnableWindow's, nonzero if it was disabled before; without one it
  // is the new flag.
  return hwnd_ ? ui::EnableWindow(hwnd_, enabled_) : enabled_;
}

void BaseWnd::SetText(const char16_t* text) {
  if (hwnd_) ui::SetWindowTextW(hwnd_, text);
}

char16_t* BaseWnd::GetText(char16_t* buffer, int max_chars) {
  if (!buffer || max_chars <= 0) return buffer;
  // Leaves an empty string when there is no window.
  buffer[0] = 0;
  if (hwnd_) ui::GetWindowTextW(hwnd_, buffer, max_chars);
  return buffer;
}

void BaseWnd::Show(int command) {
  if (hwnd_) ui::ShowWindow(hwnd_, command);
}
