#pragma once
#include <cstdint>
#include <string>

#include "platform/spooler/spooler_types.h"

// What the job calls and the printer calls need of each other's state.
namespace spl {

// The name of the printer an open handle was opened on, and the access it
// was opened with; false for a handle that is not open. (printer_calls.cpp
// keeps the handles.)
bool HandlePrinterName(HANDLE printer, std::u16string* name, uint32_t* access = nullptr);

// Drops the job started on a handle that is being closed, without handing
// it to its port. (job_calls.cpp keeps the jobs.)
void DropJobOfHandle(HANDLE printer);

}  // namespace spl
