// The message box and the About dialog.
#include <string>

#include "comsvc/cs_draw.h"
#include "monitor/dlg_message_box.h"
#include "monitor/mon_dlg_util.h"
#include "monitor/mon_state.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

constexpr WORD kAboutTemplate = 101;
constexpr int kTopEdge = 5780, kLogo = 5781, kPicture = 5782, kFirstText = 5783, kVersionText = 5788;
constexpr uint32_t kProductString = 3776, kVersionString = 3777;
constexpr int kMaxText = 256;

// Windows lets a resource id stand in for a string as a pointer value below 0x10000, so such a
// value must be loaded, not read as text. Null counts as id 0.
bool IsStringId(const char16_t* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

std::u16string RespackString(uint32_t id) {
  char16_t buf[kMaxText];
  Monitor::MonLoadString(id, buf, kMaxText);
  return buf;
}

void CentreOnDesktop(HWND dlg) {
  RECT r;
  GetWindowRect(dlg, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // SWP_NOSIZE makes the two zero sizes count for nothing. On a screen 1920 wide, a dialog 400
  // wide goes to x = (1920 - 400) / 2 = 760.
  SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Controls on the button face: transparent text over the face brush (white
// on a monochrome screen); edit controls and list boxes keep the system's.
INT_PTR AboutProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (mon::IsControlColour(msg)) return mon::ControlColour(msg, reinterpret_cast<HDC>(wparam));
  switch (msg) {
    case WM_INITDIALOG: {
      HFONT font = Monitor::NormalDialogFont(dlg);
      // The ids 5783 to 5788 are treated as one run, so a text control with an id outside it is
      // not given this font.
      for (int id = kFirstText; id <= kVersionText; ++id)
        if (font) SendDlgItemMessageW(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      Monitor::InitColors(nullptr);
      // lparam is the title given to MonDoAbout; null leaves the template's own title.
      if (lparam) SetWindowTextW(dlg, reinterpret_cast<const char16_t*>(lparam));
      const std::u16string version = RespackString(kProductString) + u" - " + RespackString(kVersionString);
      SetDlgItemTextW(dlg, kVersionText, version.c_str());
      CentreOnDesktop(dlg);
      CSBringToForeground(dlg, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {  // OK, or Esc as closing
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(dlg, 0); return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (!item) return FALSE;
      switch (item->CtlID) {
        case kTopEdge:
          CSDrawTopEdge(item->hDC, &item->rcItem, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
          return TRUE;
        case kLogo: Monitor::MonDrawCVLogoXP(item); return TRUE;
        case kPicture: mon::DrawPicture(item, mon::Picture::Second); return TRUE;
        default: return FALSE;
      }
    }
    case WM_SYSCOLORCHANGE:
      Monitor::MonUpdateColors(nullptr);
      InvalidateRect(dlg, nullptr, TRUE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// caption and text may each be a real string or a string id in pointer form. An id is loaded into
// the matching local buffer and the pointer is moved to that buffer.
int Monitor::MonDoMessage(HWND owner, const char16_t* caption, const char16_t* text, uint32_t type) {
  // Texts named by id are loaded into buffers of the call's own, so that
  // boxes on several threads never share one.
  char16_t caption_buf[kMaxText], text_buf[kMaxText];
  if (IsStringId(caption)) {
    MonLoadString(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caption)), caption_buf, kMaxText);
    caption = caption_buf;
  }
  if (IsStringId(text)) {
    MonLoadString(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)), text_buf, kMaxText);
    text = text_buf;
  }
  // DlgMessageBox takes the text before the caption, the reverse of this method's order. Only the
  // low 16 bits of type go on: 0x00040010 becomes 0x0010.
  return DlgMessageBox(owner, text, caption, type & 0xFFFF);
}

INT_PTR Monitor::MonDoAbout(HWND owner, const char16_t* title, BOOL skip) {
  if (skip) return 0;
  mon::EnsureStarted();
  HINSTANCE res = GetResModule();
  if (!res) return 0;
  // An owner that is no longer a window is replaced by none, because a dialog cannot be opened on
  // an invalid owner.
  const INT_PTR result = DialogBoxParamW(res, MAKEINTRESOURCEW(kAboutTemplate), IsWindow(owner) ? owner : nullptr,
                                         AboutProc, reinterpret_cast<LPARAM>(title));
  // AboutProc ends the dialog with 0 and a failure of -1 becomes 0 too, so callers should not read
  // a meaning into the answer.
  return result == -1 ? 0 : result;
}
