#pragma once
// Drawing and window helpers of the common services, over the window
// layer's GDI.
#include <cstdint>

#include "comsvc/cs_types.h"
#include "platform/ui/types.h"

// Replaces, in place, every pixel of colour from[i] by to[i] (exact
// matches; each pixel is changed at most once). 0, or -4 for a bitmap that
// cannot be drawn or a bad list.
COMSVC_API int32_t CSTransformBitmap(ui::HBITMAP bitmap, ui::HDC dc, int32_t count, const ui::COLORREF* from,
                                     const ui::COLORREF* to);
// Prepares a bitmap for transparent drawing on the button face: the colour
// of its top-left pixel (the picture's background, as pictures are drawn)
// becomes the current button-face colour. 0, or -4.
COMSVC_API int32_t CSMakeTransparentBitmap(ui::HBITMAP bitmap, ui::HDC dc);
// The top edge of an item: a line in the shadow colour along the item's top
// and one in the highlight colour just below it.
COMSVC_API void CSDrawTopEdge(ui::HDC dc, const ui::RECT* item, ui::COLORREF shadow, ui::COLORREF highlight);
// 1 when the context (null: the screen) shows two colours only, else 0.
COMSVC_API int32_t CSIsMonochromeScreen(ui::HDC dc);
// Restores a minimised window and brings it to the foreground; 0, or -4
// for no window.
COMSVC_API int32_t CSBringToForeground(ui::HWND hwnd, int32_t reserved);
