#pragma once
// The main window while it is iconic: the status text is its title, and it
// shows a status icon with a progress bar along its bottom.
#include <cstdint>

#include "platform/ui/types.h"

struct PrinterContext;

inline constexpr int kIconicBarHeight = 9;

// The next icon: 113 and 114 in turn while a status code is set, 111 and
// 112 in turn while a job is open, else 111.
uint16_t NextIconicIcon(PrinterContext& context);

// Draws the icon at (0, 0) and the progress bar over the bottom 9 pixels of
// `client`: white and dark grey edges, a light grey frame, then black for
// the part done (at least 3 pixels) and light grey for the rest; no filling
// while the progress has no extent.
void PaintIconic(PrinterContext& context, ui::HDC dc, const ui::RECT& client);
