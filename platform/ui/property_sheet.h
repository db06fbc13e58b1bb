#pragma once
// Property sheets: a modal frame with a tab per page, a page area and the
// OK, Cancel, Apply and Help buttons. Pages are child dialogs made from
// their in-memory templates (PSP_DLGINDIRECT) the first time they are
// shown; their WM_INITDIALOG receives a copy of the page record, followed
// by whatever the caller appended to it. The frame talks to its pages with
// WM_NOTIFY PSN_ codes and takes the PSM_ messages. The records hold native
// pointers: their size fields are the sizeof of this build.
#include <span>

#include "platform/ui/messages.h"
#include "platform/ui/types.h"

namespace ui {

struct PropSheetPage;  // a page made by CreatePropertySheetPageW
using HPROPSHEETPAGE = PropSheetPage*;

constexpr DWORD PSP_DEFAULT = 0x0, PSP_DLGINDIRECT = 0x1, PSP_USEHICON = 0x2, PSP_USEICONID = 0x4,
                PSP_USETITLE = 0x8, PSP_HASHELP = 0x20;

using LPFNPSPCALLBACKW = UINT (*)(HWND, UINT, struct PROPSHEETPAGEW*);

struct PROPSHEETPAGEW {
  DWORD dwSize = sizeof(PROPSHEETPAGEW);
  DWORD dwFlags = 0;
  HINSTANCE hInstance = nullptr;
  union {
    LPCWSTR pszTemplate;
    const DLGTEMPLATE* pResource = nullptr;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon = nullptr;  // with PSP_USEICONID: MAKEINTRESOURCEW(id)
  };
  LPCWSTR pszTitle = nullptr;
  DLGPROC pfnDlgProc = nullptr;
  LPARAM lParam = 0;
  LPFNPSPCALLBACKW pfnCallback = nullptr;
  UINT* pcRefParent = nullptr;
};

constexpr DWORD PSH_DEFAULT = 0x0, PSH_PROPTITLE = 0x1, PSH_USEHICON = 0x2, PSH_USEICONID = 0x4,
                PSH_PROPSHEETPAGE = 0x8, PSH_NOAPPLYNOW = 0x80, PSH_HASHELP = 0x200;

using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);

struct PROPSHEETHEADERW {
  DWORD dwSize = sizeof(PROPSHEETHEADERW);
  DWORD dwFlags = 0;
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  union {
    HICON hIcon;
    LPCWSTR pszIcon = nullptr;
  };
  LPCWSTR pszCaption = nullptr;
  UINT nPages = 0;
  union {
    UINT nStartPage = 0;
    LPCWSTR pStartPage;
  };
  union {
    const PROPSHEETPAGEW* ppsp = nullptr;  // with PSH_PROPSHEETPAGE: records dwSize bytes apart
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback = nullptr;
};

// What a page is told, as WM_NOTIFY: the head, then a value.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam = 0;
};

constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0, PSN_KILLACTIVE = PSN_FIRST - 1, PSN_APPLY = PSN_FIRST - 2,
               PSN_RESET = PSN_FIRST - 3, PSN_HELP = PSN_FIRST - 5;
// A page's answers (DWLP_MSGRESULT): to PSN_KILLACTIVE non-zero keeps the
// page; to PSN_APPLY PSNRET_INVALID keeps the sheet open on that page.
constexpr LONG_PTR PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2;

constexpr UINT PSM_SETCURSEL = WM_USER + 101, PSM_CHANGED = WM_USER + 104, PSM_UNCHANGED = WM_USER + 109,
               PSM_PRESSBUTTON = WM_USER + 113, PSM_GETCURRENTPAGEHWND = WM_USER + 118,
               PSM_SETTITLEW = WM_USER + 120;
constexpr WPARAM PSBTN_OK = 3, PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5, PSBTN_HELP = 6;

// The frame's own items.
constexpr int kSheetTabId = 0x3020, kSheetApplyId = 0x3021, kSheetHelpId = IDHELP;

// A page from its record: null for a record whose dwSize is smaller than
// the record, that names no in-memory template or no dialog procedure, or
// whose template cannot be decoded. The record (dwSize bytes) is copied.
UI_API HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
// The same with `trailer` copied right after the record's dwSize bytes, so
// that the page finds it at lParam + dwSize of its WM_INITDIALOG record.
UI_API HPROPSHEETPAGE CreatePropertySheetPageTrailerW(const PROPSHEETPAGEW* page, std::span<const uint8_t> trailer);
// Frees a page that was never handed to PropertySheetW.
UI_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// Runs the sheet modally. Pages named by handle are taken over (and freed)
// whether the call succeeds or not, once the header's size is right. Answers 1 when the pages were applied
// (OK or Apply), 0 when the sheet was cancelled with nothing applied, -1
// when it could not be made (no page, a refused page, a bad header).
UI_API INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

}  // namespace ui
