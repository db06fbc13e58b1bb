#pragma once
// Printing device contexts: each page is drawn with the GDI stand-in on a
// white Letter-size page at 96 dots per inch and kept as a PNG picture below
// the runtime root: spool/printed/<printer>/<document>-<page>.png (the
// printer name with every character other than letters, digits, ' ', '-'
// and '_' turned into '_'; documents numbered from 1 per printer).
#include <filesystem>
#include <vector>

#include "platform/ui/types.h"

namespace ui {

struct DOCINFOW {
  int cbSize = sizeof(DOCINFOW);
  LPCWSTR lpszDocName = nullptr;
  LPCWSTR lpszOutput = nullptr;
  LPCWSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};
using ABORTPROC = BOOL (*)(HDC, int);

constexpr int SP_ERROR = -1;
inline constexpr int kPrintPageWidth = 816, kPrintPageHeight = 1056, kPrintDpi = 96;
inline constexpr int kSpoolerPageWidth = 5100, kSpoolerPageHeight = 6600, kSpoolerDpi = 600;

// With the driver "WINSPOOL" (any case): a context that describes the
// spooler's printer named by device, LOGPIXELSX/Y 600 on a Letter page,
// with nothing to draw on and no document; null for a printer the spooler
// does not know. With any other driver: a printing context for the printer
// named by device (port is not needed here). Null for an empty name.
UI_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const void* devmode);
// The document's number (> 0), or SP_ERROR when the context prints already
// or is not a printing context.
UI_API int StartDocW(HDC dc, const DOCINFOW* info);
// Each answers a value > 0, or SP_ERROR outside its place in the order
// StartDoc, (StartPage, EndPage)..., EndDoc. EndPage asks the abort
// procedure whether to go on and writes the page.
UI_API int StartPage(HDC dc);
UI_API int EndPage(HDC dc);
UI_API int EndDoc(HDC dc);
UI_API int AbortDoc(HDC dc);
UI_API int SetAbortProc(HDC dc, ABORTPROC proc);

// The folder of a printer's printed pages.
UI_API std::filesystem::path PrintedPagesFolder(LPCWSTR device);

}  // namespace ui
