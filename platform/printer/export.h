#pragma once
// Symbols of the simulated printer that other modules call.
#define PRINTER_API __attribute__((visibility("default")))
