// "PREVDRAW.DLL": draws the preview panel's pictures from the settings: the
// page in its orientation and proportions, an arrow, the output sheet in
// the layout's arrangement and a few lines on copies, quality and media.
#include "platform/prevdraw/prevdraw.h"

#include <algorithm>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/win/module.h"
#include "engine/common/devmode.h"
#include "propui/sheet_settings.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr ui::COLORREF kPaper = 0xFFFFFF, kInk = 0x000000, kLine = 0x909090, kChosen = 0xC08040;

struct Size {
  int w, h;
};

// The page's proportions (tenths of a millimetre), letter when unknown,
// turned for landscape.
Size PageSize(const SHEETSETTINGS& s) {
  Size p{s.PaperWidth > 0 ? s.PaperWidth : 2159, s.PaperLength > 0 ? s.PaperLength : 2794};
  if (s.Orientation == 2) std::swap(p.w, p.h);
  return p;
}

// The largest rectangle of the proportions centred in the box, with a margin.
ui::RECT Fit(const ui::RECT& box, Size p, int margin) {
  const int bw = std::max(1, int(box.right - box.left) - 2 * margin);
  const int bh = std::max(1, int(box.bottom - box.top) - 2 * margin);
  int w = bw, h = int(int64_t(bw) * p.h / std::max(1, p.w));
  if (h > bh) h = bh, w = int(int64_t(bh) * p.w / std::max(1, p.h));
  const int x = int(box.left + (box.right - box.left - w) / 2), y = int(box.top + (box.bottom - box.top - h) / 2);
  return {x, y, x + w, y + h};
}

void Fill(ui::HDC dc, const ui::RECT& r, ui::COLORREF c) {
  ui::HBRUSH b = ui::CreateSolidBrush(c);
  ui::FillRect(dc, &r, b);
  ui::DeleteObject(b);
}

void Frame(ui::HDC dc, const ui::RECT& r, ui::COLORREF c) {
  ui::HBRUSH b = ui::CreateSolidBrush(c);
  ui::FrameRect(dc, &r, b);
  ui::DeleteObject(b);
}

// A sheet with grey text lines; mirrored lines start from the right.
void Page(ui::HDC dc, const ui::RECT& r, bool mirrored = false) {
  Fill(dc, r, kPaper);
  Frame(dc, r, kInk);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 8 || h < 8) return;
  ui::HPEN pen = ui::CreatePen(0, 1, kLine);
  ui::HGDIOBJ old = ui::SelectObject(dc, pen);
  for (int y = r.top + h / 6; y < r.bottom - h / 8; y += std::max(2, h / 8)) {
    const int length = (w * 2) / 3;
    const int x0 = mirrored ? r.right - w / 6 - length : r.left + w / 6;
    ui::MoveToEx(dc, x0, y, nullptr);
    ui::LineTo(dc, x0 + length, y);
  }
  ui::SelectObject(dc, old);
  ui::DeleteObject(pen);
}

// count pages in a columns x rows grid over the sheet; chosen tiles marked.
void Grid(ui::HDC dc, const ui::RECT& sheet, int columns, int rows, uint32_t chosen_mask, bool tiles) {
  const int w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const ui::RECT cell{sheet.left + col * w / columns, sheet.top + row * h / rows,
                          sheet.left + (col + 1) * w / columns, sheet.top + (row + 1) * h / rows};
      if (tiles) {
        const int index = row * columns + col;
        Fill(dc, cell, (chosen_mask >> index) & 1 ? kChosen : kPaper);
        Frame(dc, cell, kInk);
      } else {
        ui::RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
        Page(dc, inner);
      }
    }
}

void DrawSheet(ui::HDC dc, const ui::RECT& box, const SHEETSETTINGS& s) {
  const Size page = PageSize(s);
  const ui::RECT sheet = Fit(box, page, 3);
  switch (s.PrintModeCode) {
    case 16: {  // pages per sheet
      const int n = s.PagesPerSheet >= 16 ? 16 : s.PagesPerSheet >= 8 ? 8 : s.PagesPerSheet >= 4 ? 4 : 2;
      Fill(dc, sheet, kPaper);
      Frame(dc, sheet, kInk);
      Grid(dc, sheet, n == 2 ? 1 : n == 4 ? 2 : n == 8 ? 2 : 4, n == 2 ? 2 : n == 4 ? 2 : 4, 0, false);
      return;
    }
    case 8:
    case 256:
    case 512: {  // poster: the tiles, the chosen ones marked
      const int n = s.ScaleFactor >= 2 && s.ScaleFactor <= 5 ? s.ScaleFactor : 0;
      if (n)
        Grid(dc, sheet, n, n, s.OptionBits, true);
      else
        Grid(dc, sheet, 1, 2, s.OptionBits, true);
      return;
    }
    case 32: {  // booklet: two pages side by side, folded in the middle
      const ui::RECT spread = Fit(box, {page.h, page.w}, 3);
      Fill(dc, spread, kPaper);
      Frame(dc, spread, kInk);
      Grid(dc, spread, 2, 1, 0, false);
      return;
    }
    case 4: {  // banner: one long strip of pages
      const ui::RECT strip = Fit(box, {page.w, page.h * 3}, 3);
      Grid(dc, strip, 1, 3, 0, false);
      return;
    }
    default: break;
  }
  if (s.PrintModeCode == 0 && s.Duplex > 1) {  // two sides: a second sheet behind
    const int d = std::max(2, int(sheet.right - sheet.left) / 8);
    Page(dc, {sheet.left + d, sheet.top, sheet.right, sheet.bottom - d});
    Page(dc, {sheet.left, sheet.top + d, sheet.right - d, sheet.bottom});
    return;
  }
  Page(dc, sheet, s.PrintModeCode == 0 && s.Flag9441 != 0);
}

void DrawArrow(ui::HDC dc, const ui::RECT& r) {
  const int cx = int((r.left + r.right) / 2), top = int(r.top + 4), bottom = int(r.bottom - 4);
  const int half = int((r.right - r.left) / 4);
  ui::HPEN pen = ui::CreatePen(0, 3, kInk);
  ui::HGDIOBJ old = ui::SelectObject(dc, pen);
  ui::MoveToEx(dc, cx, top, nullptr);
  ui::LineTo(dc, cx, bottom);
  const ui::POINT head[3] = {{cx - half, bottom - half}, {cx, bottom}, {cx + half, bottom - half}};
  ui::Polyline(dc, head, 3);
  ui::SelectObject(dc, old);
  ui::DeleteObject(pen);
}

std::u16string Number(long v) {
  const std::string d = std::to_string(v);
  return std::u16string(d.begin(), d.end());
}

// The media's name as the suite's resources give it (512 + the code's low
// byte), or its number when they have none. A banner prints on the paper
// its layout brings, whatever media the settings keep: the resources' own
// words for it (528), as the sheet and the job summary name it.
std::u16string MediaName(const SHEETSETTINGS& s) {
  constexpr uint16_t kBannerCode = 4, kBannerPaper = 528;
  win::Module* respack = nullptr;
  char16_t name[64] = {};
  if (win::Ok(win::Module::Load(u"RESPACK.DLL", &respack))) {
    ui::LoadStringW(respack, s.PrintModeCode == kBannerCode ? kBannerPaper : 512 + (s.MediaCode & 0xFF), name, 64);
    win::Module::Free(respack);
  }
  return name[0] ? std::u16string(name) : Number(long(s.MediaCode));
}

void DrawText(ui::HDC dc, const ui::RECT& box, const SHEETSETTINGS& s) {
  // The sheet's quality buttons: 0 best, 1 normal, 2 draft.
  const char16_t* quality = s.QualityIndex == 0 ? u"best" : s.QualityIndex == 2 ? u"draft" : u"normal";
  const std::u16string lines = u"Copies: " + Number(s.Copies > 0 ? s.Copies : 1) + u"\nQuality: " + quality +
                               u"\nMedia: " + MediaName(s);
  ui::RECT r = box;
  ui::SetBkMode(dc, ui::TRANSPARENT);
  ui::SetTextColor(dc, kInk);
  ui::DrawTextW(dc, lines.c_str(), int(lines.size()), &r, ui::DT_LEFT | ui::DT_WORDBREAK);
}

// A page of text lines in the page's proportions: a job's own text is not
// in reach of the library.
int PlainPage(const PreviewDrawRecord* record, const SHEETSETTINGS& page) {
  const ui::DRAWITEMSTRUCT* item = nullptr;
  if (record)
    for (const ui::DRAWITEMSTRUCT* d : record->items)
      if (d) item = d;
  if (!item || !item->hDC) return 0;
  Fill(item->hDC, item->rcItem, record->background);
  Page(item->hDC, Fit(item->rcItem, PageSize(page), 3));
  return 1;
}

}  // namespace

MODULE_EXPORT int DrawGPreviewDM(ui::HWND, uint16_t, uint16_t kind, const PreviewDrawRecord* record,
                                 const SHEETSETTINGS* settings) {
  if (!record || !settings) return 0;
  const ui::DRAWITEMSTRUCT* item = nullptr;
  for (const ui::DRAWITEMSTRUCT* d : record->items)
    if (d) item = d;
  if (!item || !item->hDC) return 0;
  Fill(item->hDC, item->rcItem, record->background);
  switch (kind) {
    case kPreviewPage: Page(item->hDC, Fit(item->rcItem, PageSize(*settings), 3)); return 1;
    case kPreviewArrow: DrawArrow(item->hDC, item->rcItem); return 1;
    case kPreviewSheet: DrawSheet(item->hDC, item->rcItem, *settings); return 1;
    case kPreviewText: DrawText(item->hDC, item->rcItem, *settings); return 1;
    default: return 0;
  }
}

// The job's own settings are not in reach here: the pictures of a one-sided
// letter page in the normal layout, and a page of text lines where the
// settings' lines would stand (they would not be the job's).
MODULE_EXPORT int DrawGPreviewDC(ui::HWND dialog, uint16_t group, uint16_t kind, const PreviewDrawRecord* record,
                                 const void*) {
  static const SHEETSETTINGS kPlainJob{};
  if (kind != kPreviewText) return DrawGPreviewDM(dialog, group, kind, record, &kPlainJob);
  return PlainPage(record, kPlainJob);
}

// The status monitor's preview of the job being printed, from the job's
// device mode: the output sheet (kind 24) and the page with its text lines
// (kind 32) in the job's orientation and paper size.
MODULE_EXPORT int DrawGPreviewNT(ui::HWND window, uint16_t group, uint16_t kind, const PreviewDrawRecord* record,
                                 const DEVMODEW* devmode, const char16_t*) {
  if (!devmode || (kind != kPreviewSheet && kind != kPreviewText)) return 0;
  SHEETSETTINGS job{};
  job.Orientation = devmode->dmOrientation;
  job.PaperLength = devmode->dmPaperLength;
  job.PaperWidth = devmode->dmPaperWidth;
  if (kind == kPreviewSheet) return DrawGPreviewDM(window, group, kind, record, &job);
  return PlainPage(record, job);
}
