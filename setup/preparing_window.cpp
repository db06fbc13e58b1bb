/*
 * Puts up a modeless dialog with the texts of the state's message row, and later takes down the
 * windows and the two fonts that the state records. The state's address travels as the creation
 * parameter, so it reaches the dialog procedure in WM_INITDIALOG, which stores the fonts it makes
 * back in the state. They must outlive that message because the controls go on drawing with them.
 */
#include "setup/preparing_window.h"

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"
#include "setup/language_window.h"
#include "setup/messages.h"
#include "setup/window_helpers.h"

namespace setup {

using namespace ui;

namespace {

constexpr uint32_t kJapanese = 0x11;
constexpr BYTE kShiftJisCharset = 128;

std::u16string Text(const SetupState& s, MessageText which) {
  return win::FromUtf8(MessageTextOf(s.messageRow, which));
}

INT_PTR PreparingProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<SetupState*>(lparam);
      // Japanese texts need a font of the Shift-JIS character set; every other language code asks
      // for character set 0.
      const BYTE charset = s->languageCode == kJapanese ? kShiftJisCharset : 0;
      s->boldFont = FontOf(dlg, FW_BOLD, charset);
      s->bodyFont = FontOf(dlg, FW_NORMAL, charset);
      SetWindowTextW(dlg, Text(*s, kMsgWizardTitle).c_str());
      SendDlgItemMessageW(dlg, kPreparingTitle, WM_SETFONT, reinterpret_cast<WPARAM>(s->boldFont), FALSE);
      SendDlgItemMessageW(dlg, kPreparingBody, WM_SETFONT, reinterpret_cast<WPARAM>(s->bodyFont), FALSE);
      SetDlgItemTextW(dlg, kPreparingTitle, Text(*s, kMsgPreparingBold).c_str());
      SetDlgItemTextW(dlg, kPreparingBody, Text(*s, kMsgPreparingBody).c_str());
      CentreOnDesktop(dlg, false);
      return TRUE;
    }
    case WM_DRAWITEM:
      if (wparam == kEtchedLine) {
        DrawEtchedLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

void ShowPreparingWindow(SetupState& s) {
  s.preparing = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kPreparingTemplate), GetDesktopWindow(), PreparingProc,
                                   reinterpret_cast<LPARAM>(&s));
  // The handle is null when the dialog could not be created; setup then goes on without the
  // window.
  if (s.preparing) ShowWindow(s.preparing, SW_SHOWNOACTIVATE);
}

void DestroySetupWindows(SetupState& s) {
  // Windows go before fonts, since their controls may still use them. Each handle is cleared, so a
  // second call finds nothing to destroy.
  for (HWND* w : {&s.preparing, &s.languageWindow})
    if (*w) {
      DestroyWindow(*w);
      *w = nullptr;
    }
  for (HFONT* f : {&s.boldFont, &s.bodyFont})
    if (*f) {
      DeleteObject(*f);
      *f = nullptr;
    }
}

}  // namespace setup
