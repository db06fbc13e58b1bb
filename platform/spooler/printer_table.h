#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's printer table, kept in "printers.json" in the runtime root's
// spool folder so that every process of the root sees the same printers.
// Names match without regard to case. Each change reads, changes and
// replaces the file in one step under its lock; a file that cannot be
// parsed is never overwritten, and every call on it answers
// ERROR_INVALID_DATA. Results are the spooler's error values.
namespace spl {

struct PrinterValue {
  std::u16string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

struct SPOOLER_API PrinterRecord {
  std::u16string name;  // "Printer" or "\\server\Printer"
  std::u16string port;
  std::u16string driver;             // the model the printer's driver serves
  std::vector<uint8_t> devMode;      // the stored default device mode; may be empty
  std::vector<PrinterValue> values;  // printer data values, in the order set

  const PrinterValue* FindValue(std::u16string_view value) const;
};

// ERROR_INVALID_PRINTER_NAME for a name that is empty, longer than
// kMaxPrinterName, holds a ',' or a NUL, is not valid UTF-16, or holds a '\'
// outside the form "\\server\printer"; ERROR_INVALID_PARAMETER for a bad
// port, driver or device mode (whose sizes at offsets 68 and 70 must add up
// to its length), a bad value name or too much data;
// ERROR_PRINTER_ALREADY_EXISTS.
SPOOLER_API uint32_t AddPrinter(const PrinterRecord& printer);
// ERROR_INVALID_PRINTER_NAME when there is no such printer.
SPOOLER_API uint32_t RemovePrinter(std::u16string_view name);
SPOOLER_API uint32_t ListPrinters(std::vector<PrinterRecord>* out);
SPOOLER_API uint32_t FindPrinter(std::u16string_view name, PrinterRecord* out);
// Runs change on the stored record and stores the result when change answers
// ERROR_SUCCESS and the result is still valid under its old name.
SPOOLER_API uint32_t UpdatePrinter(std::u16string_view name, const std::function<uint32_t(PrinterRecord&)>& change);

// Why a program that needs what a printer's installation brings (the
// printer-driver directory that a root's first add fills) finds nothing:
// "no printer is installed on the runtime root ROOT: prnadmin add installs
// one". Empty when a printer is installed or the table cannot be read.
SPOOLER_API std::string NoPrinterProblem();

// Checks of the table's rules, shared with the calls that take values.
bool ValidPrinterName(std::u16string_view name);
// "\\SERVER\NAME": two backslashes, a server and a name, nothing more (a
// printer connection's name, and a port of a print server's printer).
SPOOLER_API bool IsServerPath(std::u16string_view name);
bool ValidValueName(std::u16string_view name);

}  // namespace spl
