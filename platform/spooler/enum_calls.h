#pragma once
#include <cstdint>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's enumerations, as the Windows spooler gives them: the
// records first, then their texts, all in the caller's buffer. *needed and
// *returned are always set; a buffer smaller than *needed gives
// ERROR_INSUFFICIENT_BUFFER and no records, one not aligned for the record
// ERROR_INVALID_PARAMETER. Only this machine is served: a server name gives
// ERROR_INVALID_NAME. The error is left for GetLastError.
namespace spl {

// Level 2 only (else ERROR_INVALID_LEVEL): the local ports of the port table.
SPOOLER_API BOOL EnumPortsW(const char16_t* server, uint32_t level, uint8_t* buffer, uint32_t size,
                            uint32_t* needed, uint32_t* returned);

// Levels 4 and 2: the local printers (PRINTER_ENUM_LOCAL) and the printer
// connections (PRINTER_ENUM_CONNECTIONS) of the printer table, in the
// table's order. Level 2 carries no device mode; its print processor is
// "WinPrint" and its data type "RAW". Other flag bits give
// ERROR_INVALID_FLAGS.
SPOOLER_API BOOL EnumPrintersW(uint32_t flags, const char16_t* name, uint32_t level, uint8_t* buffer,
                               uint32_t size, uint32_t* needed, uint32_t* returned);

}  // namespace spl
