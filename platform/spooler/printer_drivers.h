#pragma once
// The printer drivers installed on this computer, as the system's registry
// lists them (one key per driver below kDriversKey of HKEY_LOCAL_MACHINE),
// and the installation event a new printer's driver is sent.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/spooler/spooler_api.h"

namespace spl {

enum : uint32_t {
  ERROR_GEN_FAILURE = 31,  // the printer's driver refused the printer
  ERROR_CANTWRITE = 1013,  // the registry cannot be written
};

inline constexpr std::u16string_view kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";

// Enters a driver: "Driver" names its kernel module, "Configuration File"
// the user-mode module that gets the printers' events (both plain module
// names of the printer-driver directory). ERROR_INVALID_PARAMETER for an
// empty name or one with a backslash; ERROR_CANTWRITE when the registry
// cannot be written.
SPOOLER_API uint32_t RegisterPrinterDriver(std::u16string_view driver, std::u16string_view kernel_module,
                                           std::u16string_view config_module);

// The configuration module of an installed driver; empty when the driver is
// not installed or names none.
SPOOLER_API std::u16string DriverConfigModule(std::u16string_view driver);

// Sends PRINTER_EVENT_INITIALIZE to the configuration module of the
// printer's driver, as a newly added printer gets it. ERROR_SUCCESS when the
// driver names no module (nothing to tell); ERROR_UNKNOWN_PRINTER_DRIVER
// when the module or its DrvPrinterEvent cannot be had;
// ERROR_GEN_FAILURE when the driver refuses the printer.
uint32_t InitializePrinter(std::u16string_view printer, std::u16string_view driver);

}  // namespace spl
