#pragma once
#include <string>

#include "platform/spooler/printer_table.h"

namespace spl {

// The module that the printer's data value "SPLUserModePrinterDriver" (a
// REG_SZ) names when it is a plain module name, which the loader looks up
// in the printer-driver directory and nowhere else; empty otherwise.
// Internal to the spooler library.
std::u16string UserModeDriverName(const PrinterRecord& printer);

}  // namespace spl
