#pragma once
// Menus: item lists with ids, texts and check and enable states. Nothing
// pops up here; a test chooses a command by sending it (test_input.h).
#include "platform/ui/types.h"

namespace ui {

constexpr UINT MF_STRING = 0x0, MF_ENABLED = 0x0, MF_UNCHECKED = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2,
               MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_SEPARATOR = 0x800, MF_BYCOMMAND = 0x0,
               MF_BYPOSITION = 0x400;
constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100;

UI_API HMENU CreateMenu();
UI_API HMENU CreatePopupMenu();
UI_API BOOL DestroyMenu(HMENU menu);
UI_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
UI_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
UI_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
UI_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a popup it removes
UI_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
UI_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);      // the previous check state, or -1
UI_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);     // the previous enable state, or -1
UI_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);        // 0xFFFFFFFF when absent
UI_API int GetMenuItemCount(HMENU menu);
UI_API UINT GetMenuItemID(HMENU menu, int position);
UI_API HMENU GetSubMenu(HMENU menu, int position);
UI_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_chars, UINT flags);
UI_API HMENU GetMenu(HWND hwnd);
UI_API BOOL SetMenu(HWND hwnd, HMENU menu);
UI_API BOOL DrawMenuBar(HWND hwnd);
// The window menu of a top-level window (restore, move, size, minimise,
// maximise, close); with revert set, it is made anew.
UI_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// No menu shows up: the answer is the command a test chose beforehand
// (test::ChoosePopupCommand), else 0.
UI_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

}  // namespace ui
