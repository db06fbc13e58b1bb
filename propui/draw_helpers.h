#pragma once
// Drawing helpers of the picture buttons: centred icons and bitmaps, the
// colour test of the low-colour screens, and the 3-D frame.
#include <cstdint>

#include "platform/ui/types.h"

struct UiColours;

// Each draws on `dc`, or on the window's own context when `dc` is null;
// nothing without a window, a picture or a context. A picture larger than
// the window sits at its top-left corner.
void DrawIconCentered(ui::HWND window, ui::HICON icon, ui::HDC dc);
void DrawBitmapCentered(ui::HWND window, ui::HBITMAP bitmap, ui::HDC dc);
// The same, but a picture larger than the window is shrunk, keeping its
// proportions, to the largest size the window holds.
void DrawBitmapFitted(ui::HWND window, ui::HBITMAP bitmap, ui::HDC dc);
// The bitmap (or, without one, the icon) centred as a control that cannot
// be chosen shows it: none of its own colours, its shape embossed in the
// highlight and shadow colours on the face colour.
void DrawPictureGreyed(ui::HWND window, ui::HBITMAP bitmap, ui::HICON icon, ui::HDC dc, const UiColours& colours);
// Turns the bitmap's magenta (0xFF00FF) pixels into the button-face
// colour, in place; nothing when the face colour is magenta itself. The
// window gives the screen's context.
void MakeFaceTransparent(ui::HWND window, ui::HBITMAP bitmap);
// Each of red, green and blue within `tolerance` of the other's.
int ColorsClose(ui::COLORREF a, ui::COLORREF b, uint16_t tolerance);
// The screen cannot show pure red (its nearest colour is more than 16 away
// in some channel). Worked out once per process, once a screen context
// could be had.
int IsLowColourDisplay();
// The raised or pressed frame of a picture button, four rings deep.
void Draw3DFrame(ui::HWND window, int pressed, ui::HDC dc);
// The rings of that frame on the rectangle (outside edges, right and bottom
// exclusive), as a low-colour screen or a full-colour one shows them.
void Draw3DFrameRings(ui::HDC dc, const ui::RECT& rect, int pressed, bool low_colour);
// A control's colours on the sheet's face: the button-text colour on the
// face colour, the face brush aligned to the window's client origin; the
// brush to answer WM_CTLCOLOR* with.
ui::HBRUSH PrepareFaceColours(ui::HWND window, ui::HDC dc, const UiColours& colours);
