#pragma once
// The tab control ("SysTabControl32"): a row of tabs above a display area.
// A click on a tab that is not selected asks the parent first with
// WM_NOTIFY TCN_SELCHANGING (a non-zero answer keeps the old tab), then
// selects it and tells the parent TCN_SELCHANGE. TCM_SETCURSEL selects
// without asking or telling.
#include "platform/ui/types.h"

namespace ui {

inline constexpr const char16_t* WC_TABCONTROLW = u"SysTabControl32";

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_DELETEALLITEMS = TCM_FIRST + 9,
               TCM_GETITEMRECT = TCM_FIRST + 10, TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12,
               TCM_ADJUSTRECT = TCM_FIRST + 40, TCM_INSERTITEMW = TCM_FIRST + 62;

constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1, TCN_SELCHANGING = TCN_FIRST - 2;

constexpr UINT TCIF_TEXT = 0x0001, TCIF_PARAM = 0x0008;
struct TCITEMW {
  UINT mask = 0;
  DWORD dwState = 0, dwStateMask = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};

}  // namespace ui
