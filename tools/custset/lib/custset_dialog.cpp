/*
 * Runs the program's dialogs and reports how they ended. RunCustset reads the offered options into
 * a ListState and hands it to ListProc through the dialog's creation parameter. As the list opens,
 * ListProc either applies an option code and ends, or shows the note and then fills the check
 * boxes. OK stores the states and may ask to log off. The same ListState carries the outcome back,
 * from which RunCustset writes its terminal report and picks the exit code.
 */
#include "tools/custset/lib/custset_dialog.h"

#include <cstdio>
#include <vector>

#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/session.h"
#include "platform/ui/window.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/custset/lib/custom_options.h"

namespace {

using namespace ui;

// The check boxes are ten consecutive ids, one for each option that kMostOffered allows: option i
// has box 247 + i, so the tenth is 256. Changing either limit means changing the other and the
// template.
constexpr int kFirstCheck = 247, kLastCheck = 256, kHelp = 53, kDefaults = 241;
constexpr uint16_t kListTemplate = 121, kNoteTemplate = 120, kLogOffTemplate = 122, kProgramIcon = 242;
constexpr uint32_t kNoStoreText = 593, kCaption = 595, kNoRulesText = 608;
constexpr UINT kEndNow = WM_USER + 1;  // an option code was applied: the program ends
constexpr UINT kHelpContents = 3;
constexpr const char16_t* kHelpFile = u"CUSTSET.hlp";
constexpr const char16_t* kRulesFile = u"APPRULES.CFG";
constexpr size_t kArgumentChars = 256;

// Answers an empty string when the text cannot be loaded; FillList takes that as the end of its
// list.
std::u16string Respack(uint32_t id) {
  char16_t text[512];
  return Monitor::MonLoadString(id, text, 512) > 0 ? std::u16string(text) : std::u16string();
}

// Serves dialogs that only ask something: a click on a button ends them with that button's id,
// which RunTemplate passes on.
INT_PTR ButtonEndsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND && HIWORD(static_cast<DWORD>(wparam)) == BN_CLICKED) {
    EndDialog(dialog, LOWORD(static_cast<DWORD>(wparam)));
    return 1;
  }
  return 0;
}

// A template of RESPACK run modally: the id of the button that ended it, 1
// when the template cannot be had.
INT_PTR RunTemplate(uint16_t id, HWND owner, DLGPROC proc, LPARAM param) {
  // The resource stays locked until the modal dialog has ended, because the dialog is built from
  // that memory, and is released on both outcomes.
  CSResource res = Monitor::MonLoadTemplate(MAKEINTRESOURCEW(id));
  const auto* tmpl = res ? static_cast<const DLGTEMPLATE*>(CSLockResource(res)) : nullptr;
  const INT_PTR result = tmpl ? DialogBoxIndirectParamW(nullptr, tmpl, owner, proc, param) : 1;
  if (res) {
    CSUnlockResource(res);
    CSFreeResource(res);
  }
  // A dialog that could not be created gives a negative result, which is turned into 1 like a
  // missing template.
  return result < 0 ? 1 : result;
}

void AskLogOff(HWND owner) {
  if (RunTemplate(kLogOffTemplate, owner, &ButtonEndsProc, 0) == 1) ExitWindowsEx(EWX_LOGOFF, 0);
}

void NoStore(HWND owner) { MessageBoxW(owner, Respack(kNoStoreText).c_str(), Respack(kCaption).c_str(), MB_OK); }

// Lives on RunCustset's stack. The dialog keeps only a pointer to it, which holds good because the
// modal call returns before the state goes away.
struct ListState {
  std::vector<OfferedOption> options;
  std::u16string argument;
  bool applied = false;                // the argument was an option code, applied
  bool listed = false;                 // the list was filled (its note was not cancelled)
  std::vector<std::u16string> labels;  // of the options the list showed
  std::vector<bool> stored;            // the states OK stored
  bool unsaved = false;  // a choice could not be stored
  bool help_open = false;
  HICON icon = nullptr;          // the program icon, the dialogs' class icon while the list is up
  LONG_PTR previous_icon = 0;
};

// Quits the help only if this dialog opened it, and clears the flag so that a second call does
// nothing.
void CloseHelp(HWND dialog, ListState& s) {
  if (s.help_open) WinHelpW(dialog, kHelpFile, HELP_QUIT, 0);
  s.help_open = false;
}

// An argument that is an option code is applied and ends the program.
bool ApplyArgument(HWND dialog, ListState& s) {
  if (s.argument.empty()) return false;
  int32_t code = 0;
  for (char16_t c : s.argument) {
    // The limit is tested before each multiplication, so code reaches at most 100000 * 10 + 9 and
    // cannot overflow. Longer numbers are treated as no option code.
    if (c < u'0' || c > u'9' || code > 100000) return false;
    code = code * 10 + (c - u'0');
  }
  const OptionCode* option = FindOptionCode(code);
  if (!option) return false;
  // Set even if the store then fails: no list was shown, so RunCustset must not report one.
  s.applied = true;
  switch (ApplyOptionCode(*option, CSGetOSVersion())) {
    case ApplyResult::kAskRestart:
      AskLogOff(dialog);
      break;
    case ApplyResult::kNoStore:
      s.unsaved = true;
      NoStore(dialog);
      break;
    default:
      break;
  }
  // Posted rather than ended here, so that EndDialog runs after WM_INITDIALOG has returned.
  PostMessageW(dialog, kEndNow, 0, 0);
  return true;
}

// Ties option i to box i. It stops at the first label that cannot be loaded and cuts the options
// there, so that OK and Defaults touch only boxes that are shown. With two options, boxes 249 to
// 256 are hidden.
void FillList(HWND dialog, ListState& s) {
  s.listed = true;
  size_t i = 0;
  for (; i < s.options.size(); ++i) {
    const std::u16string label = Respack(s.options[i].entry->label);
    if (label.empty()) break;
    SetDlgItemTextW(dialog, kFirstCheck + static_cast<int>(i), label.c_str());
    s.labels.push_back(label);
    // This state is what StoreOptions later compares with. A missing key already gets its default
    // stored here, before OK is pressed.
    s.options[i].checked = ReadOption(s.options[i]);
    CheckDlgButton(dialog, kFirstCheck + static_cast<int>(i), s.options[i].checked ? BST_CHECKED : BST_UNCHECKED);
  }
  s.options.resize(i);
  for (int id = kFirstCheck + static_cast<int>(i); id <= kLastCheck; ++id) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
}

// The states are read while the dialog still exists. A failed save is reported before the log-off
// question, and the dialog ends last because it owns both boxes.
void Ok(HWND dialog, ListState& s) {
  CloseHelp(dialog, s);
  std::vector<bool> states;
  for (size_t i = 0; i < s.options.size(); ++i)
    states.push_back(IsDlgButtonChecked(dialog, kFirstCheck + static_cast<int>(i)) == BST_CHECKED);
  bool stored = false;
  const bool restart = StoreOptions(s.options, states, &stored);
  s.stored = states;
  if (!stored) {
    s.unsaved = true;
    NoStore(dialog);
  }
  if (restart) AskLogOff(dialog);
  EndDialog(dialog, 1);
}

INT_PTR ListProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer; messages can arrive earlier, hence the checks
  // below.
  auto* s = reinterpret_cast<ListState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      s = reinterpret_cast<ListState*>(lparam);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      // The minimised list shows the program icon.
      if ((s->icon = LoadIconW(nullptr, MAKEINTRESOURCEW(kProgramIcon))))
        s->previous_icon = SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(s->icon));
      if (ApplyArgument(dialog, *s)) return 1;
      // Cancel in the note ends the list before it is filled, so listed stays false and SayShown
      // can tell the two cancels apart.
      if (RunTemplate(kNoteTemplate, dialog, &ButtonEndsProc, 0) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
      }
      FillList(dialog, *s);
      return 1;
    case kEndNow:
      EndDialog(dialog, 0);
      return 1;
    case WM_DESTROY:
      if (s && s->icon) {
        // The class must get its old icon back before this one is destroyed, or later dialogs of
        // the class would hold a dead handle.
        SetClassLongPtrW(dialog, GCLP_HICON, s->previous_icon);
        DestroyIcon(s->icon);
        s->icon = nullptr;
      }
      return 0;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNTEXT));
      // A system brush, owned by Windows: it must not be deleted.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_COMMAND: {
      if (!s) return 0;
      const int id = LOWORD(static_cast<DWORD>(wparam));
      if (id == IDOK) {
        Ok(dialog, *s);
      } else if (id == IDCANCEL) {
        CloseHelp(dialog, *s);
        EndDialog(dialog, IDCANCEL);
      } else if (id == kDefaults) {
        // Changes the boxes only; nothing is stored until OK.
        for (size_t i = 0; i < s->options.size(); ++i)
          CheckDlgButton(dialog, kFirstCheck + static_cast<int>(i),
                         s->options[i].fallback ? BST_CHECKED : BST_UNCHECKED);
      } else if (id == kHelp) {
        s->help_open = WinHelpW(dialog, kHelpFile, kHelpContents, 0) != 0;
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Windows are headless: started by hand, the program says on its terminal
// what the list showed and how it ended.
void SayShown(const ListState& s, INT_PTR ended) {
  if (!s.listed) {
    std::printf("custset: the list of settings was not shown: its note was answered Cancel\n");
    return;
  }
  std::printf("custset: the list of the driver's custom settings showed (x: on):\n");
  for (size_t i = 0; i < s.labels.size(); ++i) {
    // After OK the stored states are shown; after Cancel stored is empty and the states at opening
    // are used.
    const bool on = i < s.stored.size() ? s.stored[i] : s.options[i].checked;
    std::printf("  [%c] %s\n", on ? 'x' : ' ', win::ToUtf8(s.labels[i]).c_str());
  }
  std::printf("custset: windows here are headless: nothing shows on a screen; the list ended with %s\n",
              ended != IDOK ? "Cancel: nothing was changed"
              : s.unsaved   ? "OK, but the settings could not be stored"
                            : "OK, which stored the settings as shown");
}

}  // namespace

int RunCustset(std::u16string_view argument) {
  // Must come before the first Respack or RunTemplate, which load through Monitor; both ways out
  // below call MonDeInit.
  Monitor::MonInit(nullptr);
  ListState state;
  state.options = ReadOfferedOptions(win::DriversDir() / kRulesFile, CSGetOSVersion());
  // This comes before the argument is looked at, so an option code too is applied only when the
  // rules file offers something.
  if (state.options.empty()) {
    std::u16string text = Respack(kNoRulesText);
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, kRulesFile);
    MessageBoxW(nullptr, text.c_str(), Respack(kCaption).c_str(), MB_OK | MB_ICONWARNING);
    // The box shows nowhere: said on the terminal too, naming the file.
    std::fprintf(stderr, "custset: no custom settings are offered: the rules file %s is missing or lists none\n",
                 (win::DriversDir() / kRulesFile).c_str());
    Monitor::MonDeInit();
    return 0;
  }
  state.argument = std::u16string(argument.substr(0, kArgumentChars));
  const INT_PTR ended = RunTemplate(kListTemplate, nullptr, &ListProc, reinterpret_cast<LPARAM>(&state));
  Monitor::MonDeInit();
  // Works after MonDeInit because the labels were copied into the state.
  if (!state.applied) SayShown(state, ended);
  if (state.unsaved) {
    std::fprintf(stderr, "custset: the options could not be saved in %s\n", OptionStoreProblem().c_str());
    return 1;
  }
  return 0;
}
