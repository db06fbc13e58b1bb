#pragma once
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "platform/spooler/spooler_types.h"

// Sizes and reads a printer's level-2 information into block, which holds
// it until freed; 0, or -740.
int32_t ReadPrinterInfo2(spl::HANDLE printer, CSMemBlock* block, const spl::PRINTER_INFO_2W** info);
