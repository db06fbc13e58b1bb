/*
 * Lets the user pick one of the languages listed in an INI file of the setup folder.
 * ChooseLanguage creates a modeless dialog and runs its own message loop; while the dialog is
 * being created, FillLanguageList fills the list and s.languages side by side. The OK button
 * stores the list position in chosenLanguage, which is later used as an index into s.languages, so
 * the two must stay in the same order. The setup state travels to the dialog procedure through
 * DWLP_USER.
 */
#include "setup/language_window.h"

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/ini_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "setup/setup_config.h"
#include "setup/window_helpers.h"

namespace setup {

using namespace ui;

namespace {

constexpr size_t kMaxKeyText = 255;  // the key names of the language section, in all
// A longer value is cut to this many characters before it is split, which can cost it its closing
// comma.
constexpr size_t kMaxValue = 255;

// The language INI in the setup folder, or empty.
fs::path LanguageIni(const SetupState& s) {
  const auto name = ConfigValue(s, u"LanguageIniFile", kMaxLanguageIniFile);
  if (!name || name->empty() || !SafeFileName(*name)) return {};
  const fs::path p = win::ResolveNoCase(s.setupFolder, *name);
  std::error_code ec;
  // With the error_code overload a failed lookup gives an empty path instead of an exception.
  return fs::is_regular_file(p, ec) ? p : fs::path();
}

INT_PTR LanguageProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* s = reinterpret_cast<SetupState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      // DWLP_USER is still empty here, so the state comes from the creation parameter. Messages
      // sent before this one find s null, hence the tests of s further down.
      s = reinterpret_cast<SetupState*>(lparam);
      SetWindowLongPtrW(dlg, DWLP_USER, lparam);
      // WM_SETFONT does not hand over ownership: the font has to outlive its use by the controls
      // and is deleted in WM_DESTROY.
      s->languageFont = FontOf(dlg, FW_NORMAL, 0);
      for (int id : {kLanguageList, kLanguagePrompt, kLanguageOk})
        SendDlgItemMessageW(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(s->languageFont), TRUE);
      FillLanguageList(*s, GetDlgItem(dlg, kLanguageList));
      // On an empty list this selects nothing, and OK then stores -1.
      SendDlgItemMessageW(dlg, kLanguageList, CB_SETCURSEL, 0, 0);
      CentreOnDesktop(dlg, true);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
      // For the colour messages a dialog procedure returns the brush itself. A system colour brush
      // is not to be deleted.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM:
      if (wparam == kEtchedLine) {
        DrawEtchedLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) == kLanguageOk && s) {
        // Read before DestroyWindow, which takes the list away too.
        s->chosenLanguage = static_cast<int>(SendDlgItemMessageW(dlg, kLanguageList, CB_GETCURSEL, 0, 0));
        DestroyWindow(dlg);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (s) {
        DeleteObject(s->languageFont);
        s->languageFont = nullptr;
        s->languageWindow = nullptr;
      }
      // Ends the loop in ChooseLanguage, which would otherwise keep waiting for messages.
      PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// Each of the three fields needs its own closing comma: "DEU,German,Deutsch," is accepted, but
// without the last comma it fails. Text after the third comma is ignored, and on failure out is
// left untouched.
bool ParseLanguageEntry(const SetupState& s, std::u16string_view value, LanguageEntry* out) {
  std::u16string fields[3];
  size_t start = 0;
  for (std::u16string& f : fields) {
    const size_t comma = value.find(u',', start);
    if (comma == std::u16string_view::npos || comma == start) return false;
    f = value.substr(start, comma - start);
    start = comma + 1;
  }
  out->folder = fields[0];
  out->first = fields[1];
  out->second = fields[2];
  // A folder counts only when it holds the first language-dependent file.
  const auto first = win::ProfileGet(s.configPath, u"LangDependentFilesSection", u"0");
  // ENU's files lie directly on the medium, without a language folder; for DEU the file is looked
  // for below DEU.
  const bool english = win::EqualsNoCase(out->folder, u"ENU");
  if (!first || !SafeFileName(out->folder) ||
      !FileOrCompressedExists(MediumPath(s, english ? *first : out->folder + u"\\" + *first)))
    out->folder.clear();
  return true;
}

// A name that starts with a blank counts as absent and the other is shown alone; German and
// Deutsch together give "Deutsch (German)".
std::u16string LanguageListText(const LanguageEntry& e) {
  if (!e.second.empty() && e.second[0] == u' ') return e.first;
  if (!e.first.empty() && e.first[0] == u' ') return e.second;
  return e.second + u" (" + e.first + u")";
}

void FillLanguageList(SetupState& s, HWND list) {
  s.languages.clear();
  const fs::path ini = LanguageIni(s);
  if (ini.empty()) return;
  auto section = win::ProfileGet(ini, u"Setup", u"LanguageSection");
  if (!section || section->empty()) return;
  size_t text = 0;
  for (const std::u16string& key : win::ProfileKeys(ini, *section)) {
    // The 1 stands for a terminator after each key. Keys of 4 characters count 5 each, so 51 of
    // them just reach 255; the first key over a limit ends the list.
    text += key.size() + 1;
    if (text > kMaxKeyText || s.languages.size() == kMaxListEntries) break;
    LanguageEntry e;
    e.key = key;
    auto value = win::ProfileGet(ini, *section, key);
    std::u16string v = value ? *value : std::u16string();
    if (v.size() > kMaxValue) v.resize(kMaxValue);
    // An entry whose fields are missing is listed by its key, with no folder.
    if (!ParseLanguageEntry(s, v, &e)) e.folder.clear(), e.first = key, e.second = u" ";
    s.languages.push_back(e);
    const std::u16string shown = LanguageListText(e);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
}

void ChooseLanguage(SetupState& s) {
  if (LanguageIni(s).empty()) return;
  if (s.preparing) {
    DestroyWindow(s.preparing);
    s.preparing = nullptr;
  }
  // WM_INITDIALOG runs inside this call, so the list is already filled when the handle is stored.
  s.languageWindow = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kLanguageTemplate), GetDesktopWindow(),
                                        LanguageProc, reinterpret_cast<LPARAM>(&s));
  if (!s.languageWindow) return;
  ShowWindow(s.languageWindow, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Handles the dialog's keyboard navigation; a message it has processed must not be dispatched
    // a second time.
    if (!IsDialogMessageW(s.languageWindow, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace setup
