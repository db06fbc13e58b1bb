#pragma once
// The common property-sheet protocol, as the module "compstui.dll" speaks
// it with a driver's sheet callback:
//   INIT (0)      the callback adds its pages through pfnComPropSheet with
//                 CPSFUNC_ADD_PROPSHEETPAGEW; an answer <= 0 ends the call;
//   GET_INFO (1)  the callback fills a PROPSHEETUI_INFO_HEADER (lParam);
//   then the frame runs; a page's CPSFUNC_SET_RESULT reaches the callback
//   as SET_RESULT (3) with a SETRESULT_INFO;
//   DESTROY (2)   when the frame has closed.
// Each added page finds a PSPINFO right after its record (lParam + dwSize
// of its WM_INITDIALOG record). Records hold native pointers.
#include "platform/ui/property_sheet.h"

namespace ui {

using HANDLE = void*;

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1, CPSFUNC_SET_RESULT = 9;
constexpr LPARAM CPSUI_CANCEL = 0, CPSUI_OK = 1;

constexpr WORD PROPSHEETUI_REASON_INIT = 0, PROPSHEETUI_REASON_GET_INFO_HEADER = 1,
               PROPSHEETUI_REASON_DESTROY = 2, PROPSHEETUI_REASON_SET_RESULT = 3;

struct PROPSHEETUI_INFO {
  WORD cbSize = sizeof(PROPSHEETUI_INFO);
  WORD Version = 0x0100;
  WORD Flags = 0;
  WORD Reason = 0;
  HANDLE hComPropSheet = nullptr;
  PFNCOMPROPSHEET pfnComPropSheet = nullptr;
  LPARAM lParamInit = 0;
  UINT_PTR UserData = 0;
  UINT_PTR Result = 0;
};

using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002, PSUIHDRF_PROPTITLE = 0x0004;

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize = sizeof(PROPSHEETUI_INFO_HEADER);
  WORD Flags = 0;
  LPWSTR pTitle = nullptr;
  HWND hWndParent = nullptr;
  HINSTANCE hInst = nullptr;
  union {
    HICON hIcon;
    UINT_PTR IconID = 0;
  };
};

struct PSPINFO {
  WORD cbSize = sizeof(PSPINFO);
  WORD wReserved = 0;
  HANDLE hComPropSheet = nullptr;
  HANDLE hCPSUIPage = nullptr;
  PFNCOMPROPSHEET pfnComPropSheet = nullptr;
};

struct SETRESULT_INFO {
  WORD cbSize = sizeof(SETRESULT_INFO);
  WORD wReserved = 0;
  HANDLE hSetResult = nullptr;
  LRESULT Result = 0;
};

// The modules' entries, as callers look them up by name.
using CommonPropertySheetUIWFn = LONG (*)(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result);
using PropertySheetFn = INT_PTR (*)(const PROPSHEETHEADERW* header);
using CreatePropertySheetPageFn = HPROPSHEETPAGE (*)(const PROPSHEETPAGEW* page);
using TabDialogFn = INT_PTR (*)(const PROPSHEETHEADERW* header);

}  // namespace ui
