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
