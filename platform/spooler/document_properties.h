#pragma once
#include <cstdint>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

struct DEVMODEW;  // the driver's public device mode (engine/common/devmode.h)

// How an application gets a device mode of a printer and hands its own
// back: the spooler asks the printer's driver, the module that the printer
// data value "SPLUserModePrinterDriver" names (from the printer-driver
// directory only).
namespace spl {

// The application's names of the document-properties modes (driver_ui.h
// names the driver's side of the same bits).
enum : uint32_t {
  DM_OUT_BUFFER = 0x2,  // write the result to `out`
  DM_IN_PROMPT = 0x4,   // show the driver's document sheet
  DM_IN_BUFFER = 0x8,   // merge `in` into the printer's device mode
};

// Mode 0 (or no output without a prompt): the size of the driver's whole
// device mode. Otherwise the driver's answer: IDOK (1), IDCANCEL (2) after
// a prompt the user cancelled, or a negative value. Without a prompt the
// driver is asked through its non-interactive DrvDocumentPropertySheets;
// with one through DrvDocumentProperties. -1 with ERROR_INVALID_HANDLE for
// a handle that is not open, ERROR_UNKNOWN_PRINTER_DRIVER when the printer
// names no driver that can be loaded or the driver lacks the entry.
SPOOLER_API int32_t DocumentPropertiesW(void* window, HANDLE printer, const char16_t* device, DEVMODEW* out,
                                        DEVMODEW* in, uint32_t mode);

}  // namespace spl
