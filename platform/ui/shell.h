#pragma once
// The shell's notification area (icons beside the clock that call their
// window back with mouse messages) and files dropped on a window. Nothing
// is drawn on a screen: tests list the icons, click them and drop files.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/types.h"
#include "platform/win/status.h"

namespace ui {

constexpr DWORD NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4;

// One icon: its window and id name it; the flags say which of the callback
// message, icon and tip the call sets.
struct NOTIFYICONDATAW {
  DWORD cbSize = sizeof(NOTIFYICONDATAW);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char16_t szTip[64] = {};
};

// Adds, modifies or deletes an icon of this process; FALSE for an add of an
// icon already there, a change of one that is not, or a window that is gone.
UI_API BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* data);

// Opens ("open", or a null verb) or prints ("print") a file with the
// program its extension is associated with; the file itself is never run.
// Above 32 once started; SE_ERR_FNF for a missing file, SE_ERR_NOASSOC
// without an association (or another verb), SE_ERR_OOM when the program
// could not start. The parameters, folder and show command are not used.
constexpr INT_PTR SE_ERR_FNF = 2, SE_ERR_OOM = 8, SE_ERR_NOASSOC = 31;
UI_API INT_PTR ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show);

// Files dropped on the window reach it as WM_DROPFILES (wParam: the drop)
// while it accepts them (WS_EX_ACCEPTFILES).
UI_API void DragAcceptFiles(HWND hwnd, BOOL accept);
// 0xFFFFFFFF as index: the number of files; a null buffer: the length of
// file `index`; else the file, cut to fit, and the characters copied.
UI_API UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT chars);
UI_API void DragFinish(HDROP drop);

namespace test {

struct NotifyIcon {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback = 0;
  HICON icon = nullptr;
  std::u16string tip;
};
// The icons of this process, in the order they were added.
UI_API std::vector<NotifyIcon> NotifyIcons();
// A mouse message on an icon, as the shell gives it: the icon's callback
// message posted to its window with wParam = the id and lParam = `mouse`.
UI_API BOOL ClickNotifyIcon(HWND window, UINT id, UINT mouse);
// Opens ("open", or a null verb) or prints ("print") a file with the
// program its extension is associated with; the file itself is never run.
// Above 32 once started; SE_ERR_FNF for a missing file, SE_ERR_NOASSOC
// without an association (or another verb), SE_ERR_OOM when the program
// could not start. The parameters, folder and show command are not used.
constexpr INT_PTR SE_ERR_FNF = 2, SE_ERR_OOM = 8, SE_ERR_NOASSOC = 31;
UI_API INT_PTR ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show);

// Files dropped on the window as a user drops them; FALSE when the window
// does not accept files.
UI_API BOOL DropFiles(HWND hwnd, const std::vector<std::u16string>& files);
// Drops still held (neither finished nor ended with their window's process).
UI_API size_t OpenDrops();
// The notification area drawn as a strip: each icon of this process and its
// tip, left to right.
UI_API win::Status SnapshotNotifyArea(const std::filesystem::path& png);

}  // namespace test

}  // namespace ui
