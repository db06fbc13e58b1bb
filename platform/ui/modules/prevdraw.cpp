// "PREVDRAW.DLL": draws the layout pictures of the job summary as small
// sketches of a sheet (a page outline with lines of text) on the
// background colour it is given.
#include "platform/ui/modules/prevdraw.h"

#include "platform/ui/gdi.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ui;

namespace {

int SlotOf(int kind) {
  switch (kind) {
    case 3: return 0;
    case 4: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return -1;
  }
}

}  // namespace

MODULE_EXPORT BOOL DrawGPreviewDC(HWND, int, int kind, const prevdraw::DrawRecord* record, void*) {
  const int slot = SlotOf(kind);
  if (!record || slot < 0 || !record->slots[slot] || !record->slots[slot]->hDC) return FALSE;
  const DRAWITEMSTRUCT& item = *record->slots[slot];
  HBRUSH back = CreateSolidBrush(record->background);
  FillRect(item.hDC, &item.rcItem, back);
  DeleteObject(back);
  // A page in the paper's upright proportions, centred.
  const int w = item.rcItem.right - item.rcItem.left, h = item.rcItem.bottom - item.rcItem.top;
  const int ph = h - 4, pw = ph * 17 / 22;
  if (pw < 6 || ph < 6) return TRUE;
  RECT page{item.rcItem.left + (w - pw) / 2, item.rcItem.top + 2, 0, 0};
  page.right = page.left + pw, page.bottom = page.top + ph;
  HGDIOBJ old_brush = SelectObject(item.hDC, GetStockObject(WHITE_BRUSH));
  HGDIOBJ old_pen = SelectObject(item.hDC, GetStockObject(BLACK_PEN));
  Rectangle(item.hDC, page.left, page.top, page.right, page.bottom);
  const int lines = kind == 24 ? 2 : 5;
  for (int i = 0; i < lines; ++i) {
    const int y = page.top + 4 + i * (ph - 8) / lines;
    RECT line{page.left + 3, y, page.right - 3 - (kind == 4 ? pw / 4 : 0), y + 1};
    FillRect(item.hDC, &line, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  SelectObject(item.hDC, old_pen);
  SelectObject(item.hDC, old_brush);
  return TRUE;
}
