/*
 * Leads from an open handle to the code of the printer's driver: the handle gives a name, the name
 * a table record, the record a driver module. DM_IN_PROMPT in the mode then picks which of the
 * module's two entries is called. The module is loaded for this one call, so every path after the
 * load runs on to the Free at the end.
 */
#include "platform/spooler/document_properties.h"

#include <string>

#include "platform/spooler/driver_ui.h"
#include "platform/spooler/handle_access.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/user_mode_driver.h"
#include "platform/win/module.h"

namespace spl {

namespace {

int32_t Failed(uint32_t error) {
  SetLastError(error);
  return -1;
}

}  // namespace

int32_t DocumentPropertiesW(void* window, HANDLE printer, const char16_t* device, DEVMODEW* out, DEVMODEW* in,
                            uint32_t mode) {
  std::u16string name;
  // A handle of the print server has an empty name, so there is no driver to ask.
  if (!HandlePrinterName(printer, &name) || name.empty()) return Failed(ERROR_INVALID_HANDLE);
  PrinterRecord record;
  if (const uint32_t e = FindPrinter(name, &record)) return Failed(e);
  const std::u16string driver = UserModeDriverName(record);
  win::Module* module = nullptr;
  if (driver.empty() || !win::Ok(win::Module::Load(driver, &module))) return Failed(ERROR_UNKNOWN_PRINTER_DRIVER);
  // The driver's entries take a writable name, so they get this copy and not the caller's text.
  std::u16string device_name = device && *device ? std::u16string(device) : name;
  int32_t result = -1;
  if (mode & DM_IN_PROMPT) {
    if (auto prompt = reinterpret_cast<DrvDocumentPropertiesFn>(module->Symbol("DrvDocumentProperties")))
      result = prompt(static_cast<ui::HWND__*>(window), printer, device_name.data(), out, in, mode);
    else
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
  } else if (auto sheets = reinterpret_cast<DrvDocumentPropertySheetsFn>(module->Symbol("DrvDocumentPropertySheets"))) {
    // The non-interactive call: no sheet, the request in a header. Without
    // an output it only asks for the size.
    DOCUMENTPROPERTYHEADER header;
    header.hPrinter = printer;
    header.pszPrinterName = device_name.data();
    header.pdmIn = in;
    header.pdmOut = out;
    header.fMode = out ? mode : 0;
    result = sheets(nullptr, reinterpret_cast<intptr_t>(&header));
    // A size answer passes unchanged, any other positive one becomes 1: with 220 from the driver,
    // the caller gets 220 when fMode was 0 and 1 when it was 2.
    if (header.fMode != 0 && result > 0) result = 1;  // IDOK
  } else {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  win::Module::Free(module);
  return result;
}

}  // namespace spl
