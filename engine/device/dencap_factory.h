#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class DeviceEncapsulator;
class PrinterCaps;

// Makes the device encapsulator of a printer from its capabilities, port and
// name: a status, with the new object or null through out.
using EncapsulatorFactory = int32_t (*)(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                        const char16_t* printer);

// What every virtual printer calls to get its encapsulator. Without a
// command back end in place the answer is 0 with no encapsulator, and the
// printer answers -906 wherever it needs one.
PRNCORE_API int32_t MakeDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                           const char16_t* printer);

// Puts a factory in place (null: none) and answers the one it replaces.
PRNCORE_API EncapsulatorFactory SetEncapsulatorFactory(EncapsulatorFactory factory);
