#pragma once
#include <cstdint>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's printer calls, as the Windows spooler gives them, over the
// printer table of the runtime root. Calls that answer BOOL leave their
// error for GetLastError (per thread); the printer data calls answer it.
namespace spl {

// Opens a printer by name (without regard to case) and records the access
// that was asked for. ERROR_INVALID_PRINTER_NAME when there is no such
// printer.
SPOOLER_API BOOL OpenPrinterW(const char16_t* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults);
SPOOLER_API BOOL ClosePrinter(HANDLE printer);

// Level 2 only (else ERROR_INVALID_LEVEL). *needed is always set; a buffer
// smaller than that gives ERROR_INSUFFICIENT_BUFFER, one not aligned for
// PRINTER_INFO_2W ERROR_INVALID_PARAMETER.
SPOOLER_API BOOL GetPrinterW(HANDLE printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed);

// Value names match without regard to case. ERROR_FILE_NOT_FOUND for a
// missing value; ERROR_MORE_DATA (with *needed and *type set, the buffer
// untouched) when the data does not fit.
SPOOLER_API uint32_t GetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t* type, uint8_t* data,
                                     uint32_t size, uint32_t* needed);
// Needs a handle opened with PRINTER_ACCESS_ADMINISTER (else
// ERROR_ACCESS_DENIED).
SPOOLER_API uint32_t SetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t type, const uint8_t* data,
                                     uint32_t size);

// Level 1 only: the printer-driver directory of the runtime root, as a
// terminated text in the buffer, for any environment. *needed is always
// set (bytes); ERROR_INSUFFICIENT_BUFFER when the buffer is smaller;
// ERROR_INVALID_NAME for a server.
SPOOLER_API BOOL GetPrinterDriverDirectoryW(const char16_t* server, const char16_t* environment, uint32_t level,
                                            uint8_t* buffer, uint32_t size, uint32_t* needed);

// The access recorded when the handle was opened.
SPOOLER_API BOOL GetPrinterAccess(HANDLE printer, uint32_t* access);

SPOOLER_API uint32_t GetLastError();
SPOOLER_API void SetLastError(uint32_t error);

}  // namespace spl
