#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class DeviceEncapsulator;
class PrinterCaps;

// Makes the device encapsulator of a printer from its capabilities, port and
// name: a status, with the new object or null through out.
using EncapsulatorFactory = int32_t (*)(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                        const char16_t* printer);

// The command back end's factory: the encapsulator type (value 8 of the
// printer's encapsulator data) picks the class; type 4 is the SCP back end,
// any other type answers -1207 and makes nothing. The capabilities' failure
// is answered with out left alone; any other failure leaves out null.
PRNCORE_API int32_t CreateDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                             const char16_t* printer);

// What every virtual printer calls to get its encapsulator: the factory in
// place, CreateDeviceEncapsulator unless another was set. With none in place
// the answer is 0 with no encapsulator, and the printer answers -906
// wherever it needs one.
PRNCORE_API int32_t MakeDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                           const char16_t* printer);

// Puts a factory in place (null: none) and answers the one it replaces.
PRNCORE_API EncapsulatorFactory SetEncapsulatorFactory(EncapsulatorFactory factory);
