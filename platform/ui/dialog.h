#pragma once
// Dialogs built from templates (win::DialogTemplate), their default
// processing, and the dialog-item calls.
#include "platform/ui/window.h"

namespace ui {

// Templates come from resource modules (resource type 5) or from memory
// laid out the same way. Dialog units are converted to pixels with the
// base units of the template's font.
UI_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl, HWND parent, DLGPROC proc,
                                       LPARAM param);
UI_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Modal: the owner is disabled while the dialog runs; the answer is the
// value given to EndDialog, -1 when the dialog could not be made. A modal
// loop that has nothing to do runs the next action of the test script
// (test_input.h); without one it presses the dialog's default button, so a
// dialog never waits for a user that is not there.
UI_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl, HWND owner, DLGPROC proc,
                                       LPARAM param);
UI_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
UI_API BOOL EndDialog(HWND dlg, INT_PTR result);
UI_API LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam);
UI_API BOOL IsDialogMessageW(HWND dlg, MSG* msg);
UI_API BOOL MapDialogRect(HWND dlg, RECT* rect);
UI_API LONG GetDialogBaseUnits();

UI_API HWND GetDlgItem(HWND dlg, int id);
UI_API int GetDlgCtrlID(HWND hwnd);
UI_API LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wparam, LPARAM lparam);
UI_API BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text);
UI_API UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR buffer, int max_chars);
UI_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
UI_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed);
UI_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UI_API UINT IsDlgButtonChecked(HWND dlg, int id);
UI_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
UI_API HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);

// Scroll bar controls (SB_CTL) and the scroll bars of a window.
UI_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
UI_API int GetScrollPos(HWND hwnd, int bar);
UI_API BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
UI_API BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);

}  // namespace ui
