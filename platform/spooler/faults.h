#pragma once
#include <cstdint>
#include <string_view>

#include "platform/spooler/spooler_api.h"

// Failures that tests ask the spooler to produce. A fault names a call
// ("OpenPrinterW", "AddPrinterW", "GetPrinterW", "SetPrinterW",
// "GetPrinterDataW", "SetPrinterDataW", "GetPrinterDriverW", "GetPrinterDriverDirectoryW",
// "ClosePrinter", "EnumPortsW", "EnumPrintersW"), the error it answers, how many times it fires (-1:
// until cleared) and, for OpenPrinterW, the access mask it is limited to.
// Faults live in the runtime root, so they reach every process of the root.
namespace spl {

inline constexpr uint32_t kAnyAccess = 0xFFFFFFFF;

SPOOLER_API uint32_t InjectFault(std::string_view call, uint32_t error, int32_t times = -1,
                                 uint32_t access = kAnyAccess);
SPOOLER_API void ClearFaults();

// The error of a fault that fires for this call now (and is counted), or 0.
uint32_t TakeFault(std::string_view call, uint32_t access = kAnyAccess);

}  // namespace spl
