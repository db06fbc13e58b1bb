// The print preview's dialog, on its own thread: layout, progress,
// browsing the sheets, painting them, and the user's answer.
#include <algorithm>

#include "engine/cancel_state.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "gfxdrv/dialog_text.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/preview_window.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

using namespace ui;
using gfx_dialogs::Fill;
using gfx_dialogs::Number;
using gfx_dialogs::Respack;

namespace {

// The low four bits of an id are its anchors for LayOutChildren, so renumbering a control changes
// how it is laid out. 47 ends in 15, all four edges, and stretches both ways; 26 ends in 10, right
// and bottom, and moves without growing.
enum : int {
  kLogo = 25, kPrint = 26, kPageNumbers = 27, kSheets = 30, kDocument = 31, kHint = 42, kShowEachTime = 43,
  kArea = 47, kHelp = 58, kStatus = 59, kProgress = 75, kScrollLabel = 91,
};
enum : int { kAnchorLeft = 1, kAnchorRight = 2, kAnchorTop = 4, kAnchorBottom = 8 };
constexpr UINT_PTR kAutoTimer = 100;
constexpr UINT kCloseQuietly = WM_APP + 1;
constexpr COLORREF kLabelColour = 0xCFF5F5;
constexpr int kDocumentChars = 80;
// The texts of 3811 and 3813 speak of several sheets; one sheet has its own.
// Copies print that one sheet more than once, which its hint must not deny.
constexpr uint32_t kOneSheetReady = 3834, kOneSheetHint = 3835, kOneSheetCopiesHint = 3836;

// MoveWindow wants a child's place in its parent's client coordinates. The top left corner is
// converted and the whole rectangle shifted by the same amount, so the size is kept: a child at
// screen x 500 and client x 20 moves by -480.
RECT ChildRect(HWND dlg, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(dlg, &tl);
  OffsetRect(&r, tl.x - r.left, tl.y - r.top);
  return r;
}

// Cuts a text to `chars` characters, ending it with "..." when cut.
std::u16string Truncated(const std::u16string& text, size_t chars) {
  if (text.size() <= chars) return text;
  // The dots count towards the limit: 80 keeps 77 characters and adds 3. The test stops the
  // unsigned subtraction from wrapping for a limit under 3.
  return text.substr(0, chars > 3 ? chars - 3 : 0) + u"...";
}

}  // namespace

// Decides the unit the dialog's texts count in: for these modes totals come from pageCount_ and a
// sheet is named by its page numbers, for the others from sheetCount_ and the sheet's own number.
bool PreviewWindow::PagesCountSheets() const {
  const uint16_t mode = dc_->layoutMode;
  return mode == 8 || mode == 256 || mode == 512;
}

// Applies the growth of the client area to each child by its anchors. With the right edge alone
// anchored a control moves by dx; with left and right it widens by dx; with neither right nor
// bottom it stays. The vertical axis works alike.
void PreviewWindow::LayOutChildren(HWND dlg, const RECT& old_client, const RECT& new_client) {
  const int dx = (new_client.right - new_client.left) - (old_client.right - old_client.left);
  const int dy = (new_client.bottom - new_client.top) - (old_client.bottom - old_client.top);
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int anchors = GetDlgCtrlID(c) & 0xF;
    RECT r = ChildRect(dlg, c);
    if (anchors & kAnchorRight) {
      if (!(anchors & kAnchorLeft)) r.left += dx;
      r.right += dx;
    }
    if (anchors & kAnchorBottom) {
      if (!(anchors & kAnchorTop)) r.top += dy;
      r.bottom += dy;
    }
    MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
}

void PreviewWindow::OnInit(HWND dlg) {
  dialog_ = dlg;
  res_ = std::make_unique<Resources>();
  ShowWindow(dlg, SW_HIDE);
  CheckDlgButton(dlg, kPageNumbers, BST_CHECKED);
  pageNumbers_ = 1;
  CheckDlgButton(dlg, kShowEachTime, BST_CHECKED);
  showEachTime_ = 1;
  // With the summary option the box is hidden and showEachTime_ keeps its 1; OnDestroy tests the
  // same option before storing the setting.
  if (dc_->options & kOptionSummary) ShowWindow(GetDlgItem(dlg, kShowEachTime), SW_HIDE);
  autoContinue_ = 1;

  screenWidth_ = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
  screenHeight_ = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
  if (HDC screen = GetDC(nullptr)) {
    dpiX_ = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX));
    dpiY_ = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  res_->shadow = GetSysColor(COLOR_BTNSHADOW);
  res_->highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  res_->face = GetSysColor(COLOR_BTNFACE);
  res_->caption = GetSysColor(COLOR_ACTIVECAPTION);
  // These brushes are handed to the system by the WM_CTLCOLOR answers and must stay alive after
  // the handler returns, so they belong to res_ until OnDestroy.
  res_->labelBrush = CreateSolidBrush(kLabelColour);
  res_->faceBrush = CreateSolidBrush(res_->face);

  // 90 % of the screen's height in the dialog's proportions, narrowed to
  // the screen when wider.
  RECT window, old_client;
  GetWindowRect(dlg, &window);
  GetClientRect(dlg, &old_client);
  const int64_t w0 = window.right - window.left, h0 = window.bottom - window.top;
  // A 600 by 400 dialog on a 1920 by 1080 screen gets h = 972 and w = 1458, which fits. On 1080 by
  // 1920, h = 1728 gives w = 2592, so w becomes 1080 and h 720.
  int64_t h = screenHeight_ * 9 / 10, w = h0 > 0 ? h * w0 / h0 : w0;
  if (w > screenWidth_ && w0 > 0) w = screenWidth_, h = w * h0 / w0;
  SetWindowPos(dlg, nullptr, 0, 0, static_cast<int>(w), static_cast<int>(h), SWP_NOMOVE | SWP_NOZORDER);
  RECT new_client;
  GetClientRect(dlg, &new_client);
  LayOutChildren(dlg, old_client, new_client);

  LOGFONTW lf{};
  // The hint's own font is copied at regular weight. If that fails res_->font stays null, and the
  // drawing code keeps whatever font is selected.
  HFONT base = reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, kHint, WM_GETFONT, 0, 0));
  if (base && GetObjectW(base, sizeof lf, &lf)) {
    lf.lfWeight = 400;
    res_->font = CreateFontIndirectW(&lf);
  }
  if (res_->font)
    for (int id : {kDocument, kHint, kStatus, kPageNumbers, kShowEachTime, kScrollLabel})
      SendDlgItemMessageW(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(res_->font), 0);
  gfx_dialogs::CentreOnDesktop(dlg);

  gfx_dialogs::SetFilled(dlg, 0, 3816, {dc_->printerName, dc_->portName});
  SetDlgItemTextW(dlg, kDocument, Truncated(dc_->documentName, kDocumentChars).c_str());
  const std::pair<int, uint32_t> texts[] = {
      {kPageNumbers, 3808}, {kShowEachTime, 3820}, {kHint, 3813}, {kPrint, 3814}, {kHelp, 3815}};
  for (const auto& [id, string] : texts) SetDlgItemTextW(dlg, id, Respack(string).c_str());
  ShowWindow(GetDlgItem(dlg, kScrollLabel), SW_HIDE);
  ShowWindow(dlg, SW_SHOW);
  SetForegroundWindow(dlg);
  ready_ = 1;
}

void PreviewWindow::OnNewDocument() {
  HWND dlg = dialog_.load();
  const int total = PagesCountSheets() ? pageCount_.load() : sheetCount_.load();
  SetStatus(Fill(Respack(3810), {Number(1), Number(total)}));
  // The scroll label is as wide as its widest text.
  const std::u16string widest = PagesCountSheets()
                                    ? Fill(Respack(3823), {Number(pageCount_.load()), Number(pageCount_.load())})
                                    : Fill(Respack(3817), {Number(sheetCount_.load())});
  if (HDC dc = GetDC(dlg)) {
    HGDIOBJ old = res_->font ? SelectObject(dc, res_->font) : nullptr;
    GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &res_->labelText);
    if (old) SelectObject(dc, old);
    ReleaseDC(dlg, dc);
  }
  HWND bar = GetDlgItem(dlg, kSheets);
  // Scroll positions are sheet indexes from 0: five sheets give the range 0 to 4, and a count of
  // zero gives 0 to 0 instead of -1.
  SetScrollRange(bar, SB_CTL, 0, std::max(0, sheetCount_.load() - 1), FALSE);
  SetScrollPos(bar, SB_CTL, 0, TRUE);
  if (total == 1) {
    const uint16_t copies = dc_->copyCount;
    SetDlgItemTextW(dlg, kHint,
                    (copies > 1 ? Fill(Respack(kOneSheetCopiesHint), {Number(copies)}) : Respack(kOneSheetHint)).c_str());
  }
}

void PreviewWindow::OnPageDone(uint16_t index) {
  HWND dlg = dialog_.load();
  const uint16_t count = pageCount_.load();
  // Capped at the page count, so a surplus notification cannot push the percentage past 100.
  const uint16_t done = static_cast<uint16_t>(std::min<int>(pagesDone_.load() + 1, count));
  pagesDone_ = done;
  pagePercent_ = count ? static_cast<uint16_t>(done * 100 / count) : 100;
  // The finished page now counts in pagePercent_; leaving its bands in would add it twice in
  // DrawProgress.
  bandPercent_ = 0;
  InvalidateRect(GetDlgItem(dlg, kProgress), nullptr, FALSE);

  const bool all_done = done >= count;
  const uint16_t per_sheet = pagesPerSheet_.load(), sheets = sheetCount_.load();
  const int sheet = SheetOf(index);
  std::u16string status;
  if (all_done) {
    const int total = PagesCountSheets() ? count : sheets;
    status = total == 1 ? Respack(kOneSheetReady) : Fill(Respack(3811), {Number(total)});
  } else if (dc_->layoutMode == 4 || dc_->layoutMode == 32) {
    // The status names the sheet the next page belongs to. With 4 pages a sheet, index 2 leaves
    // sheet 1 unfinished and shows 1, while index 3 completes it and shows 2.
    const bool last_of_sheet = (index + 1) % per_sheet == 0;
    status = Fill(Respack(3810), {Number(sheet + (last_of_sheet ? 2 : 1)), Number(sheets)});
  } else if (PagesCountSheets()) {
    status = Fill(Respack(3810), {Number(index + 2), Number(count)});
  } else {
    status = Fill(Respack(3810), {Number(sheet + 2), Number(sheets)});
  }
  // A sheet requested through GoToSheet before it was ready is shown now. The scroll bar follows
  // when its images load, and the request is cleared either way, so a new one can be made.
  if (wantedSheet_.load() == sheet) {
    if (ShowSheet(sheet)) SetScrollPos(GetDlgItem(dlg, kSheets), SB_CTL, sheet, TRUE);
    wantedSheet_ = -1;
  } else if (shownSheet_.load() == sheet || (shownSheet_.load() < 0 && sheet == 0)) {
    // The first sheet shows as soon as it has a page; a sheet on show takes
    // each page of it that is finished.
    ShowSheet(sheet);
  }
  InvalidateRect(GetDlgItem(dlg, kArea), nullptr, FALSE);
  // The timers start before the status tells the user every sheet is ready.
  if (all_done) {
    // WM_SETCURSOR comes with mouse movement, so a pointer at rest would keep its old shape
    // without this call.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
    // The low 16 bits of the options hold the delay in seconds: 10 gives a timer of 10000 ms. 0
    // and kNoAutoContinue start none.
    const uint16_t seconds = static_cast<uint16_t>(dc_->options & 0xFFFF);
    if (seconds != 0 && seconds != kNoAutoContinue && autoContinue_.load())
      SetTimer(dlg, kAutoTimer, seconds * 1000u, nullptr);
    std::lock_guard<std::mutex> lock(answerMutex_);
    answeredBy_.emplace(kUserWaitCeilingMs);
  }
  if (wantedSheet_.load() < 0 || all_done) SetStatus(status);
}

void PreviewWindow::Finish(int32_t result) {
  // The first answer stands: the exchange works only while result_ is 0, so a later Cancel cannot
  // replace a Print.
  int32_t none = 0;
  result_.compare_exchange_strong(none, result);
  if (result != 0) {
    // Stops the rendering of further pages; the document start sets the
    // job going again after a Print.
    const bool front = dc_->driverMode == kFrontEnd;
    TlxSetCancelState(front ? dc_->printerName : dc_->modelName, dc_->portName, static_cast<int32_t>(dc_->driverMode),
                      kCancelled);
  }
  DestroyWindow(dialog_.load());
}

void PreviewWindow::OnCommand(int id) {
  HWND dlg = dialog_.load();
  switch (id) {
    case kPrint: Finish(kResultPrint); return;
    case kPageNumbers:
      StopAutoContinue();
      pageNumbers_ = IsDlgButtonChecked(dlg, kPageNumbers) ? 1 : 0;
      InvalidateRect(GetDlgItem(dlg, kArea), nullptr, FALSE);
      return;
    case kShowEachTime:
      StopAutoContinue();
      showEachTime_ = IsDlgButtonChecked(dlg, kShowEachTime) ? 1 : 0;
      if (!showEachTime_) {
        const std::u16string text = Fill(Respack(3830), {Respack(3832)});
        Monitor::MonDoMessage(dlg, Respack(3829).c_str(), text.c_str(), MB_OK | MB_ICONINFORMATION);
      }
      return;
    case kHelp:
      StopAutoContinue();
      Monitor::MonDoLink(dlg, 33, dc_->modelName, dc_->portName);
      return;
    default: return;
  }
}

// Answers the position the scroll bar should take, which can differ from the one asked for. With 5
// sheets, -1 gives 0 and 5 gives 4; neither changes the sheet on show.
int PreviewWindow::GoToSheet(int sheet) {
  const int sheets = sheetCount_.load();
  if (sheets == 0 || sheet < 0) return 0;
  if (sheet >= sheets) return sheets - 1;
  HWND dlg = dialog_.load();
  if (SheetReady(sheet)) {
    ShowSheet(sheet);
    InvalidateRect(GetDlgItem(dlg, kArea), nullptr, FALSE);
    return sheet;
  }
  int none = -1;
  // One request can wait at a time. While one is pending the exchange fails, and the bar is sent
  // to that sheet instead.
  if (!wantedSheet_.compare_exchange_strong(none, sheet)) return wantedSheet_.load();
  // With 4 pages a sheet, index 2 is announced as page 9 where pages are counted and as sheet 3
  // otherwise.
  const int number = PagesCountSheets() ? sheet * pagesPerSheet_.load() + 1 : sheet + 1;
  SetStatus(Fill(Respack(3818), {Number(number)}));
  return sheet;
}

bool PreviewWindow::ShowSheet(int sheet) {
  const uint16_t per_sheet = pagesPerSheet_.load();
  // Sheet 2 at 4 pages a sheet covers images 8 to 11; with 10 images the end is cut to 10, so 8
  // and 9 remain.
  const size_t first = size_t(sheet) * per_sheet, end = std::min(images_.size(), first + per_sheet);
  if (sheet < 0 || first >= images_.size()) return false;
  // Loading comes before the exchange, so a failed load leaves the former sheet on show. Images in
  // other states are not touched and do not count as failures.
  for (size_t i = first; i < end; ++i)
    if (images_[i]->State() == PreviewImageState::InFile && !images_[i]->Load()) return false;
  const int previous = shownSheet_.exchange(sheet);
  // Showing the same sheet again must skip this, or it would unload the images it has just loaded.
  if (previous >= 0 && previous != sheet)
    for (size_t i = size_t(previous) * per_sheet; i < std::min(images_.size(), size_t(previous + 1) * per_sheet); ++i)
      images_[i]->Unload();
  return true;
}

void PreviewWindow::OnScroll(WORD code, int pos) {
  StopAutoContinue();
  HWND dlg = dialog_.load();
  HWND bar = GetDlgItem(dlg, kSheets), label = GetDlgItem(dlg, kScrollLabel);
  const int shown = shownSheet_.load();
  int target;
  switch (code) {
    case SB_LINEUP: case SB_PAGEUP: target = shown - 1; break;
    case SB_LINEDOWN: case SB_PAGEDOWN: target = shown + 1; break;
    case SB_THUMBPOSITION:
      ShowWindow(label, SW_HIDE);
      target = pos;
      break;
    // Dragging moves just the label; a sheet is loaded when the thumb is let go and
    // SB_THUMBPOSITION arrives.
    case SB_THUMBTRACK: {
      const int per_sheet = pagesPerSheet_.load();
      const std::u16string text =
          PagesCountSheets() ? Fill(Respack(3823), {Number(pos * per_sheet + 1), Number((pos + 1) * per_sheet)})
                             : Fill(Respack(3817), {Number(pos + 1)});
      SetWindowTextW(label, text.c_str());
      // Beside the thumb, left of the bar.
      const RECT b = ChildRect(dlg, bar);
      const int sheets = std::max<int>(1, sheetCount_.load());
      // A bar from 100 to 500 with 8 sheets puts position 2 at 100 + 400 * 2 / 8 = 200. The count
      // is at least 1 to keep the division valid.
      const int y = b.top + (b.bottom - b.top) * pos / sheets;
      const int w = res_->labelText.cx + 8, h = res_->labelText.cy + 4;
      MoveWindow(label, b.left - w - 2, y, w, h, TRUE);
      ShowWindow(label, SW_SHOW);
      return;
    }
    default: return;
  }
  // A scroll bar control does not move its thumb by itself, so the position is set from what
  // GoToSheet answers.
  SetScrollPos(bar, SB_CTL, GoToSheet(target), TRUE);
}

void PreviewWindow::PaintSheet(HDC dc, const RECT& area) {
  HBRUSH shadow = CreateSolidBrush(res_->shadow);
  HGDIOBJ old_brush = SelectObject(dc, shadow);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, area.left, area.top, area.right, area.bottom);
  // The brush is deselected before it is deleted, since GDI objects must not be deleted while
  // selected. The black pen stays in for the lines at the end.
  SelectObject(dc, old_brush);
  DeleteObject(shadow);

  const int sheet = shownSheet_.load();
  const uint16_t per_sheet = pagesPerSheet_.load();
  const size_t first = sheet < 0 ? images_.size() : size_t(sheet) * per_sheet;
  const size_t end = std::min(images_.size(), first + per_sheet);
  RECT sheet_rect{};
  bool have_sheet = false;
  for (size_t i = first; i < end; ++i) {
    const ReducedPageImage& image = *images_[i];
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    const bool blank = image.State() == PreviewImageState::Blank;
    // An image without bits is passed over, so a sheet shows the pages it has. A blank page goes
    // on, because it still gives the sheet its outline.
    if (!blank && !image.CopyBits(&info.bmiHeader, &bits)) continue;
    if (!have_sheet) {
      // The sheet, centred, in the highlight colour.
      const SIZE size = image.ScaleSize();
      sheet_rect.left = (area.left + area.right - size.cx) / 2;
      sheet_rect.top = (area.top + area.bottom - size.cy) / 2;
      sheet_rect.right = sheet_rect.left + size.cx, sheet_rect.bottom = sheet_rect.top + size.cy;
      HBRUSH light = CreateSolidBrush(res_->highlight);
      FillRect(dc, &sheet_rect, light);
      DeleteObject(light);
      have_sheet = true;
    }
    if (blank) continue;
    RECT r = image.MapRect(sheet_rect);
    if (dc_->mirror) {
      const int w = r.right - r.left;
      // Reflects the page within the sheet: on a sheet from 100 to 500, a page from 120 to 220
      // lands at 380 to 480, its 20 pixel margin now on the right.
      r.left = sheet_rect.right - (r.left - sheet_rect.left) - w, r.right = r.left + w;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const int w = r.right - r.left;
    // Mirrored: drawn from the right edge leftwards.
    StretchDIBits(dc, dc_->mirror ? r.right - 1 : r.left, r.top, dc_->mirror ? -w : w, r.bottom - r.top, 0, 0,
                  info.bmiHeader.biWidth, info.bmiHeader.biHeight, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (pageNumbers_ && (dc_->layoutMode != 32 || i == first)) {
      const std::u16string number = Number(dc_->layoutMode == 32 ? long(sheet) + 1 : long(i) + 1);
      HGDIOBJ old_font = res_->font ? SelectObject(dc, res_->font) : nullptr;
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      TextOutW(dc, r.left + 2, r.top + 1, number.c_str(), static_cast<int>(number.size()));
      if (old_font) SelectObject(dc, old_font);
    }
  }
  if (have_sheet) {
    const int w = sheet_rect.right - sheet_rect.left, h = sheet_rect.bottom - sheet_rect.top;
    if (dc_->layoutMode == 8) {
      // A factor of 3 on a sheet 300 pixels square draws lines at 100 and 200 in both directions.
      const int n = std::clamp<int>(dc_->enlargeFactor, 2, 5);
      for (int k = 1; k < n; ++k) {
        MoveToEx(dc, sheet_rect.left + w * k / n, sheet_rect.top, nullptr);
        LineTo(dc, sheet_rect.left + w * k / n, sheet_rect.bottom);
        MoveToEx(dc, sheet_rect.left, sheet_rect.top + h * k / n, nullptr);
        LineTo(dc, sheet_rect.right, sheet_rect.top + h * k / n);
      }
    } else if (dc_->layoutMode == 256 || dc_->layoutMode == 512) {
      MoveToEx(dc, sheet_rect.left + w / 2, sheet_rect.top, nullptr);
      LineTo(dc, sheet_rect.left + w / 2, sheet_rect.bottom);
    }
  }
  SelectObject(dc, old_pen);
}

void PreviewWindow::DrawProgress(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  HBRUSH face = CreateSolidBrush(res_->face);
  FillRect(item.hDC, &r, face);
  DeleteObject(face);
  DrawEdge(item.hDC, &r, EDGE_SUNKEN, BF_RECT);
  InflateRect(&r, -2, -2);
  const uint16_t count = std::max<uint16_t>(1, pageCount_.load());
  // Pages done, and the page being rendered by its share of bands.
  const int64_t width = r.right - r.left;
  // With 4 pages, one done and half the bands of the next, a width of 200 fills 200 * 25 / 100 +
  // 200 * 50 / 100 / 4 = 50 + 25 = 75.
  const int64_t filled = width * pagePercent_.load() / 100 + width * bandPercent_.load() / 100 / count;
  RECT bar = r;
  bar.right = r.left + static_cast<LONG>(std::min<int64_t>(filled, width));
  if (bar.right > bar.left) {
    HBRUSH caption = CreateSolidBrush(res_->caption);
    FillRect(item.hDC, &bar, caption);
    DeleteObject(caption);
  }
}

void PreviewWindow::OnDestroy() {
  KillTimer(dialog_.load(), kAutoTimer);
  if (res_) {
    if (res_->font) DeleteObject(res_->font);
    if (res_->labelBrush) DeleteObject(res_->labelBrush);
    if (res_->faceBrush) DeleteObject(res_->faceBrush);
    res_->font = nullptr, res_->labelBrush = res_->faceBrush = nullptr;
  }
  if (showEachTime_ == 0 && !(dc_->options & kOptionSummary)) {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    if (status == 0) common.StoreWord(u"Options", 1);
  }
  PostQuitMessage(0);
}

INT_PTR PreviewWindow::OnMessage(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG: OnInit(dlg); return 0;
    case kPreviewNewDocument: OnNewDocument(); return 1;
    case kPreviewPageDone: OnPageDone(static_cast<uint16_t>(wparam)); return 1;
    case kPreviewBandDone: {
      const uint32_t count = static_cast<uint32_t>(lparam);
      bandPercent_ = count ? static_cast<uint16_t>(std::min<uint32_t>(100, uint32_t(wparam) * 100 / count)) : 0;
      if (bandPercent_.load() < 100) InvalidateRect(GetDlgItem(dlg, kProgress), nullptr, FALSE);
      return 1;
    }
    case WM_TIMER:
      // A WM_TIMER already in the queue outlives KillTimer, so the flag is tested again here.
      if (wparam == kAutoTimer && autoContinue_.load()) {
        KillTimer(dlg, kAutoTimer);
        int32_t none = 0;
        // Same rule as in Finish, the first answer stands; the cancel state is left alone, as the
        // timer starts after the last page.
        result_.compare_exchange_strong(none, kResultPrint);
        DestroyWindow(dlg);
      }
      return 1;
    case kCloseQuietly: DestroyWindow(dlg); return 1;
    case WM_CLOSE: Finish(kResultCancel); return 1;
    case WM_COMMAND:
      // Escape also arrives as IDCANCEL, so it is tested ahead of the notification code.
      if (LOWORD(wparam) == IDCANCEL) {
        Finish(kResultCancel);
        return 1;
      }
      if (HIWORD(wparam) == BN_CLICKED) OnCommand(LOWORD(wparam));
      return 1;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: StopAutoContinue(); return 0;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dlg, kSheets))
        OnScroll(LOWORD(wparam), static_cast<int16_t>(HIWORD(wparam)));
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (!item) return 0;
      if (item->CtlID == kArea) PaintSheet(item->hDC, item->rcItem);
      else if (item->CtlID == kProgress) DrawProgress(*item);
      else if (item->CtlID == kLogo) Monitor::MonDrawCVLogoXP(item);
      return 1;
    }
    case WM_SETCURSOR: {
      const bool busy = pagesDone_.load() == 0 && reinterpret_cast<HWND>(wparam) == GetDlgItem(dlg, kArea);
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(busy ? IDC_WAIT : IDC_ARROW)));
      return 1;
    }
    case WM_CTLCOLORSTATIC: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: {
      // Colour messages can arrive before OnInit has made the brushes; 0 leaves the default
      // colours.
      if (!res_) return 0;
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      const bool label = reinterpret_cast<HWND>(lparam) == GetDlgItem(dlg, kScrollLabel);
      return reinterpret_cast<INT_PTR>(label ? res_->labelBrush : res_->faceBrush);
    }
    case WM_SYSCOLORCHANGE: Monitor::MonUpdateColors(nullptr); return 1;
    case WM_DESTROY: OnDestroy(); return 1;
    default: return 0;
  }
}
