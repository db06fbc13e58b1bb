// The property-sheet frame: pages made from their templates on first show,
// the tab control, the buttons and the PSN_/PSM_ conversation.
#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"

namespace ui {

// A page as the frame keeps it: the caller's record (and trailer) copied,
// its template decoded.
struct PropSheetPage {
  std::vector<uint64_t> storage;  // 8-byte aligned, as the record is
  win::DialogTemplate tmpl;
  std::u16string title;
  HINSTANCE instance = nullptr;
  DLGPROC proc = nullptr;
  const PROPSHEETPAGEW* Record() const { return reinterpret_cast<const PROPSHEETPAGEW*>(storage.data()); }
};

namespace {

using namespace detail;

// A page record larger than this is taken for a wrong size field.
constexpr DWORD kMaxPageRecord = 4096;

struct Sheet {
  std::vector<std::unique_ptr<PropSheetPage>> pages;
  std::vector<HWND> windows;  // null until made
  int current = -1;
  HWND frame = nullptr, tab = nullptr;
  bool apply_button = true, applied = false, failed = false;
  std::u16string caption;
  std::set<HWND> changed;
  UINT start = 0;
  POINT page_at;  // frame client co-ordinates of the page area
};

std::u16string PropTitle(const std::u16string& title) { return title + u" Properties"; }

LONG_PTR Notify(Sheet& s, HWND page, UINT code, LPARAM value = 0) {
  if (!page) return 0;
  PSHNOTIFY n;
  n.hdr.hwndFrom = s.frame;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = value;
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return IsWindow(page) ? GetWindowLongPtrW(page, DWLP_MSGRESULT) : 0;
}

HWND CurrentPage(const Sheet& s) { return s.current >= 0 ? s.windows[size_t(s.current)] : nullptr; }

// The page as a child dialog of the frame, placed in the page area.
HWND MakePage(Sheet& s, int index) {
  const PropSheetPage& p = *s.pages[size_t(index)];
  win::DialogTemplate t = p.tmpl;
  t.style = WS_CHILD | DS_CONTROL | (t.style & (DS_SETFONT | DS_3DLOOK | DS_FIXEDSYS | WS_CLIPCHILDREN));
  t.exstyle &= WS_EX_CONTEXTHELP;
  t.x = t.y = 0;
  t.caption.clear();
  HWND page = CreateDialogFromTemplate(p.instance, t, s.frame, p.proc,
                                       reinterpret_cast<LPARAM>(const_cast<PROPSHEETPAGEW*>(p.Record())));
  if (page) SetWindowPos(page, nullptr, s.page_at.x, s.page_at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return page;
}

// Makes page `index` the shown one, creating it on first show.
bool ShowPage(Sheet& s, int index) {
  HWND& w = s.windows[size_t(index)];
  if (!w && !(w = MakePage(s, index))) return false;
  HWND old = CurrentPage(s);
  s.current = index;
  SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  Notify(s, w, PSN_SETACTIVE);
  if (old && old != w) ShowWindow(old, SW_HIDE);
  ShowWindow(w, SW_SHOW);
  HWND first = GetNextDlgTabItem(w, nullptr, FALSE);
  SetFocus(first ? first : s.tab);
  return true;
}

// The current page lets go: false when it keeps the focus on itself.
bool KillActive(Sheet& s) { return Notify(s, CurrentPage(s), PSN_KILLACTIVE) == 0; }

bool Select(Sheet& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  if (index == s.current) return true;
  if (!KillActive(s)) return false;
  return ShowPage(s, index);
}

// PSN_APPLY to every page made so far; a page that answers it as invalid
// keeps the sheet open (and is shown, unless it asked not to be).
bool ApplyAll(Sheet& s, bool closing) {
  for (size_t i = 0; i < s.windows.size(); ++i) {
    LONG_PTR r = Notify(s, s.windows[i], PSN_APPLY, closing);
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      if (r == PSNRET_INVALID) Select(s, static_cast<int>(i));
      return false;
    }
  }
  s.applied = true;
  s.changed.clear();
  if (HWND apply = GetDlgItem(s.frame, kSheetApplyId)) EnableWindow(apply, FALSE);
  return true;
}

void Layout(Sheet& s) {
  HWND frame = s.frame;
  auto font = reinterpret_cast<HFONT>(SendMessageW(frame, WM_GETFONT, 0, 0));
  SIZE page{0, 0};
  for (const auto& p : s.pages) {
    SIZE z = DialogTemplatePixelSize(p->tmpl);
    page.cx = std::max(page.cx, z.cx), page.cy = std::max(page.cy, z.cy);
  }
  constexpr int kMargin = 7, kButtonW = 75, kButtonH = 23, kGap = 6;
  s.tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, kMargin,
                          kMargin, 10, 10, frame, reinterpret_cast<HMENU>(static_cast<intptr_t>(kSheetTabId)),
                          nullptr, nullptr);
  SendMessageW(s.tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  RECT r{0, 0, page.cx, page.cy};
  SendMessageW(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  int tab_w = r.right - r.left, tab_h = r.bottom - r.top;
  SetWindowPos(s.tab, nullptr, kMargin, kMargin, tab_w, tab_h, SWP_NOZORDER);
  s.page_at = POINT{kMargin - r.left, kMargin - r.top};
  for (size_t i = 0; i < s.pages.size(); ++i) {
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = s.pages[i]->title.data();
    SendMessageW(s.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  struct Button {
    int id;
    const char16_t* text;
    DWORD style;
  };
  std::vector<Button> buttons = {{IDOK, u"OK", BS_DEFPUSHBUTTON}, {IDCANCEL, u"Cancel", BS_PUSHBUTTON}};
  if (s.apply_button) buttons.push_back({kSheetApplyId, u"&Apply", BS_PUSHBUTTON | WS_DISABLED});
  buttons.push_back({kSheetHelpId, u"Help", BS_PUSHBUTTON});
  int client_w = std::max<int>(kMargin + tab_w + kMargin,
                               kMargin + static_cast<int>(buttons.size()) * (kButtonW + kGap) - kGap + kMargin);
  int y = kMargin + tab_h + kGap, x = client_w - kMargin - static_cast<int>(buttons.size()) * (kButtonW + kGap) + kGap;
  for (const Button& b : buttons) {
    HWND h = CreateWindowExW(0, u"Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style, x, y, kButtonW,
                             kButtonH, frame, reinterpret_cast<HMENU>(static_cast<intptr_t>(b.id)), nullptr, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    x += kButtonW + kGap;
  }
  RECT frame_rect{0, 0, client_w, y + kButtonH + kMargin};
  AdjustWindowRectEx(&frame_rect, static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_EXSTYLE)));
  int w = frame_rect.right - frame_rect.left, h = frame_rect.bottom - frame_rect.top;
  SetWindowPos(frame, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w,
               h, SWP_NOZORDER);
}

Sheet* SheetOf(HWND frame) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER)); }

INT_PTR Answer(HWND frame, LONG_PTR value) {
  SetWindowLongPtrW(frame, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR FrameProc(HWND frame, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* s = reinterpret_cast<Sheet*>(lparam);
    SetWindowLongPtrW(frame, DWLP_USER, lparam);
    s->frame = frame;
    SetWindowTextW(frame, s->caption.c_str());
    Layout(*s);
    if (!ShowPage(*s, static_cast<int>(std::min<size_t>(s->start, s->pages.size() - 1)))) {
      s->failed = true;
      EndDialog(frame, -1);
    }
    return FALSE;  // the page has set the focus
  }
  Sheet* s = SheetOf(frame);
  if (!s) return FALSE;
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (!hdr || hdr->hwndFrom != s->tab) return FALSE;
      if (hdr->code == TCN_SELCHANGING) return Answer(frame, KillActive(*s) ? FALSE : TRUE);
      if (hdr->code == TCN_SELCHANGE) {
        int want = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
        if (!ShowPage(*s, want)) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
        return Answer(frame, 0);
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (HIWORD(wparam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wparam)) {
        case IDOK:
          if (KillActive(*s) && ApplyAll(*s, true)) EndDialog(frame, 1);
          return TRUE;
        case IDCANCEL:
          for (HWND page : s->windows) Notify(*s, page, PSN_RESET);
          EndDialog(frame, s->applied ? 1 : 0);
          return TRUE;
        case kSheetApplyId:
          if (KillActive(*s)) ApplyAll(*s, false);
          return TRUE;
        case kSheetHelpId: Notify(*s, CurrentPage(*s), PSN_HELP); return TRUE;
        default: return FALSE;
      }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      auto page = reinterpret_cast<HWND>(wparam);
      if (msg == PSM_CHANGED)
        s->changed.insert(page);
      else
        s->changed.erase(page);
      if (HWND apply = GetDlgItem(frame, kSheetApplyId)) EnableWindow(apply, s->changed.empty() ? FALSE : TRUE);
      return Answer(frame, 0);
    }
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wparam);
      if (auto* h = reinterpret_cast<PropSheetPage*>(lparam))
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (s->pages[i].get() == h) index = static_cast<int>(i);
      return Answer(frame, Select(*s, index) ? TRUE : FALSE);
    }
    case PSM_PRESSBUTTON: {
      int id = wparam == PSBTN_OK ? IDOK
               : wparam == PSBTN_CANCEL ? IDCANCEL
               : wparam == PSBTN_APPLYNOW ? kSheetApplyId
               : wparam == PSBTN_HELP ? kSheetHelpId
                                      : 0;
      // Pressed once the sender's handler has finished, as a user would.
      if (id) PostMessageW(frame, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
      return Answer(frame, 0);
    }
    case PSM_GETCURRENTPAGEHWND: return Answer(frame, reinterpret_cast<LONG_PTR>(CurrentPage(*s)));
    case PSM_SETTITLEW: {
      auto title = reinterpret_cast<LPCWSTR>(lparam);
      if (title && !IS_INTRESOURCE(title))
        SetWindowTextW(frame, (wparam & PSH_PROPTITLE) ? PropTitle(title).c_str() : title);
      return Answer(frame, 0);
    }
    default: return FALSE;
  }
}

std::unique_ptr<PropSheetPage> MakePageRecord(const PROPSHEETPAGEW* page, std::span<const uint8_t> trailer) {
  if (!page || page->dwSize < sizeof(PROPSHEETPAGEW) || page->dwSize > kMaxPageRecord) return nullptr;
  if (!(page->dwFlags & PSP_DLGINDIRECT) || !page->pResource || !page->pfnDlgProc) return nullptr;
  uint32_t size = win::DialogTemplateSize(page->pResource);
  auto p = std::make_unique<PropSheetPage>();
  if (!size || !win::Ok(win::DecodeDialogTemplate(
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(page->pResource), size), &p->tmpl)))
    return nullptr;
  size_t total = page->dwSize + trailer.size();
  p->storage.assign((total + 7) / 8, 0);
  auto* bytes = reinterpret_cast<uint8_t*>(p->storage.data());
  std::memcpy(bytes, page, page->dwSize);
  if (!trailer.empty()) std::memcpy(bytes + page->dwSize, trailer.data(), trailer.size());
  p->instance = page->hInstance;
  p->proc = page->pfnDlgProc;
  bool own_title = (page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle) &&
                   page->pszTitle[0];
  p->title = own_title ? std::u16string(page->pszTitle) : p->tmpl.caption;
  return p;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  return MakePageRecord(page, {}).release();
}

HPROPSHEETPAGE CreatePropertySheetPageTrailerW(const PROPSHEETPAGEW* page, std::span<const uint8_t> trailer) {
  return MakePageRecord(page, trailer).release();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  delete page;
  return TRUE;
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  Sheet s;
  if (!header || header->dwSize < sizeof(PROPSHEETHEADERW)) return -1;
  bool by_record = header->dwFlags & PSH_PROPSHEETPAGE;
  // Pages named by handle are the sheet's from here on, whatever happens.
  if (!by_record && header->phpage)
    for (UINT i = 0; i < header->nPages; ++i) s.pages.emplace_back(header->phpage[i]);
  if (by_record) {
    auto* at = reinterpret_cast<const uint8_t*>(header->ppsp);
    for (UINT i = 0; at && i < header->nPages; ++i) {
      auto* rec = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      auto p = MakePageRecord(rec, {});
      if (!p) return -1;
      s.pages.push_back(std::move(p));
      at += rec->dwSize;
    }
  }
  if (s.pages.empty() || std::any_of(s.pages.begin(), s.pages.end(), [](const auto& p) { return !p; })) return -1;
  s.windows.assign(s.pages.size(), nullptr);
  s.apply_button = !(header->dwFlags & PSH_NOAPPLYNOW);
  s.start = header->nStartPage;
  std::u16string caption =
      header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : std::u16string();
  s.caption = (header->dwFlags & PSH_PROPTITLE) ? PropTitle(caption) : caption;

  win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_CLIPCHILDREN;
  t.font_size = 8;
  t.font_face = u"MS Sans Serif";
  HWND frame = CreateDialogFromTemplate(header->hInstance, t, header->hwndParent, FrameProc,
                                        reinterpret_cast<LPARAM>(&s));
  if (!frame) return -1;
  INT_PTR r = RunModalDialog(frame, header->hwndParent);
  return s.failed ? -1 : r;
}

}  // namespace ui
