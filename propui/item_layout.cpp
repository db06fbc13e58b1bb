/*
 * Reads and moves a page's child items in the page's client co-ordinates. Both movers start from
 * PageItemRect, so an item the page lacks is left alone. MovePageItemTo turns the wanted top into
 * a vertical offset for MovePageItemBy, which also works out the screen position MoveWindowExact
 * must reach.
 */
#include "propui/item_layout.h"

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

bool PageItemRect(ui::HWND page, int ctrl_id, ui::RECT* r) {
  ui::HWND item = page ? ui::GetDlgItem(page, ctrl_id) : nullptr;
  if (!item || !ui::GetWindowRect(item, r)) return false;
  ui::MapWindowPoints(nullptr, page, reinterpret_cast<ui::POINT*>(r), 2);
  return true;
}

int PageItemTop(ui::HWND page, int ctrl_id) {
  ui::RECT r{};
  return PageItemRect(page, ctrl_id, &r) ? r.top : 0;
}

void MovePageItemBy(ui::HWND page, int ctrl_id, int dx, int dy) {
  ui::RECT r{}, screen{};
  ui::HWND item = ui::GetDlgItem(page, ctrl_id);
  if (!PageItemRect(page, ctrl_id, &r) || !ui::GetWindowRect(item, &screen)) return;
  MoveWindowExact(item, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, screen.top + dy, screen.left + dx);
}

void MoveWindowExact(ui::HWND window, int x, int y, int width, int height, int expected_top, int expected_left) {
  ui::MoveWindow(window, x, y, width, height, 1);
  ui::RECT r{};
  if (!ui::GetWindowRect(window, &r) || (r.top == expected_top && r.left == expected_left)) return;
  // The miss is added to the request: with left 110 expected and 107 found, x grows by 3.
  ui::MoveWindow(window, x + expected_left - r.left, y + expected_top - r.top, width, height, 1);
}

void MovePageItemTo(ui::HWND page, int ctrl_id, int top) {
  ui::RECT r{};
  if (PageItemRect(page, ctrl_id, &r)) MovePageItemBy(page, ctrl_id, 0, top - r.top);
}
