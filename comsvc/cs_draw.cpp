/*
 * Small drawing and window helpers over the ui layer: recolouring bitmaps in place, drawing an
 * edge, testing a screen's depth and raising a window. The two bitmap functions share one helper
 * that selects the bitmap into a temporary memory context, passes it with its size to a callback
 * and then undoes the setup, so the callbacks deal only with pixels.
 */
#include "comsvc/cs_draw.h"

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace {

// Runs `fn(dc, width, height)` with the bitmap selected into a memory
// context compatible with `dc`; false for no bitmap.
template <class Fn>
bool WithBitmap(ui::HBITMAP bitmap, ui::HDC dc, Fn fn) {
  ui::BITMAP bm;
  // A handle of another kind does not fill a whole BITMAP, so the size test turns it away.
  if (!bitmap || ui::GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return false;
  ui::HDC mem = ui::CreateCompatibleDC(dc);
  if (!mem) return false;
  ui::HGDIOBJ old = ui::SelectObject(mem, bitmap);
  fn(mem, static_cast<int>(bm.bmWidth), static_cast<int>(bm.bmHeight));
  // The bitmap must leave the context before the caller can select it elsewhere or delete it.
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
  return true;
}

}  // namespace

int32_t CSTransformBitmap(ui::HBITMAP bitmap, ui::HDC dc, int32_t count, const ui::COLORREF* from,
                          const ui::COLORREF* to) {
  if (count < 0 || (count > 0 && (!from || !to))) return kCSErrBadArg;
  bool ok = WithBitmap(bitmap, dc, [&](ui::HDC mem, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const ui::COLORREF c = ui::GetPixel(mem, x, y);
        // The first match ends the search, so a new colour is not mapped again: from {A, B} to {B,
        // A} swaps the two.
        for (int32_t i = 0; i < count; ++i)
          if (c == from[i]) {
            if (to[i] != c) ui::SetPixel(mem, x, y, to[i]);
            break;
          }
      }
  });
  return ok ? kCSOk : kCSErrBadArg;
}

int32_t CSMakeTransparentBitmap(ui::HBITMAP bitmap, ui::HDC dc) {
  bool ok = WithBitmap(bitmap, dc, [&](ui::HDC mem, int w, int h) {
    // The top-left pixel names the colour to replace; it is read beforehand because the loop
    // overwrites that pixel too.
    const ui::COLORREF key = ui::GetPixel(mem, 0, 0);
    const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
    if (key == face) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (ui::GetPixel(mem, x, y) == key) ui::SetPixel(mem, x, y, face);
  });
  return ok ? kCSOk : kCSErrBadArg;
}

void CSDrawTopEdge(ui::HDC dc, const ui::RECT* item, ui::COLORREF shadow, ui::COLORREF highlight) {
  if (!dc || !item || item->right <= item->left) return;
  const ui::COLORREF colours[2] = {shadow, highlight};
  for (int i = 0; i < 2; ++i) {
    ui::HBRUSH b = ui::CreateSolidBrush(colours[i]);
    // The bottom edge is exclusive, so each line is one pixel high: with top = 10, shadow fills
    // row 10 and highlight row 11.
    ui::RECT line{item->left, item->top + i, item->right, item->top + i + 1};
    ui::FillRect(dc, &line, b);
    ui::DeleteObject(b);
  }
}

int32_t CSIsMonochromeScreen(ui::HDC dc) {
  ui::HDC use = dc ? dc : ui::GetDC(nullptr);
  // Depth is bits per pixel times planes, so four planes of one bit count as 4, not monochrome.
  const int bits = ui::GetDeviceCaps(use, ui::BITSPIXEL) * ui::GetDeviceCaps(use, ui::PLANES);
  if (!dc) ui::ReleaseDC(nullptr, use);
  return bits == 1 ? 1 : 0;
}

int32_t CSBringToForeground(ui::HWND hwnd, int32_t) {
  if (!ui::IsWindow(hwnd)) return kCSErrBadArg;
  if (ui::IsIconic(hwnd)) ui::ShowWindow(hwnd, ui::SW_RESTORE);
  ui::BringWindowToTop(hwnd);
  ui::SetForegroundWindow(hwnd);
  return kCSOk;
}
