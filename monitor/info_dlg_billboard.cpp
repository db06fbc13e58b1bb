// The billboard page picker: the sheets of a poster laid out as the grid
// they make, each marked to print or not.
#include <algorithm>

#include "monitor/info_dlgs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

using namespace ui;

namespace {

// Both base lists are empty: the base changes no control's font, and OnCommand below decides by
// itself what closes the dialog.
constexpr int kNoList[] = {0};
constexpr int kAllPages = 241, kNoPages = 4064;
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);

}  // namespace

// A null caption becomes an empty one, and OnInitDialog then keeps the template's title.
BillboardDlgProc::BillboardDlgProc(MonitorClient client, DialogCode code, HWND owner, const char16_t* caption)
    : InfoDlgProc(client, code, owner, 3999, kNoList, kNoList), caption_(caption ? caption : u"") {}

// Call it before the dialog opens, since OnInitDialog lays the pages out from these values. The
// grid is held to 1 to 5: 0 would divide by zero there, and more than 5 would not fit the 5 x 5
// page controls. A paper side of 0 means no proportions to keep.
void BillboardDlgProc::Init(int16_t grid, uint16_t paper_width, uint16_t paper_height) {
  grid_ = static_cast<int16_t>(std::clamp<int>(grid, 1, 5));
  paper_w_ = paper_width, paper_h_ = paper_height;
}

uint32_t BillboardDlgProc::GetBillboardPages() {
  uint32_t mask = 0;
  // Bit i stands for sheet i + 1, counted row by row. In a 2 x 2 grid with only sheet 2 turned off
  // the mask is 1 + 4 + 8 = 13.
  for (int i = 0; i < kPageSlots; ++i)
    if (printed_[i]) mask |= 1u << i;
  return mask;
}

LRESULT BillboardDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  // Page 4000 is one cell of the 5 x 5 grid: the grid's area is five cells
  // each way from its corner.
  RECT cell{};
  if (HWND first = GetDlgItem(hwnd, kFirstPage)) {
    GetWindowRect(first, &cell);
    // GetWindowRect answers in screen coordinates, while MoveWindow below wants the dialog's
    // client coordinates.
    POINT corner{cell.left, cell.top};
    ScreenToClient(hwnd, &corner);
    OffsetRect(&cell, corner.x - cell.left, corner.y - cell.top);
  }
  const int n = grid_;
  const int area_w = 5 * (cell.right - cell.left), area_h = 5 * (cell.bottom - cell.top);
  // With a 40 x 40 cell the area is 200 x 200, and a grid of 2 gives pages of 100 x 100. For paper
  // 210 x 297 the height would be 141, which is too much, so the width becomes 70. The two columns
  // then take 140 and start 30 to the right.
  int w = area_w / n, h = area_h / n;
  if (paper_w_ && paper_h_) {
    // Keep the paper's proportions: the height from the width when it fits,
    // else the width from the height.
    const int from_w = static_cast<int>(int64_t(w) * paper_h_ / paper_w_);
    if (from_w <= h)
      h = from_w;
    else
      w = static_cast<int>(int64_t(h) * paper_w_ / paper_h_);
  }
  const int left = cell.left + (area_w - n * w) / 2;
  for (int i = 0; i < kPageSlots; ++i) {
    HWND page = GetDlgItem(hwnd, kFirstPage + i);
    const bool used = i < n * n;
    // Each opening starts with all sheets of the grid marked. Slots outside it are set to 0, so
    // they never show up in GetBillboardPages.
    printed_[i] = used ? 1 : 0;
    if (!page) continue;
    if (used) {
      MoveWindow(page, left + (i % n) * w, cell.top + (i / n) * h, w, h, FALSE);
      ShowWindow(page, SW_SHOW);
    } else {
      ShowWindow(page, SW_HIDE);
    }
  }
  if (!caption_.empty()) SetWindowTextW(hwnd, caption_.c_str());
  // The base comes last, so the dialog is centred and brought forward with its pages already in
  // place.
  return InfoDlgProc::OnInitDialog(hwnd, focus, param);
}

void BillboardDlgProc::OnCommand(HWND hwnd, int id, HWND, UINT) {
  if (id == IDOK || id == IDCANCEL) {
    CloseDialog(id, TRUE);
    return;
  }
  const int pages = grid_ * grid_;
  if (id == kAllPages || id == kNoPages) {
    for (int i = 0; i < pages; ++i) {
      printed_[i] = id == kAllPages ? 1 : 0;
      if (HWND page = GetDlgItem(hwnd, kFirstPage + i)) DrawPicturePage(page, printed_[i]);
    }
    return;
  }
  // Only pages inside the grid can be toggled.
  if (id >= kFirstPage && id < kFirstPage + pages) {
    uint32_t& p = printed_[id - kFirstPage];
    p = p ? 0 : 1;
    DrawPicturePage(GetDlgItem(hwnd, id), p);
  }
}

void BillboardDlgProc::OnDrawItem(HWND hwnd, const DRAWITEMSTRUCT* item) {
  const int id = item ? static_cast<int>(item->CtlID) : 0;
  if (id >= kFirstPage && id < kFirstPage + kPageSlots)
    DrawPicturePage(item->hwndItem, printed_[id - kFirstPage]);
  else
    InfoDlgProc::OnDrawItem(hwnd, item);
}

void BillboardDlgProc::DrawPicturePage(HWND control, BOOL printed) {
  if (!control || !IsWindow(control)) return;
  // Control 4000 shows number 1.
  DrawPosterCell(control, printed, GetDlgCtrlID(control) - (kFirstPage - 1));
}

void DrawPosterCell(HWND control, BOOL printed, int number) {
  if (!control) return;
  RECT r;
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  if (!dc) return;
  HPEN pen = CreatePen(printed ? PS_SOLID : PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // The white fill also wipes the grey and the number of an earlier state.
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (printed) {
    RECT inner = r;
    InflateRect(&inner, -4, -4);
    HBRUSH grey = CreateSolidBrush(kLightGrey);
    if (!IsRectEmpty(&inner)) FillRect(dc, &inner, grey);
    DeleteObject(grey);
    std::u16string text;
    for (char c : std::to_string(number)) text += char16_t(c);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, r.left + 8, r.top + 8, text.c_str(), static_cast<int>(text.size()));
  }
  // The pen must be deselected before it can be deleted.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  ReleaseDC(control, dc);
}
