#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's printer calls, as the Windows spooler gives them, over the
// printer table of the runtime root. Calls that answer BOOL leave their
// error for GetLastError (per thread); the printer data calls answer it.
//
// A handle does what the access it was opened with allows, else
// ERROR_ACCESS_DENIED: reading the printer and its data needs
// PRINTER_ACCESS_USE, PRINTER_ACCESS_ADMINISTER or STANDARD_RIGHTS_READ;
// changing them needs PRINTER_ACCESS_ADMINISTER; starting a document needs
// PRINTER_ACCESS_USE.
namespace spl {

// Opens a printer by name (without regard to case) and records the access
// that was asked for; "\\" and the computer name open the print server,
// whose handle serves change notifications only. ERROR_INVALID_PRINTER_NAME
// when there is no such printer.
SPOOLER_API BOOL OpenPrinterW(const char16_t* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults);
SPOOLER_API BOOL ClosePrinter(HANDLE printer);

// Installs a printer from level-2 information (its name, port, driver and
// device mode; the other members are not kept), sends its driver's
// configuration module the installation event (printer_drivers.h) and
// answers a handle opened with PRINTER_ALL_ACCESS, null on failure:
// ERROR_INVALID_NAME for a server (only this machine is served),
// ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER, ERROR_INVALID_PRINTER_NAME,
// ERROR_PRINTER_ALREADY_EXISTS, or the event's error, when the printer is
// not kept.
SPOOLER_API HANDLE AddPrinterW(const char16_t* server, uint32_t level, const uint8_t* info);

// Levels 2 and 5 (else ERROR_INVALID_LEVEL). *needed is always set; a
// buffer smaller than that gives ERROR_INSUFFICIENT_BUFFER, one not aligned
// for the level's record ERROR_INVALID_PARAMETER.
SPOOLER_API BOOL GetPrinterW(HANDLE printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed);

// The ports' write time-out in force, which level 5 answers in
// milliseconds: WIN.INI [windows] "TransmissionRetryTimeout" in seconds (its
// leading digits), 45 when it names none or 0.
struct PortWriteTimeout {
  uint32_t seconds = 0;
  std::optional<std::u16string> setting;  // the text it holds; nullopt when not set
  bool by_setting = false;                // false: the default
};
SPOOLER_API PortWriteTimeout PortWriteTimeoutInForce();

// Level 2 with command 0: stores the port, driver and device mode of the
// record, as GetPrinterW gave it; a null member keeps what is stored. The
// printer name must be the handle's (null keeps it): printers are not
// renamed here. ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER.
SPOOLER_API BOOL SetPrinterW(HANDLE printer, uint32_t level, const uint8_t* info, uint32_t command);

// Value names match without regard to case. ERROR_FILE_NOT_FOUND for a
// missing value; ERROR_MORE_DATA (with *needed and *type set, the buffer
// untouched) when the data does not fit.
SPOOLER_API uint32_t GetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t* type, uint8_t* data,
                                     uint32_t size, uint32_t* needed);
SPOOLER_API uint32_t SetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t type, const uint8_t* data,
                                     uint32_t size);

// Level 1 only: the printer-driver directory of the runtime root, as a
// terminated text in the buffer, for any environment. *needed is always
// set (bytes); ERROR_INSUFFICIENT_BUFFER when the buffer is smaller;
// ERROR_INVALID_NAME for a server.
SPOOLER_API BOOL GetPrinterDriverDirectoryW(const char16_t* server, const char16_t* environment, uint32_t level,
                                            uint8_t* buffer, uint32_t size, uint32_t* needed);

// Level 1 only (else ERROR_INVALID_LEVEL): the printer's driver name. Any
// environment; *needed is always set (bytes); ERROR_INSUFFICIENT_BUFFER
// when the buffer is smaller.
SPOOLER_API BOOL GetPrinterDriverW(HANDLE printer, const char16_t* environment, uint32_t level, uint8_t* buffer,
                                   uint32_t size, uint32_t* needed);

// The access recorded when the handle was opened.
SPOOLER_API BOOL GetPrinterAccess(HANDLE printer, uint32_t* access);

SPOOLER_API uint32_t GetLastError();
SPOOLER_API void SetLastError(uint32_t error);

}  // namespace spl
