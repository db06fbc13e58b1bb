#pragma once
// Input for tests, given as a user gives it: each action reaches the
// window the way the user's would (a press is BM_CLICK, a typed character
// WM_CHAR through the window's current procedure), on the window's own
// thread. A script tells modal loops what to do when they would wait, and
// answers message boxes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace ui::test {

UI_API void Press(HWND button);
UI_API void PressDlgItem(HWND dlg, int id);
UI_API void Type(HWND edit, std::u16string_view text);
// Selects entry `index` of a list box or combo box as a click would, with
// the notifications the control sends its parent.
UI_API void Choose(HWND list_or_combo, int index);
UI_API void Close(HWND hwnd);  // the window menu's Close command
// A click at a point of `hwnd`'s client area, delivered to the window that
// is there (static items let it through to the window beneath).
UI_API void Click(HWND hwnd, int x, int y, WPARAM keys = 0);
UI_API void RightClick(HWND hwnd, int x, int y, WPARAM keys = 0);
UI_API void DoubleClick(HWND hwnd, int x, int y, WPARAM keys = 0);
// A press at `from`, moves in a few steps and a release at `to` (client
// points of `hwnd`); once a window has the capture, the moves and the
// release go to it, in its own client co-ordinates.
UI_API void Drag(HWND hwnd, POINT from, POINT to);
// A click on tab `index` of the window's tab control (the window itself,
// or its first tab-control child, as in a property-sheet frame).
UI_API void SelectTab(HWND frame, int index);
UI_API void Key(HWND hwnd, int virtual_key);  // down, the character it makes, up
UI_API void HoldKey(int virtual_key, bool down);  // what GetKeyState reports
UI_API void Scroll(HWND scroll_bar, WORD code, int pos = 0);
UI_API void Command(HWND hwnd, int id);  // a menu command

// The script. Actions run, in order, each time a message loop of their
// thread (GetMessage or a modal loop) has nothing to do. A modal loop with
// no action left presses the dialog's default button.
UI_API void WhenIdle(std::function<void()> action);  // on the calling thread
UI_API void WhenIdleOn(DWORD thread_id, std::function<void()> action);
UI_API size_t PendingActions();
// The answers of the next message boxes, in order; after them the default
// button answers.
UI_API void AnswerMessageBoxes(std::vector<int> answers);
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text, caption;
  UINT type = 0;
  int answer = 0;
};
UI_API std::vector<MessageBoxRecord> MessageBoxLog();
// The command the next TrackPopupMenu answers.
UI_API void ChoosePopupCommand(UINT id);
// Forgets actions, answers and the message box log.
UI_API void ClearScript();
// The innermost modal dialog running in the process, or null.
UI_API HWND ModalDialog();

}  // namespace ui::test
