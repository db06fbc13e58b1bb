#pragma once
// Moving page items at run time, in the page's client co-ordinates.
#include "platform/ui/types.h"

// The item's rectangle; false when the page lacks it.
bool PageItemRect(ui::HWND page, int ctrl_id, ui::RECT* r);
// The item's top; 0 without the item.
int PageItemTop(ui::HWND page, int ctrl_id);
// Keeps the item's size and left edge.
void MovePageItemTo(ui::HWND page, int ctrl_id, int top);
void MovePageItemBy(ui::HWND page, int ctrl_id, int dx, int dy);

// Moves the window to (x, y) in its parent's co-ordinates; when its screen
// position then differs from the expected one (screen co-ordinates), moves
// it again by the difference.
void MoveWindowExact(ui::HWND window, int x, int y, int width, int height, int expected_top, int expected_left);
