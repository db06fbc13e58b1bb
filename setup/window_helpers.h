#pragma once
// What setup's two windows share: the etched line and the centring.
#include "platform/ui/types.h"

namespace setup {

// Draws an owner-drawn control as an etched line: a line in the button
// shadow colour with one in the button highlight colour under it.
void DrawEtchedLine(const ui::DRAWITEMSTRUCT& item);
// Centres the window on the desktop, kept at non-negative co-ordinates.
void CentreOnDesktop(ui::HWND hwnd, bool activate);
// A copy of the window's font in the given weight (and character set);
// the caller deletes it.
ui::HFONT FontOf(ui::HWND hwnd, int weight, ui::BYTE charset);

}  // namespace setup
