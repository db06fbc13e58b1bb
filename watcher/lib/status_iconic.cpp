/*
 * Paints the iconic main window from the context, with an icon above a progress bar built from the
 * outside in. Each PaintIconic call flips the phase kept in the context, so the icon changes as
 * often as the window is painted.
 */
#include "watcher/lib/status_iconic.h"

#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_poll.h"

namespace {

void Fill(ui::HDC dc, const ui::RECT& r, ui::COLORREF colour) {
  // Rectangles without area are skipped.
  if (r.right <= r.left || r.bottom <= r.top) return;
  ui::HBRUSH brush = ui::CreateSolidBrush(colour);
  ui::FillRect(dc, &r, brush);
  ui::DeleteObject(brush);
}

}  // namespace

uint16_t NextIconicIcon(PrinterContext& c) {
  c.iconicPhase ^= 1;
  if (c.devState.eventError) return static_cast<uint16_t>(113 + c.iconicPhase);
  if (c.devState.jobOpen) return static_cast<uint16_t>(111 + c.iconicPhase);
  return 111;
}

void PaintIconic(PrinterContext& c, ui::HDC dc, const ui::RECT& client) {
  if (ui::HICON icon = ui::LoadIconW(nullptr, ui::MAKEINTRESOURCEW(NextIconicIcon(c)))) {
    ui::DrawIcon(dc, 0, 0, icon);
    ui::DestroyIcon(icon);
  }
  const ui::RECT bar{client.left, client.bottom - kIconicBarHeight, client.right, client.bottom};
  // A bar 6 wide keeps 2 pixels inside its edges; a client area lower than the bar shows none.
  if (bar.right - bar.left < 6 || bar.top < client.top) return;
  // Sunken: dark grey top and left, white bottom and right.
  Fill(dc, bar, 0xFFFFFF);
  Fill(dc, {bar.left, bar.top, bar.right - 1, bar.top + 1}, 0x606060);
  Fill(dc, {bar.left, bar.top, bar.left + 1, bar.bottom - 1}, 0x606060);
  const ui::RECT frame{bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
  Fill(dc, frame, 0xC0C0C0);
  const ui::RECT inside{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
  const int percent = ProgressPercent(c.progressStart, c.progressEnd, c.progressCurrent);
  if (percent < 0) return;
  const int width = inside.right - inside.left;
  // With 200 pixels inside, 40 percent gives 80 and 0 percent gives 3. The cap comes last, so an
  // inside narrower than 3 is not overrun.
  const int done = std::min(width, std::max(3, width * percent / 100));
  Fill(dc, {inside.left, inside.top, inside.left + done, inside.bottom}, 0x000000);
}
