/*
 * Prints the configuration file on the default printer through GDI. The "device" profile text
 * gives the printer and its port, the spooler gives the driver's name, and the three together open
 * a device context. The file is read whole, the selected font's measures decide how many
 * characters and lines fit a page, and LayOutPages cuts the text to those limits. The pages then
 * go out one by one as a single print job.
 */
#include <string>

#include "comsvc/cis_store.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/print_dc.h"
#include "platform/ui/window.h"
#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "tools/confview/config_viewer.h"
#include "tools/confview/lib/print_layout.h"

namespace {

constexpr uint32_t kDriverInfoBytes = 128;
constexpr int kPoints = 10;

// Lets the user go on working while the pages go out; printing always
// continues.
ui::BOOL KeepPrinting(ui::HDC, int) {
  ui::MSG msg;
  while (ui::PeekMessageW(&msg, nullptr, 0, 0, ui::PM_REMOVE)) {
    ui::TranslateMessage(&msg);
    ui::DispatchMessageW(&msg);
  }
  return ui::TRUE;
}

// The printer's driver name, level 1 in a 128-byte buffer; empty when it
// cannot be read.
std::u16string DriverOf(const std::u16string& printer) {
  spl::HANDLE handle = nullptr;
  if (!spl::OpenPrinterW(printer.c_str(), &handle, nullptr)) return {};
  // The structure's pName points at text stored in this same buffer, so the bytes are aligned for
  // the structure and the name is copied before the buffer goes out of scope.
  alignas(spl::DRIVER_INFO_1W) uint8_t buffer[kDriverInfoBytes];
  uint32_t needed = 0;
  std::u16string driver;
  if (spl::GetPrinterDriverW(handle, nullptr, 1, buffer, kDriverInfoBytes, &needed)) {
    const auto* info = reinterpret_cast<const spl::DRIVER_INFO_1W*>(buffer);
    if (info->pName) driver = info->pName;
  }
  spl::ClosePrinter(handle);
  return driver;
}

}  // namespace

bool PrintConfigFile() {
  char16_t device[261] = {};
  CISGetProfileString(u"windows", u"device", u"", device, 261);
  const std::u16string text(device);
  // The text has the form name,driver,port. In "Office,CV Brevant C10 Printer,LPT1:" the commas
  // stand at 6 and 29, so the port starts at 30. The middle part is not used: the driver's name is
  // asked of the spooler instead. Fewer than two commas end the call with false.
  const size_t first = text.find(u','), second = first == std::u16string::npos ? first : text.find(u',', first + 1);
  if (first == std::u16string::npos || second == std::u16string::npos) return false;
  const std::u16string printer = text.substr(0, first), port = text.substr(second + 1);
  const std::u16string driver = DriverOf(printer);
  if (driver.empty()) return false;
  ui::HDC dc = ui::CreateDCW(driver.c_str(), printer.c_str(), port.c_str(), nullptr);
  if (!dc) return false;

  const std::u16string document = win::GetWindowsDirectoryW() + u"\\" + kConfigFile;
  const std::u16string contents = win::FromUtf8(win::ReadFile(win::ProfilePath(kConfigFile)).value_or(""));
  // A negative height asks for the height of the characters without the internal leading. At 600
  // dots per inch, 10 points give 10 * 600 / 72 = 83 dots.
  ui::HFONT font = ui::CreateFontW(-(kPoints * ui::GetDeviceCaps(dc, ui::LOGPIXELSY) / 72), 0, 0, 0, 400, 0, 0, 0, 0,
                                   0, 0, 0, 0, u"System");
  ui::HGDIOBJ old = ui::SelectObject(dc, font);
  ui::TEXTMETRICW tm{};
  ui::GetTextMetricsW(dc, &tm);
  // The average width, half as much again for a font of varying widths.
  int char_width = tm.tmAveCharWidth > 0 ? int(tm.tmAveCharWidth) : 1;
  // This bit is TMPF_FIXED_PITCH, which despite its name is set for a font of varying widths. A
  // width of 40 becomes 60.
  if (tm.tmPitchAndFamily & 1) char_width = char_width * 3 / 2;
  const int line_height = std::max(1, int(tm.tmHeight + tm.tmExternalLeading));
  // Neither limit may fall to 0, because LayOutPages returns no pages for a zero limit.
  const size_t chars_per_line = size_t(std::max(1, ui::GetDeviceCaps(dc, ui::HORZRES) / char_width));
  const size_t lines_per_page = size_t(std::max(1, ui::GetDeviceCaps(dc, ui::VERTRES) / line_height));

  ui::SetAbortProc(dc, KeepPrinting);
  ui::DOCINFOW info;
  // The file is the document's name only: sending the pages into it would
  // overwrite it.
  info.lpszDocName = document.c_str();
  bool ok = ui::StartDocW(dc, &info) > 0;
  if (ok) {
    for (const PrintedPage& page : LayOutPages(contents, chars_per_line, lines_per_page)) {
      if (ui::StartPage(dc) <= 0) {
        ok = false;
        break;
      }
      for (size_t i = 0; i < page.size(); ++i)
        ui::TextOutW(dc, 3 * char_width, int(i) * line_height, page[i].c_str(), int(page[i].size()));
      if (ui::EndPage(dc) <= 0) {
        ok = false;
        break;
      }
    }
    // A page that failed discards the whole job instead of ending it. When StartDocW itself failed
    // there is no job, so neither call is made.
    if (ok)
      ui::EndDoc(dc);
    else
      ui::AbortDoc(dc);
  }
  // The font must be out of the device context before it is deleted, so the former one is selected
  // back first.
  ui::SelectObject(dc, old);
  ui::DeleteObject(font);
  ui::DeleteDC(dc);
  return ok;
}
