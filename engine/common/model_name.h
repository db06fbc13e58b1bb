#pragma once
#include <cstdint>

// The model name of a printer into a buffer of size bytes; the printer name
// itself when the model name cannot be had (and always on Windows 3.1).
void ModelNameOfPrinter(const char16_t* printer_name, char16_t* buffer, uint32_t size);
