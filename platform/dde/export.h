#pragma once
// Symbols of the DDE stand-in that other modules call.
#define DDE_API __attribute__((visibility("default")))
