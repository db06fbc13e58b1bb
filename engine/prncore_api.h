#pragma once
// Symbols of PRNCORE that other modules call.
#define PRNCORE_API __attribute__((visibility("default")))
