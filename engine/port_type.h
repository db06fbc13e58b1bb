#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// The kind of connection a printer sits on.
enum PORTTYPE : int32_t {
  kPortNone = 0,
  kPortParallel = 1,
  kPortSerial = 2,
  kPortDirect = 3,
  kPortFile = 4,     // a file or a drive path
  kPortNetwork = 5,  // a network port or a printer connection
};

// The type of a port: a local port that the spooler marks as redirected or
// network-attached is 5; otherwise by name, without regard to case: "LPT" 1,
// "COM" 2, "FILE", a drive path ("C:..."), a native path ("/...") or a
// device path of this computer ("\\.\...") 4, anything else 5. Never 0 or 3.
extern "C" PRNCORE_API int32_t GetPortType(const char16_t* port);
// 5 for a printer connection of the user, else GetPortType of the port.
extern "C" PRNCORE_API int32_t GetPrinterPortType(const char16_t* printer, const char16_t* port);
// Always 0. From GetPrinterPortType: 5 is network; 1-3 neither network nor
// file; 0 and 4 file. Null out pointers are skipped.
extern "C" PRNCORE_API int32_t GetPrinterPathAttributes(const char16_t* printer, const char16_t* port,
                                                        uint32_t* reserved, uint32_t* network, uint32_t* file);
// Non-zero when the printer's path is neither a network path nor a file.
extern "C" PRNCORE_API int32_t IsDirectPort(const char16_t* printer, const char16_t* port);
// Non-zero when the port's name begins with "LPTUSB", in any case.
extern "C" PRNCORE_API int32_t IsQrtUSBPort(const char16_t* port);
// The printer's port from the "devices" section of the Windows profile
// ("driver,port"), without a trailing ':'. 0; -4 for a null argument or a
// port that does not fit size characters with its terminator; -700 when the
// section or the entry cannot be read or the entry holds no comma.
extern "C" PRNCORE_API int32_t GetPortOfPrinter(const char16_t* printer, char16_t* buffer, uint32_t size);
