// The error dialog's procedure. Its state lives with its window, so that
// any number of errors can be on screen at once.
#include "monitor/mon_error_dialog.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "comsvc/cs_draw.h"
#include "engine/common/settings_store.h"
#include "monitor/dlg_message_box.h"
#include "monitor/mon_clients.h"
#include "monitor/mon_dlg_util.h"
#include "monitor/mon_error.h"
#include "monitor/mon_help_link.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace mon {

namespace {

using namespace ui;

constexpr int kPlaceholder = 13, kEdgeTop = 14, kEdgeBottom = 15, kLogo = 16, kPicture = 520, kMessage = 521,
              kCaption = 522;
constexpr uint32_t kDirection = 1410, kCaptionFace = 3780, kModelNames = 528;

// One error's state, kept on the heap and owned by its window through DWLP_USER: Open creates it
// and Destroyed deletes it. The destructor frees the picture and the caption font, which therefore
// last as long as the window that uses them.
struct ErrorDialog {
  ErrorSetup setup;
  HBITMAP picture = nullptr;
  HFONT caption_font = nullptr;
  std::vector<HWND> buttons;
  // Set once a modeless error has begun to close, so that a second Finish for the same window does
  // nothing.
  bool finished = false;

  ~ErrorDialog() {
    if (picture) DeleteObject(picture);
    if (caption_font) DeleteObject(caption_font);
  }
};

// Null before Open has stored the state and again after Destroyed has taken it, so callers must
// check the answer.
ErrorDialog* StateOf(HWND dlg) { return reinterpret_cast<ErrorDialog*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

// GetWindowRect answers in screen coordinates; both corners are converted because MoveWindow and
// CreateWindowExW place a child relative to the dialog's client area.
RECT ChildRect(HWND dlg, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dlg, &a);
  ScreenToClient(dlg, &b);
  return {a.x, a.y, b.x, b.y};
}

// The error's picture: the printer-resource module's bitmap of its id, else
// RESPACK's for the code, else RESPACK's default.
HBITMAP LoadPicture(uint32_t code) {
  // Bits 16 to 23 are the picture's id: code 0x00050102 gives 5. Id 0 skips both lookups and goes
  // straight to the default picture.
  const uint16_t id = static_cast<uint16_t>((code >> 16) & 0xFF);
  HBITMAP b = nullptr;
  if (id) {
    if (HINSTANCE prt = Monitor::GetPrtResModule()) b = LoadBitmapW(prt, MAKEINTRESOURCEW(id));
    if (!b) b = Monitor::MonLoadErrorBitmap(code);
  }
  if (!b) b = Monitor::MonLoadErrorBitmap(0);
  if (b) {
    HDC screen = GetDC(nullptr);
    CSMakeTransparentBitmap(b, screen);
    ReleaseDC(nullptr, screen);
  }
  // The caller owns the bitmap and must delete it; it is null when not even the default could be
  // loaded.
  return b;
}

SIZE TextSize(HWND dlg, HFONT font, const std::u16string& text) {
  SIZE s{};
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  return s;
}

// The caption in its roman font; a caption too long for one line takes two.
void LayOutCaption(HWND dlg, ErrorDialog& st, char16_t direction) {
  HWND cap = GetDlgItem(dlg, kCaption);
  if (!cap) return;
  RECT r = ChildRect(dlg, cap);
  const int height = r.bottom - r.top;
  const std::u16string face = RespackText(kCaptionFace);
  // A positive height asks for a character cell of that height, so a control 20 pixels high gets a
  // font of 18.
  st.caption_font = CreateFontW(height * 9 / 10, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                                FF_ROMAN, face.c_str());
  char16_t text[256];
  const int len = Monitor::MonLoadErrorCaption(st.setup.info.error_code, text, 256);
  TEXTMETRICW tm;
  HDC dc = GetDC(dlg);
  // If the font could not be made, the system font is measured instead, and the control is sent no
  // new font below.
  HGDIOBJ old = SelectObject(dc, st.caption_font ? st.caption_font : GetStockObject(SYSTEM_FONT));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  // This is an upper estimate, with each character counted as wide as the widest: 30 characters at
  // 12 pixels count as 360, so a control 300 wide gets two lines even if the text itself is
  // narrower.
  if (len * tm.tmMaxCharWidth > r.right - r.left) {
    RECT client;
    GetClientRect(dlg, &client);
    // In a client area 400 wide, 'L' gives x = 400 / 2 - 62 = 138; any other direction gives 60.
    const int x = direction == u'L' ? client.right / 2 - 62 : 60;
    MoveWindow(cap, x, r.top + 20, r.right - r.left, 2 * height, FALSE);
  }
  if (st.caption_font) SendMessageW(cap, WM_SETFONT, reinterpret_cast<WPARAM>(st.caption_font), FALSE);
  SetWindowTextW(cap, text);
}

// One button per entry of the set, in a row over the hidden placeholder.
void MakeButtons(HWND dlg, ErrorDialog& st, char16_t direction) {
  HWND place = GetDlgItem(dlg, kPlaceholder);
  if (!place) return;
  ShowWindow(place, SW_HIDE);
  if (direction != u'L' && direction != u'R') return;
  const RECT p = ChildRect(dlg, place);
  RECT client;
  GetClientRect(dlg, &client);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  const auto& buttons = st.setup.buttons;
  const size_t n = buttons.size();
  std::vector<std::u16string> texts;
  std::vector<SIZE> sizes;
  int total = 0;
  for (const ErrorButton& b : buttons) {
    texts.push_back(RespackText(b.text));
    SIZE t = TextSize(dlg, font, texts.back());
    // The placeholder's size is the minimum for each button; a longer or taller text makes its own
    // button bigger.
    SIZE s{std::max<LONG>(t.cx, p.right - p.left), std::max<LONG>(t.cy, p.bottom - p.top)};
    sizes.push_back(s);
    total += s.cx;
  }
  // The space between buttons equals the placeholder's distance from the dialog's edge, on the
  // right for 'L' and on the left for 'R'.
  const int gap = direction == u'L' ? client.right - p.right : p.left;
  total += gap * static_cast<int>(n ? n - 1 : 0);
  // For 'L' the row ends at the placeholder's right edge. With a client width of 400, a
  // placeholder from 300 to 390 and two buttons 90 wide, gap is 10 and total 190, so the buttons
  // start at 200 and 300. For 'R' the row starts at the placeholder's left edge.
  int x = direction == u'L' ? p.right - total : p.left;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = direction == u'L' ? k : n - 1 - k;  // 'R' mirrors the order
    const SIZE s = sizes[i];
    if (x < 0 || p.top < 0 || s.cx <= 0 || s.cy <= 0) break;
    // The default follows the set's order and not the screen's: it is entry 0 even when 'R' puts
    // that entry last in the row.
    const bool is_default = i == 0;
    // For a child window the menu argument is the control's id, which comes back in WM_COMMAND and
    // is what GetDlgItem looks for below.
    HWND b = CreateWindowExW(0, u"Button", texts[i].c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x,
                             p.top, s.cx, s.cy, dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(buttons[i].id)), nullptr, nullptr);
    if (!b) break;
    if (font) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    st.buttons.push_back(b);
    x += s.cx + gap;
  }
  if (HWND def = GetDlgItem(dlg, buttons.empty() ? 0 : buttons[0].id)) {
    // DM_SETDEFID makes Enter press this button; the focus is set by hand because WM_INITDIALOG
    // answers FALSE.
    SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(buttons[0].id), 0);
    SetFocus(def);
  }
}

void Open(HWND dlg, const ErrorSetup& given) {
  auto st = std::make_unique<ErrorDialog>();
  // The setup must be copied: it is a local of MonDoError, and a modeless dialog outlives that
  // call.
  st->setup = given;
  ErrorDialog& s = *st;
  // From here the window owns the state, and s stays valid until WM_DESTROY.
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(st.release()));

  const std::u16string direction_text = RespackText(kDirection);
  // Without a direction text this is 0, and MakeButtons then makes no buttons.
  const char16_t direction = direction_text.empty() ? 0 : direction_text[0];
  LayOutCaption(dlg, s, direction);
  if (HFONT normal = Monitor::NormalDialogFont(dlg))
    SendDlgItemMessageW(dlg, kMessage, WM_SETFONT, reinterpret_cast<WPARAM>(normal), FALSE);
  Monitor::InitColors(nullptr);
  MakeButtons(dlg, s, direction);

  char16_t message[1024];
  Monitor::MonLoadErrorString(s.setup.info.error_code, message, 1024);
  SetDlgItemTextW(dlg, kMessage, message);
  // Model names are consecutive strings from 528, so index 4 reads string 532. An index of -1
  // leaves the template's title.
  if (s.setup.info.printer_index >= 0)
    SetWindowTextW(dlg, OwnText(kModelNames + static_cast<uint32_t>(s.setup.info.printer_index)).c_str());

  DeleteMenu(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND);
  CentreOnDesktop(dlg);
  CSBringToForeground(dlg, 0);

  int32_t err = 0;
  DriverSettings common(&err, u"Common");
  uint16_t audible = 1;
  if (err == 0 && common.RetrieveOrStoreWord(u"AudEnable", audible) == 1) MessageBeep(0);
}

// A pressed button, or the window closed (as Cancel).
void Finish(HWND dlg, int id) {
  ErrorDialog* st = StateOf(dlg);
  if (!st || st->finished) return;
  if (st->setup.modal) {
    // A modal error tells nothing by its answer: every button ends it with 0.
    EndDialog(dlg, 0);
    return;
  }
  st->finished = true;
  // Posted, not sent, so closing does not wait for the owner's handler. An owner that has gone is
  // passed over.
  if (IsWindow(st->setup.info.notify))
    PostMessageW(st->setup.info.notify, kErrorButtonMsg, static_cast<WPARAM>(id), 0);
  for (HWND b : st->buttons)
    if (IsWindow(b)) DestroyWindow(b);
  st->buttons.clear();
  // WM_DESTROY is handled inside this call and deletes st, so nothing may use st after it.
  DestroyWindow(dlg);
}

void Help(HWND dlg) {
  ErrorDialog* st = StateOf(dlg);
  if (!st) return;
  const int16_t index = st->setup.info.printer_index;
  const std::u16string model = index >= 0 ? OwnText(kModelNames + static_cast<uint32_t>(index)) : u"";
  // The link code is bits 8 to 15 of the error: 0x00052A01 gives 0x2A. The model is empty when the
  // error names no printer.
  OpenHelpLink(dlg, static_cast<uint16_t>((st->setup.info.error_code >> 8) & 0xFF), model.c_str());
}

// Shows where the error was raised, for example "File: a.cpp, line: 12, error code 0x50102".
// MonDoError has already removed the two top bits of the code, but the button set and mode bits
// are still in it.
void ShowWhere(HWND dlg) {
  ErrorDialog* st = StateOf(dlg);
  if (!st) return;
  std::string where = "File: " + win::ToUtf8(st->setup.info.source_file) + ", line: " +
                      std::to_string(st->setup.info.line) + ", error code 0x";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(st->setup.info.error_code));
  where += hex;
  DlgMessageBox(dlg, win::FromUtf8(where).c_str(), u"", MB_OK);
}

void DrawItem(HWND dlg, const DRAWITEMSTRUCT* item) {
  switch (item->CtlID) {
    case kEdgeTop:
    case kEdgeBottom:
      CSDrawTopEdge(item->hDC, &item->rcItem, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      break;
    case kLogo: Monitor::MonDrawCVLogoXP(item); break;
    case kPicture: {
      ErrorDialog* st = StateOf(dlg);
      RECT r = item->rcItem;
      DrawEdge(item->hDC, &r, EDGE_SUNKEN, BF_RECT);
      if (!st) break;
      // Loaded at the first paint and kept for later ones. If loading fails, only the sunken edge
      // is drawn and the next paint tries again.
      if (!st->picture) st->picture = LoadPicture(st->setup.info.error_code);
      BITMAP bm;
      if (!st->picture || GetObjectW(st->picture, sizeof bm, &bm) != static_cast<int>(sizeof bm)) break;
      HDC mem = CreateCompatibleDC(item->hDC);
      HGDIOBJ old = SelectObject(mem, st->picture);
      // Centres the bitmap: 64 pixels in a frame 100 wide start 18 from its left. A larger bitmap
      // gets a negative offset and is centred all the same.
      BitBlt(item->hDC, r.left + (r.right - r.left - bm.bmWidth) / 2, r.top + (r.bottom - r.top - bm.bmHeight) / 2,
             bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      // The bitmap must be out of the memory DC before that goes, since DeleteObject cannot delete
      // a bitmap that is still selected.
      SelectObject(mem, old);
      DeleteDC(mem);
      break;
    }
    default: break;
  }
}

void Destroyed(HWND dlg) {
  // Takes the state back from the window; clearing DWLP_USER then keeps later messages from
  // reaching deleted memory.
  std::unique_ptr<ErrorDialog> st(StateOf(dlg));
  SetWindowLongPtrW(dlg, DWLP_USER, 0);
  if (!st) return;
  // The client no longer has this error on screen.
  if (st->setup.modal) return;
  WithLiveClient(st->setup.client, [&](MonitorClientRecord& r) {
    // MonDoError takes a replaced dialog's handle out of the record before destroying it, and may
    // already have entered the new error. Without this test the old window's end would wipe out
    // the new error's entry.
    if (r.modeless_error != dlg) return;
    r.modeless_error = nullptr;
    r.error_on_screen = 0;
  });
}

}  // namespace

INT_PTR ErrorDlgProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (mon::IsControlColour(msg)) return mon::ControlColour(msg, reinterpret_cast<HDC>(wparam));
  switch (msg) {
    case WM_INITDIALOG:
      if (const auto* setup = reinterpret_cast<const ErrorSetup*>(lparam)) Open(dlg, *setup);
      return FALSE;  // the focus is on the default button
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Esc arrives as IDCANCEL even when the set has no Cancel button.
      if (id == IDOK || id == IDCANCEL || id == IDRETRY)
        Finish(dlg, id);
      else if (id == kErrorHelpButton)
        Help(dlg);
      return TRUE;
    }
    case WM_CLOSE: Finish(dlg, IDCANCEL); return TRUE;
    case WM_DRAWITEM:
      if (lparam) DrawItem(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      // Only a click with Ctrl held shows the source position; a plain click is left to the
      // default handling.
      if (!(wparam & MK_CONTROL)) return FALSE;
      ShowWhere(dlg);
      return TRUE;
    case WM_SYSCOLORCHANGE:
      Monitor::MonUpdateColors(nullptr);
      if (ErrorDialog* st = StateOf(dlg)) {
        // st->picture is the only handle to the old bitmap, so it is deleted before being
        // overwritten.
        if (st->picture) DeleteObject(st->picture);
        st->picture = LoadPicture(st->setup.info.error_code);
      }
      InvalidateRect(dlg, nullptr, TRUE);
      return TRUE;
    case WM_DESTROY: Destroyed(dlg); return FALSE;
    default: return FALSE;
  }
}

}  // namespace mon
