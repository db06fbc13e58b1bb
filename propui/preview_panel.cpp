/*
 * Keeps a preview window beside the property sheet, at the sheet's height and four tenths of its
 * width. Attach creates the panel, whose WM_CREATE builds the child controls, and then puts
 * SheetMoveHook in front of the sheet's window procedure, so that each move or resize of the sheet
 * places the panel anew. The pictures are owner-drawn buttons whose drawing is passed to the host.
 * Detach, also run by the destructor, gives the sheet its procedure back before it destroys the
 * panel.
 */
#include "propui/preview_panel.h"

#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/draw_helpers.h"
#include "propui/wnd_object_map.h"

namespace {

// The property-sheet frame windows taken over for a panel, to the panel.
WndObjectMap& FrameWindows() {
  // One map serves all panels: the hook is a static function that gets only a window handle, and
  // this is how it finds the panel belonging to it.
  static WndObjectMap map;
  return map;
}

ui::RECT Place(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

void MoveTo(ui::HWND window, const ui::RECT& r) {
  if (window) ui::MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
}

int Width(const ui::RECT& r) { return int(r.right - r.left); }
int Height(const ui::RECT& r) { return int(r.bottom - r.top); }

// The preview kind of each picture item and its slot in the drawing record.
struct Drawn {
  uint16_t item, kind;
  int slot;
  bool handled;  // answered here; the others go on to default handling
};
constexpr Drawn kDrawn[] = {{PreviewPanel::kFirstPicture, kPreviewPage, 0, true},
                            {PreviewPanel::kArrow, kPreviewArrow, 1, false},
                            {PreviewPanel::kSecondPicture, kPreviewSheet, 2, true},
                            {PreviewPanel::kBottom, kPreviewText, 3, false}};

}  // namespace

int PreviewPictureSize(int width, int height, int text_height, int leading) {
  // Two pictures and the text lines share the height, with the rest going to the bottom item. A
  // 200 x 500 panel with text height 13 and no leading gives (500 + 22 - 65 - 54) / 3.3 = 122,
  // which is below the width's limit of 188.
  const int by_height = int((height + 4 * leading + 22 - 5 * text_height - 54) / 3.3);
  return std::min(width - 12, by_height);
}

PreviewPlaces LayoutPreviewPanel(int width, int height, int th, int el, uint16_t mode) {
  PreviewPlaces p{};
  const int s = PreviewPictureSize(width, height, th, el);
  p.picture = s;
  p.keeps_top = mode == 394;
  int y = th + el + 3;
  p.items[0] = Place(3, 0, width - 6, height - 3);
  // In mode 394 the entries 1 to 3 stay empty and the second picture starts at the top. Relayout
  // must not use those empty places, so it skips their windows.
  if (!p.keeps_top) {
    p.items[1] = Place((width - s) / 2, y, s, s);
    y += s + 1;
    p.items[2] = Place(6, y, width - 12, el + 2 * th);
    y += el + 2 * th;
    p.items[3] = Place((width - 32) / 2, y, 32, 32);
    y += 33;
  }
  p.items[4] = Place((width - s) / 2, y, s, s);
  y += s + 1;
  p.items[5] = Place(6, y, width - 12, 3 * th + 2 * el);
  y += 3 * th + 2 * el;
  p.items[6] = Place(6, y, width - 12, height - y - 6);
  return p;
}

PreviewPanel::~PreviewPanel() { Detach(); }

void PreviewPanel::Metrics(int* text_height, int* leading) const {
  ui::HWND page = host_.FirstPageWindow();
  // Without a page this is the screen's device context, measured with the font it already has.
  ui::HDC dc = ui::GetDC(page);
  ui::HGDIOBJ old = nullptr;
  if (page)
    if (auto font = reinterpret_cast<ui::HFONT>(ui::SendMessageW(page, ui::WM_GETFONT, 0, 0)))
      old = ui::SelectObject(dc, font);
  ui::TEXTMETRICW tm{};
  ui::GetTextMetricsW(dc, &tm);
  // The page still owns its font, so it is taken out of the device context before the release.
  if (old) ui::SelectObject(dc, old);
  ui::ReleaseDC(page, dc);
  *text_height = int(tm.tmHeight);
  *leading = int(tm.tmExternalLeading);
}

void PreviewPanel::Create(ui::HWND panel) {
  // Attach has not yet got the handle back at this point, as WM_CREATE arrives inside its
  // CreateWindowExW call.
  panel_ = panel;
  ui::RECT client{};
  ui::GetClientRect(panel, &client);
  int th = 0, el = 0;
  Metrics(&th, &el);
  // Mode 0 gives all seven items a place; a later Relayout adapts them to the host's mode.
  const PreviewPlaces p = LayoutPreviewPanel(Width(client), Height(client), th, el, 0);
  // The page's font at normal weight.
  if (ui::HWND page = host_.FirstPageWindow())
    if (auto font = reinterpret_cast<ui::HFONT>(ui::SendMessageW(page, ui::WM_GETFONT, 0, 0))) {
      ui::LOGFONTW lf{};
      if (ui::GetObjectW(font, sizeof lf, &lf)) {
        lf.lfWeight = 400;
        font_ = ui::CreateFontIndirectW(&lf);
      }
    }
  ui::HINSTANCE instance = host_.PreviewInstance();
  auto make = [&](uint16_t item, const char16_t* cls, const char16_t* text, uint32_t style, bool with_font) {
    // The item ids have to run on from kGroup without a gap, as they index the places here and in
    // Relayout.
    const ui::RECT& r = p.items[item - kGroup];
    ui::HWND w = ui::CreateWindowExW(0, cls, text, ui::WS_CHILD | ui::WS_VISIBLE | style, r.left, r.top, Width(r),
                                     Height(r), panel, reinterpret_cast<ui::HMENU>(uintptr_t(item)), instance,
                                     nullptr);
    if (w && with_font && font_) ui::SendMessageW(w, ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font_), 0);
    return w;
  };
  const std::u16string caption = host_.PreviewString(kCaption, 200);
  group_ = make(kGroup, u"button", caption.c_str(), ui::BS_GROUPBOX, false);
  // Disabled buttons take neither focus nor clicks; a mouse press on one goes to the panel, which
  // hands the focus to the sheet.
  const uint32_t drawn = ui::WS_DISABLED | ui::BS_OWNERDRAW;
  first_ = make(kFirstPicture, u"button", u"", drawn, false);
  make(kFirstText, u"static", u"", ui::SS_CENTER, true);
  make(kArrow, u"button", u"", drawn, false);
  make(kSecondPicture, u"button", u"", drawn, false);
  make(kSecondText, u"static", u"", ui::SS_CENTER, true);
  bottom_ = make(kBottom, u"button", u"", drawn, true);
}

int PreviewPanel::Attach(ui::HWND sheet_window) {
  if (!(host_.GetUIFlags() & kPreviewFlag) || !sheet_window || panel_) return 1;
  ui::WNDCLASSW wc;
  wc.lpfnWndProc = &PreviewPanel::PreviewPanelProc;
  wc.cbWndExtra = 4;
  wc.hInstance = host_.PreviewInstance();
  wc.hCursor = ui::LoadCursorW(nullptr, ui::MAKEINTRESOURCEW(ui::IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<ui::HBRUSH>(uintptr_t(ui::COLOR_BTNFACE + 1));
  wc.lpszClassName = kClassName;
  ui::RegisterClassW(&wc);  // registered before: fails harmlessly
  ui::RECT r{};
  ui::GetWindowRect(sheet_window, &r);
  ui::HWND panel = ui::CreateWindowExW(0, kClassName, u"", ui::WS_POPUP | ui::WS_VISIBLE, r.right, r.top,
                                       Width(r) * 4 / 10, Height(r), sheet_window, nullptr, host_.PreviewInstance(),
                                       this);
  if (!panel) return 1;
  panel_ = panel;
  ui::SetWindowLongPtrW(panel, ui::GWLP_USERDATA, reinterpret_cast<ui::LONG_PTR>(this));
  // The entry has to exist before the hook is installed, because the hook answers 0 for a window
  // it does not find, without calling the sheet's own procedure.
  FrameWindows().Set(reinterpret_cast<uintptr_t>(sheet_window), reinterpret_cast<uintptr_t>(this));
  previous_ = reinterpret_cast<ui::WNDPROC>(ui::SetWindowLongPtrW(
      sheet_window, ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(&PreviewPanel::SheetMoveHook)));
  sheet_ = sheet_window;
  host_.OnPreviewAttached();
  return 1;
}

void PreviewPanel::Detach() {
  if (sheet_) {
    // The procedure is put back before the map entry goes, so that the hook is not left on a
    // window it can no longer look up.
    if (previous_ && ui::IsWindow(sheet_))
      ui::SetWindowLongPtrW(sheet_, ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(previous_));
    FrameWindows().Remove(reinterpret_cast<uintptr_t>(sheet_));
  }
  if (panel_ && ui::IsWindow(panel_)) {
    // With the user data cleared, messages sent during the destruction find no panel and get
    // default handling.
    ui::SetWindowLongPtrW(panel_, ui::GWLP_USERDATA, 0);
    ui::DestroyWindow(panel_);
    // The class lives as long as its panel: its procedure is in this
    // library, which may be unloaded once the sheet is gone.
    ui::UnregisterClassW(kClassName, host_.PreviewInstance());
  }
  // The text controls used this font, so it goes only after their windows. The members are then
  // cleared, which makes a second Detach do nothing.
  if (font_) ui::DeleteObject(font_);
  panel_ = sheet_ = group_ = first_ = bottom_ = nullptr;
  previous_ = nullptr;
  font_ = nullptr;
}

void PreviewPanel::Relayout() {
  if (!panel_) return;
  ui::RECT client{};
  ui::GetClientRect(panel_, &client);
  int th = 0, el = 0;
  Metrics(&th, &el);
  const PreviewPlaces p = LayoutPreviewPanel(Width(client), Height(client), th, el, host_.CurrentLayoutModeId());
  // Starts after the group box, which FollowSheet moves itself.
  for (uint16_t item = kFirstPicture; item <= kBottom; ++item) {
    if (p.keeps_top && item <= kArrow) continue;
    MoveTo(ui::GetDlgItem(panel_, item), p.items[item - kGroup]);
  }
}

void PreviewPanel::FollowSheet() {
  if (!panel_ || !sheet_) return;
  ui::RECT r{};
  ui::GetWindowRect(sheet_, &r);
  const int width = Width(r) * 4 / 10, height = Height(r);
  // The panel is a popup, so the sheet's screen coordinates serve unchanged.
  ui::MoveWindow(panel_, r.right, r.top, width, height, 1);
  if (group_) ui::MoveWindow(group_, 3, 0, width - 6, height - 3, 1);
  Relayout();
}

ui::LRESULT PreviewPanel::DrawItem(const ui::DRAWITEMSTRUCT* item) {
  for (const Drawn& d : kDrawn) {
    if (item->CtlID != d.item) continue;
    PreviewDrawRecord record{};
    record.background = ui::GetSysColor(ui::COLOR_BTNFACE);
    record.items[d.slot] = item;
    host_.DrawPreview(panel_, kGroup, d.kind, &record);
    // -1 makes the panel procedure go on to DefWindowProcW, while 1 ends the message there. An
    // item not in the table gives 0, which also ends it.
    return d.handled ? 1 : -1;
  }
  return 0;
}

ui::LRESULT PreviewPanel::PreviewPanelProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  auto* self = reinterpret_cast<PreviewPanel*>(ui::GetWindowLongPtrW(window, ui::GWLP_USERDATA));
  switch (msg) {
    case ui::WM_CREATE: {
      auto* cs = reinterpret_cast<const ui::CREATESTRUCTW*>(lparam);
      auto* panel = cs ? static_cast<PreviewPanel*>(cs->lpCreateParams) : nullptr;
      if (panel) {
        // Set before Create, so that messages caused by the new child controls already find their
        // panel.
        ui::SetWindowLongPtrW(window, ui::GWLP_USERDATA, reinterpret_cast<ui::LONG_PTR>(panel));
        panel->Create(window);
      }
      break;
    }
    case ui::WM_CTLCOLORMSGBOX:
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLORSTATIC: {
      UiColours* colours = self ? self->host_.PreviewColours() : nullptr;
      if (!colours || !colours->face_brush) break;
      return reinterpret_cast<ui::LRESULT>(PrepareFaceColours(window, reinterpret_cast<ui::HDC>(wparam), *colours));
    }
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
      // A click on the panel must not take the keyboard away from the sheet.
      if (self && self->sheet_) ui::SetFocus(self->sheet_);
      break;
    case ui::WM_DRAWITEM: {
      auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      if (!self || !item) break;
      const ui::LRESULT r = self->DrawItem(item);
      if (r >= 0) return r;
      break;
    }
    default: break;
  }
  return ui::DefWindowProcW(window, msg, wparam, lparam);
}

ui::LRESULT PreviewPanel::SheetMoveHook(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  uintptr_t value = 0;
  FrameWindows().Lookup(reinterpret_cast<uintptr_t>(window), &value);
  auto* self = reinterpret_cast<PreviewPanel*>(value);
  if (!self) return 0;
  // The sheet already has its new rectangle when these messages arrive, so the panel can follow at
  // once; the sheet's own procedure still gets the message afterwards.
  if (msg == ui::WM_MOVE || msg == ui::WM_SIZE) self->FollowSheet();
  return self->previous_ ? ui::CallWindowProcW(self->previous_, window, msg, wparam, lparam) : 0;
}
