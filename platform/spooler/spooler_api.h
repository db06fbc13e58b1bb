#pragma once
// Symbols of the spooler stand-in that other modules call.
#define SPOOLER_API __attribute__((visibility("default")))
